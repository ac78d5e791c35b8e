// Joins the pieces of one visual line that the detector reported apart.
#pragma once

#include <optional>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// Rows by centre (within half the seed's height); inside a row, x-neighbours
// whose gap is at most x_gap_factor * the row's median height are joined,
// never across the gutter. Fewer than two lines come back unchanged.
std::vector<TextLine> _merge_row_fragments(const std::vector<TextLine>& lines,
                                           double x_gap_factor = 4.0,
                                           std::optional<double> gutter = std::nullopt);

}  // namespace orvanta::pagemind
