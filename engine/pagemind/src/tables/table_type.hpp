// The type size of a recognised table, from the letters of its cells.
#pragma once

#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// Lines of a table's letters that give its size; fewer tell too little.
inline constexpr size_t TABLE_TYPE_MIN_LINES = 3;
// The smallest size a table's letters are held at as measured: below the
// sizes written, since the sheet a page is written on may scale it up.
inline constexpr double TABLE_TYPE_MIN_PT = 0.5;
// Gives every table of `elements` with a box and no size yet the type size
// its cells are set in: the median type height of the page's lines (as
// read, `type_h` > 0) standing in its box, a full line being BAND_LINE_EM
// of its type, to the half point (not floored at the smallest size written:
// a photo's sheet scales it when the page is written). A table holding fewer measured lines keeps
// no size, and is written at the body size.
void _measure_table_types(const std::vector<Element>& elements, const std::vector<TessLine>& lines, int dpi);

}  // namespace orvanta::pagemind
