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

// The height of a full line of a block's type: the upper quartile of its
// line heights (nearest rank); 0 for no values. Most lines of running text
// reach from capitals or ascenders to descenders; those that lack either are
// lower, by the letters they hold, not by their type.
inline double type_height(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[(v.size() * 3) / 4];
}

// A line height read as the block's type height when it differs from it only
// by the letters the line holds: lower by its missing ascenders or descenders
// (at least 0.6 of it), or higher by brackets, quotes or accents (at most
// 1.25 of it); any other height stands.
inline double levelled_height(double h, double type_h) {
  return (type_h > 0 && h >= 0.6 * type_h && h <= 1.25 * type_h) ? type_h : h;
}

}  // namespace orvanta::pagemind::detail
