/*
 * Folds an ascending list into edges in one pass, comparing each value only with the latest edge.
 */
#include "grids/merge_close.hpp"

namespace orvanta::pagemind {

std::vector<int> _merge_close(const std::vector<int>& values, int tol) {
  std::vector<int> out;
  for (int v : values) {
    if (!out.empty() && static_cast<long long>(v) - out.back() <= tol) {
      // With tol 8, the values 0, 8, 12 give 4, then 8.
      const long long sum = static_cast<long long>(out.back()) + v;
      // floor division, also for negative sums
      out.back() = static_cast<int>(sum >= 0 ? sum / 2 : -((-sum + 1) / 2));
    } else {
      out.push_back(v);
    }
  }
  return out;
}

}  // namespace orvanta::pagemind
