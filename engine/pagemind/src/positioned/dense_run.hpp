// Sizes in long, regular vertical runs of lines bounded by the line pitch,
// which does not depend on how tall the recognised boxes came out.
#pragma once

#include <optional>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

namespace detail {

// Fewest text lines on a page for the pass, and fewest lines of a capped run.
inline constexpr int DENSE_RUN_MIN = 6;
// A line is capped when its size exceeds this multiple of the run's pitch.
inline constexpr double DENSE_RUN_FONT_TRIGGER = 1.6;
// The capped size: this multiple of the pitch, rounded to whole points.
inline constexpr double DENSE_RUN_FONT_SLACK = 1.15;

}  // namespace detail

// The step at 30 % of the sorted steps above 2 px; nothing when there is none.
std::optional<int> _robust_step(std::vector<int> steps);

// Caps the sizes of lines far above the pitch of their run (see DENSE_RUN_*).
// Switched off by ORVANTA_NODENSEFONT.
void _clamp_dense_run_fonts(LayoutPage& page);

}  // namespace orvanta::pagemind
