// Edge coverage: which share of a piece of a grid line is really drawn.
#include <algorithm>
#include <cmath>

#include "orvanta/ruleframe/ruleframe.hpp"

namespace orvanta::ruleframe {

IntervalMap _index_intervals(const Segments& segs, const std::vector<double>& levels, double tol) {
  IntervalMap map(levels.size());
  if (levels.empty()) return map;
  for (const Segment& s : segs) {
    // The nearest level; of two equally near ones the lower index. Levels are
    // ascending, so the nearest is one of the two around the coordinate.
    const auto hi = std::lower_bound(levels.begin(), levels.end(), s.c);
    long best = -1;
    double best_d = 1e9;
    auto consider = [&](long idx) {
      const double d = std::abs(levels[size_t(idx)] - s.c);
      if (d < best_d) {
        best_d = d;
        best = idx;
      }
    };
    if (hi != levels.begin()) {
      long lo = long(hi - levels.begin()) - 1;
      while (lo > 0 && levels[size_t(lo - 1)] == levels[size_t(lo)]) --lo;
      consider(lo);
    }
    if (hi != levels.end()) consider(long(hi - levels.begin()));
    if (best >= 0 && best_d <= tol + 1.0) map[size_t(best)].push_back({s.a, s.b});
  }
  return map;
}

double _coverage(const std::vector<Interval>& intervals, double a, double b) {
  const double L = b - a;
  if (L <= 0) return 0.0;
  double sum = 0;
  for (const auto& [s, e] : intervals) {
    const double lo = s > a ? s : a;
    const double hi = e < b ? e : b;
    if (hi > lo) sum += hi - lo;
  }
  const double share = sum / L;
  return share < 1.0 ? share : 1.0;
}

}  // namespace orvanta::ruleframe
