// Small statistics shared by the Tesseract passes.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace orvanta::pagemind {

// The ordinary median: the middle value, or the mean of the two middle values
// for an even count. Fails on an empty list.
inline double median_of(std::vector<double> v) {
  if (v.empty()) throw std::invalid_argument("median of an empty list");
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace orvanta::pagemind
