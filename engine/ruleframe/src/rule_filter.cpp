// Writing-rule filter: a horizontal rule that meets no vertical long enough to
// be the side of a cell is a line to write on, not a row edge.
#include <algorithm>

#include "orvanta/ruleframe/ruleframe.hpp"

namespace orvanta::ruleframe {

std::pair<Segments, Segments> _drop_writing_rules(const Segments& H, const Segments& V) {
  constexpr double T = detail::LEVEL_TOL;
  Segments longs;
  for (const auto& v : V) {
    if (v.b - v.a >= detail::MIN_CROSS_LEN) longs.push_back(v);
  }
  // Sorted by x, so that each horizontal looks only at the verticals within
  // its own x range; whether one crosses does not depend on the order.
  std::stable_sort(longs.begin(), longs.end(), [](const Segment& x, const Segment& y) { return x.c < y.c; });

  auto crossed = [&](const Segment& h) {
    auto it = std::lower_bound(longs.begin(), longs.end(), h.a - T - 1.0,
                               [](const Segment& s, double x) { return s.c < x; });
    for (; it != longs.end() && it->c <= h.b + T + 1.0; ++it) {
      const Segment& o = *it;
      if (o.a - T <= h.c && h.c <= o.b + T && h.a - T <= o.c && o.c <= h.b + T) return true;
    }
    return false;
  };

  Segments kept;
  for (const auto& h : H) {
    if (crossed(h)) kept.push_back(h);
  }
  return {std::move(kept), V};
}

}  // namespace orvanta::ruleframe
