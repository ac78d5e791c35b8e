// The narrowest empty strip that counts as a column gutter for text of a height.
#pragma once

namespace orvanta::pagemind {

// max(20, 1.5 * line_h); 20 for heights of 1 or less and for NaN. Unit-free.
double _line_min_gap(double line_h);

}  // namespace orvanta::pagemind
