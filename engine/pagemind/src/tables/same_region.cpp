// One region of the page holds one table.
#include <algorithm>

#include "tables/table_vetoes.hpp"

namespace orvanta::pagemind {

bool _same_region(const BoxI& a, const BoxI& b) {
  const double w = std::min(a[2], b[2]) - std::max(a[0], b[0]);
  const double h = std::min(a[3], b[3]) - std::max(a[1], b[1]);
  if (w <= 0 || h <= 0) return false;
  const double area_a = double(a[2] - a[0]) * (a[3] - a[1]), area_b = double(b[2] - b[0]) * (b[3] - b[1]);
  return w * h >= 0.5 * std::min(area_a, area_b);
}

}  // namespace orvanta::pagemind
