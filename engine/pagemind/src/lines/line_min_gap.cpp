/*
 * Derives a gutter threshold from line height.
 */
#include "lines/line_min_gap.hpp"

#include <cmath>

namespace orvanta::pagemind {

double _line_min_gap(double line_h) {
  if (std::isnan(line_h) || line_h <= 1.0) return 20.0;
  const double g = 1.5 * line_h;
  // Height 12 gives 18, raised to 20; 14 gives 21.
  return g > 20.0 ? g : 20.0;
}

}  // namespace orvanta::pagemind
