// One common size for the lines of a page whose box heights lie near the
// page's median line height.
#pragma once

#include <set>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// With four or more text lines on a page not yet sized by the document pass,
// every line not fixed by a unification and not a head whose height lies
// within 0.7..1.4 x the median height gets the size of that median height,
// or the size their letters read plus its rounding where that is smaller.
// The lines in `own_size` keep the size their letters gave them and leave
// the letters' median alone: they are set in a type of their own.
void _normalize_paragraph_fonts(LayoutPage& page, const std::set<ParagraphPtr>& own_size = {});

}  // namespace orvanta::pagemind
