// The lines of a positioned page moved onto a few common sizes: the page's
// dominant written size and, for the lines that cannot take it or lie well
// above it, the dominant size of each group of similar sizes.
#pragma once

#include <optional>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

namespace detail {

// From a line's vertical room (same-line factor 0.25), in points, to the
// largest size the distance to the next line below allows.
inline constexpr double UNIFY_PITCH_K = 1.25;

}  // namespace detail

// `room` holds the vertical room of every element (`_vertical_room`), `dpi`
// the export resolution. A line takes a common size only where that size,
// fitted to its box widened into the free room on its right, stays within
// 3 pt of it and the pitch to the next line allows it; such lines get
// `font_pt`, `fit_w_px` and `font_unified`. Returns the page's body size, or
// nothing with ORVANTA_NOFONTUNIFY set or fewer than six text lines.
std::optional<double> _unify_page_fonts(LayoutPage& page, int dpi,
                                        const std::vector<std::optional<int>>& room);

}  // namespace orvanta::pagemind
