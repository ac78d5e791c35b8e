// Lines Tesseract read across the titles of two tables standing side by
// side ("Остатки товаров          Поступления за неделю" over a photo's two
// tables), cut at the gutter between the tables.
#pragma once

#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// Tesseract's lines of a page with each line that stands right above or
// right below two tables side by side (boxes of `tables` level with each
// other, one left of the other) and runs over both of them cut in two at the
// gutter: its words left of the gutter stand over the left table, those
// right of it over the right one, and the white between them, across the
// gutter, is wider than the line's word spaces by far. Every other line
// stays as it is. The first part keeps the line's `seq`, the second takes
// one after every `seq` of the page; `words` are the page's Tesseract words.
std::vector<TessLine> _split_lines_at_table_gutters(const std::vector<TessLine>& lines,
                                                    const std::vector<TessWord>& words,
                                                    const std::vector<BoxF>& tables);

}  // namespace orvanta::pagemind
