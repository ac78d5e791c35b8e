// Collinear merging and levels: strokes drawn in pieces become one segment per
// line, and the coordinates of the lines fold into the grid's edges.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "orvanta/ruleframe/ruleframe.hpp"

namespace orvanta::ruleframe {

Segments _merge_collinear(const Segments& segs, double gap, double tol) {
  Segments sorted = segs;
  std::sort(sorted.begin(), sorted.end(), [](const Segment& x, const Segment& y) {
    return std::tie(x.c, x.a, x.b) < std::tie(y.c, y.a, y.b);
  });

  struct Group {
    double level;
    std::vector<Interval> intervals;
  };
  std::vector<Group> groups;
  for (const Segment& s : sorted) {
    // A group's level is its first (lowest) coordinate and never moves; with
    // the segments sorted only the latest group can still be within tol.
    if (groups.empty() || !(std::abs(groups.back().level - s.c) <= tol)) {
      groups.push_back({s.c, {{s.a, s.b}}});
      continue;
    }
    auto& ivs = groups.back().intervals;
    bool joined = false;
    for (auto& iv : ivs) {
      if (s.a <= iv.second + gap && s.b >= iv.first - gap) {
        iv = {std::min(iv.first, s.a), std::max(iv.second, s.b)};
        joined = true;
        break;
      }
    }
    if (!joined) ivs.push_back({s.a, s.b});
  }

  Segments out;
  for (const auto& g : groups) {
    for (const auto& iv : g.intervals) out.push_back({g.level, iv.first, iv.second});
  }
  return out;
}

std::vector<double> _cluster_levels(std::vector<double> coords, double tol) {
  std::sort(coords.begin(), coords.end());
  std::vector<double> levels;
  double sum = 0;
  size_t count = 0;
  double last = 0;
  for (double v : coords) {
    if (count > 0 && v - last > tol) {
      levels.push_back(sum / double(count));
      sum = 0;
      count = 0;
    }
    sum += v;
    ++count;
    last = v;
  }
  if (count > 0) levels.push_back(sum / double(count));
  return levels;
}

}  // namespace orvanta::ruleframe
