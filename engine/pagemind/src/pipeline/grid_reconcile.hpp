// Detected tables against the bordered grids drawn on the page.
#pragma once

#include <vector>

#include "orvanta/layout/records.hpp"
#include "tables/table_extract.hpp"

namespace orvanta::pagemind {

// Drops, in place, every detected table that is one of several slices of one
// bordered grid, that starts one and a half rows or more above a bent grid it
// overlaps, or that lies on a grid with more columns than it has. The kept
// entries stay aligned and in order; nothing changes without grids.
void _reconcile_with_grids(DetectedTables& detected, const std::vector<RuledGrid>& strong_grids);

}  // namespace orvanta::pagemind
