// Sliver-row removal: the two rules of a double rule make a row band a few
// points high that no vertical crosses; one of its two row lines goes.
#include <algorithm>
#include <set>

#include "orvanta/layout/env.hpp"
#include "orvanta/ruleframe/ruleframe.hpp"

namespace orvanta::ruleframe {

std::vector<double> _drop_sliver_rows(const Segments& H, const Segments& V, const std::vector<double>& xs,
                                      const std::vector<double>& ys) {
  if (switch_set("ORVANTA_NOSLIVERROWS")) return ys;
  if (ys.size() < 3) return ys;

  const IntervalMap vmap = _index_intervals(V, xs);
  const IntervalMap hmap = _index_intervals(H, ys);

  // Horizontal ink of a row line: the number of column bands its rules span.
  auto ink = [&](size_t k) {
    double sum = 0;
    for (size_t j = 0; j + 1 < xs.size(); ++j) sum += _coverage(hmap[k], xs[j], xs[j + 1]);
    return sum;
  };

  std::set<size_t> drop;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    if (ys[i + 1] - ys[i] >= detail::SLIVER_H) continue;
    if (xs.size() >= 3) {
      double best = 0;
      for (size_t j = 1; j + 1 < xs.size(); ++j) best = std::max(best, _coverage(vmap[j], ys[i], ys[i + 1]));
      if (best >= detail::SLIVER_V_FRAC) continue;
    }
    if (ink(i + 1) <= ink(i)) {
      drop.insert(i + 1);
    } else {
      drop.insert(i);
    }
  }
  if (drop.empty()) return ys;

  std::vector<double> kept;
  for (size_t i = 0; i < ys.size(); ++i) {
    if (!drop.count(i)) kept.push_back(ys[i]);
  }
  if (kept.size() > 1) return kept;
  return ys;
}

}  // namespace orvanta::ruleframe
