// The form band: on a sheet ruled all over, the longest run of rows that
// nearly as many vertical rules cross as the densest row.
#pragma once

#include <optional>
#include <vector>

#include "forms/form_records.hpp"
#include "orvanta/docbase/pdf.hpp"
#include "orvanta/ruleframe/ruleframe.hpp"

namespace orvanta::pagemind {

namespace detail {
inline constexpr int FORM_BAND_MIN_ROWS = 20;     // fewer grid rows: no band
inline constexpr double FORM_BAND_FRAC = 0.6;     // dense: at least this share of the peak
inline constexpr int FORM_BAND_MIN_BAND = 3;      // a shorter run is no band
inline constexpr double FORM_BAND_MAX_FRAC = 0.75;  // a longer share of the rows is no band
}  // namespace detail

// The band (b0, b1) of the grid on this page, or nothing. A failure to read
// the page's drawings gives nothing.
std::optional<RowBand> _form_table_band(const ruleframe::GridGeometry& geo, docbase::Page& page);

// For each row, the number of column lines (outer ones included) drawn across it.
std::vector<int> _row_densities(const ruleframe::GridGeometry& geo, const ruleframe::IntervalMap& vmap);

// The longest run of dense rows (the upper of equally long ones), or nothing
// when the peak is below 4 or the run is too short or too long.
std::optional<RowBand> _dense_band(const std::vector<int>& densities);

}  // namespace orvanta::pagemind
