// Joins the pieces of one visual line that the detector reported apart.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// Rows by centre (within half the seed's height); inside a row, x-neighbours
// whose gap is at most x_gap_factor * the row's median height are joined,
// never across the gutter. Fewer than two lines come back unchanged.
std::vector<TextLine> _merge_row_fragments(const std::vector<TextLine>& lines,
                                           double x_gap_factor = 4.0,
                                           std::optional<double> gutter = std::nullopt);

// Tesseract at times reads one printed line as two lines of different blocks
// (a justified line's first word set apart by a wide space). Pieces of one
// row (overlapping by 0.6 of the lower one's height) whose gap is at most
// `max_gap_factor` times the taller one's height are joined, left to right,
// in the place of the first; wider gaps (a tab, a column) keep them apart.
// With the page's `words`, a gap no wider than the pieces' own blanks
// between words (by their median, up to three times the taller one's height)
// joins them too: a justified line's stretched spaces are all alike.
std::vector<TessLine> _join_row_pieces(const std::vector<TessLine>& lines, double max_gap_factor = 0.6,
                                       const std::vector<TessWord>& words = {});

// Two pieces of one line's text, left to right, joined by a space, but for
// none inside guillemets: "«" + "____" + "»" reads "«____»".
std::string join_pieces(std::string_view left, std::string_view right);

}  // namespace orvanta::pagemind
