// How the text of a recognised table's cells stands in them: centred, set
// to the right, or at the left as a table writes it anyway.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// How one line of text stands between a cell's edges (page pixels), its
// words `h` pixels high: "center" set in by about as much on both sides,
// "right" against the right edge from farther in, "left" against the left,
// nothing where the line fills the cell or stands in between.
std::optional<std::string> _line_place_in_cell(double x0, double x1, double cell_left, double cell_right, double h);

// Gives every table of `elements` with its grid (`col_edges`, `row_edges`
// one more than its columns and rows) and no alignments yet the alignment
// of each cell whose lines, as the page's `words` show them, all stand
// centred or all to the right (at least one saying so, none otherwise). A
// merged cell is measured between the edges of its span and keyed by its
// first cell. A word much taller than the table's others holds several
// lines read as one: its lines are told apart in `ink` (255 on ink, in the
// page's pixels; empty: the word counts as one line of the table's height).
// Below the head row, a cell whose lines show nothing (a word filling a
// narrow cell) takes its column's alignment where the column's other single
// cells that show one all agree. A borderless table's right edge is where
// the line reaching furthest right in its last cells ends, not a rule: that
// line is not measured against it. A table none of whose cells says so
// keeps none.
void _measure_cell_aligns(const std::vector<Element>& elements, const std::vector<TessWord>& words,
                          const cv::Mat& ink = cv::Mat());

}  // namespace orvanta::pagemind
