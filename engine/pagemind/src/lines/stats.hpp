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
// (at least 0.6 of it), or a little higher by accents or brackets (at most
// 1.1 of it); any other height stands. A 14-pt head over 12-pt body (1.17)
// keeps its own size.
inline double levelled_height(double h, double type_h) {
  return (type_h > 0 && h >= 0.6 * type_h && h <= 1.1 * type_h) ? type_h : h;
}

// Type heights judged from the letters of each line (see type_height.hpp)
// that differ by no more than the judgement's own spread are one type.
inline bool same_type(double h, double ref) { return ref > 0 && h >= 0.88 * ref && h <= 1.1 * ref; }

// The type height most lines of a block share: the median of the known
// ones (> 0), when there are at least three; 0 otherwise (a head and one
// body line have no common type).
inline double common_type(std::vector<double> type_hs) {
  std::erase_if(type_hs, [](double h) { return !(h > 0); });
  return type_hs.size() >= 3 ? median(std::move(type_hs)) : 0.0;
}

// A line's type height: its own judgement levelled to the block's common
// type when they are one type.
inline double levelled_type(double h, double common) { return same_type(h, common) ? common : h; }

}  // namespace orvanta::pagemind::detail
