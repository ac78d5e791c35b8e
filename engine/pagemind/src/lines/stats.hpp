// Small statistics shared by the line and table passes.
#pragma once

#include <algorithm>
#include <vector>

namespace orvanta::pagemind::detail {

// The middle value, or the mean of the two middle values; 0 for no values.
inline double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The most common value; a tie goes to the value met first.
template <class T>
T most_common(const std::vector<T>& v) {
  T best{};
  size_t best_n = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    size_t n = static_cast<size_t>(std::count(v.begin(), v.end(), v[i]));
    if (n > best_n) best = v[i], best_n = n;
  }
  return best;
}

}  // namespace orvanta::pagemind::detail
