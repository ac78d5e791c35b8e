// Lines Tesseract read across the titles of two tables standing side by
// side ("Остатки товаров          Поступления за неделю" over a photo's two
// tables), cut at the gutter between the tables; and lines it read on into
// a table beside them (a form's field and the code in the box at its end,
// a title and the cells right of it), cut at the table's side.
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

// Tesseract's lines of a page with each line whose words stand partly in a
// table's box (their middles in one of `tables`) and mostly outside all of
// them (more of its letters and digits), or whose own middle lies in a
// table, left with its words outside: the table's cells hold the others. A
// line kept whole would show those words twice when its middle lies outside
// the tables, and lose the words outside when it lies inside (a form's
// title read on into the box of its number and date). Each run of words
// outside makes a line, save one beside a table that holds most of the line
// without a sure word of the page's pass (the table's edge read as a bar, its
// shade read as letters: the floor's sure words are what must not be lost
// there); the first keeps the
// line's `seq`, the others take ones after every `seq` of the page. Every
// other line stays as it is: a label left of the table cell that holds its
// field, its line's middle outside the tables, goes with its line.
std::vector<TessLine> _split_lines_at_table_sides(const std::vector<TessLine>& lines,
                                                  const std::vector<TessWord>& words,
                                                  const std::vector<BoxF>& tables);

}  // namespace orvanta::pagemind
