// One positioned paragraph per text line of a layout leaf, or nothing when the
// leaf reads too unreliably or holds next to no letters.
#pragma once

#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// Neural or hybrid lines: weak and blank lines dropped, ordered by top then
// left, very tall boxes capped at 1.25 x the median height.
std::vector<ParagraphPtr> _lines_to_paragraphs(const std::vector<TextLine>& lines, const BoxF& box,
                                               int dpi);

// Tesseract lines, in output (seq) order, sized and capped from their boxes
// as the neural lines are.
std::vector<ParagraphPtr> _page_lines_to_paragraphs(const std::vector<TessLine>& lines,
                                                    const BoxF& box, int dpi);

// Marks paragraphs whose size reaches 1.3 x the most common size, unless more
// than three of them of one size stand stacked on one another (a passage in
// larger type); never clears.
void _mark_headings(const std::vector<ParagraphPtr>& paragraphs);

}  // namespace orvanta::pagemind
