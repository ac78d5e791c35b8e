// Collapsing coordinates that lie within a tolerance of each other into one
// edge. Shared by the table grids and the ruling-line grid finders.
#pragma once

#include <vector>

namespace orvanta::pagemind {

// `values` ascending. Each value within `tol` of the running merged value
// replaces it by the floor of their mean; any other value opens a new edge.
// The running value drifts toward later values, so a chain of close values
// may merge over more than `tol` in all. The output keeps the input's order.
inline std::vector<int> _merge_close(const std::vector<int>& values, int tol) {
  std::vector<int> out;
  out.reserve(values.size());
  for (int v : values) {
    if (!out.empty() && static_cast<long long>(v) - out.back() <= tol) {
      const long long sum = static_cast<long long>(out.back()) + v;
      // Floor division, also for negative sums.
      out.back() = static_cast<int>(sum >= 0 ? sum / 2 : -((-sum + 1) / 2));
    } else {
      out.push_back(v);
    }
  }
  return out;
}

}  // namespace orvanta::pagemind
