// A line read as one line with one space where the page shows
// its two ends: a place at the left margin and a date ending at the right
// edge ("г. Москва                    «01» апреля 2026 г.").
#pragma once

#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// The text lines of a page with every line made of two short runs of words,
// the first starting at the text's left edge and the second ending at its
// right one, and a white between them of a quarter of the text's width or
// more, cut in two at that white. The text's edges are the outermost ones of
// `lines` (three at least; fewer come back unchanged). The first part
// keeps the line's `seq`, the second takes `next_seq`, which goes up by one
// for each cut; `words` are the page's Tesseract words.
std::vector<TessLine> _split_row_ends(const std::vector<TessLine>& lines, const std::vector<TessWord>& words,
                                      int& next_seq);

}  // namespace orvanta::pagemind
