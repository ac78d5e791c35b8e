// Form cells, acceptance filters and result: background rows become
// borderless cells, framed prose and one overfull cell are refused, and the
// rows of a banded form are cut to its cells.
#pragma once

#include <optional>
#include <vector>

#include "forms/form_records.hpp"
#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

namespace detail {
// The prose refusal spares a grid in which at least this share of the rows
// that start a filled cell start three or more of them.
inline constexpr double PROSE_DATA_ROW_FRAC = 0.6;
}  // namespace detail

// One borderless cell per run of overlapping pieces of each background row.
std::vector<FormCell> _background_row_cells(const BackgroundRows& rows);

// True when one cell holds most of the lines, or wide cells of an irregular
// grid hold running prose.
bool _form_refused(const std::vector<FormCell>& cells, int ncols);

// With a band: the row edges from the top of the first row of the cells to the
// bottom of the last, and the cells' rows re-based to start at 0 (in place).
std::vector<double> _rebase_rows(std::vector<FormCell>& cells, const std::vector<double>& ys,
                                 const std::optional<RowBand>& band);

}  // namespace orvanta::pagemind
