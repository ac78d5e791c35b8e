// Visual rows of a cell: the text records of one cell grouped by the visual
// line they stand on, rows top to bottom and records left to right.
#pragma once

#include <vector>

#include "forms/form_records.hpp"

namespace orvanta::pagemind {

// A record joins the first open row that it overlaps by at least min_overlap
// of the larger of the two heights (its own at least 1 point).
std::vector<std::vector<const TextRecord*>> _group_cell_rows(const std::vector<const TextRecord*>& raw,
                                                             double min_overlap = 0.45);

}  // namespace orvanta::pagemind
