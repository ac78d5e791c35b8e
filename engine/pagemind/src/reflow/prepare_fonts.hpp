// The type sizes of a page readied for writing it as flowing text.
#pragma once

#include "docx/export_context.hpp"
#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// The page's body-size snap, then, when the median size of its text
// paragraphs is above 22 pt, every text paragraph scaled by one factor that
// brings the body to 12 pt (never below MIN_FONT_PT), the factor kept as the
// page's type_scale. Sizes of a page marked
// by the document pass stay. A page is prepared once per export: a later call
// for a page whose text paragraphs `ctx` has all seen changes nothing, so no
// size is scaled twice.
void _flow_prepare_fonts(ExportContext& ctx, LayoutPage& page);

}  // namespace orvanta::pagemind
