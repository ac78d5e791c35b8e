// The case of a letter that stands alone in a cell of a drawn table, as the
// cross of a totals row ("Х"). Where a letter's small form is its capital
// made smaller ("х" and "Х", "с" and "С"), Tesseract tells them apart by the
// size of the type around them; a lone letter has none, and comes back in
// either case. Its ink is measured against the digits of its own row, which
// stand as high as capitals.
#pragma once

#include <optional>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"
#include "tables/table_fill.hpp"

namespace orvanta::pagemind {

// The height of the digits in a crop of a number (255 on ink, rules taken
// out): the median height of its glyphs, commas and points left out; none
// when the crop holds no glyph.
std::optional<double> _digit_height(const cv::Mat& ink);

// The height of the one glyph of a crop holding a lone letter (255 on ink,
// rules taken out): its tallest blob of ink; none when there is none.
std::optional<double> _glyph_height(const cv::Mat& ink);

// The case a lone letter of `letter_px` takes beside digits of `digit_px`:
// 1 capital, -1 small, 0 undecided (a height between the two).
int _case_by_height(double letter_px, double digit_px);

// Gives each cell of the grid that holds one such letter the case its ink
// shows; other cells, and a letter whose row (or, failing that, table) holds
// no number to measure it by, stay as read.
void settle_lone_letter_case(GridCells& cells, const GridEdges& grid, const cv::Mat& ink_mask, int dpi);

}  // namespace orvanta::pagemind
