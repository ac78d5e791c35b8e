// Band-pair collapsing: two nested rectangles that share three sides and whose
// fourth sides lie at most PAIR_BAND_MAX apart draw one rule (an even-odd fill
// shows only the strip between them); such a pair becomes that rule.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "orvanta/ruleframe/ruleframe.hpp"

namespace orvanta::ruleframe {
namespace {

enum class Pair { none, horizontal, vertical };

// The pair test of a (earlier) and b (later); `line` gets the rule.
Pair pair_test(const RectQ& a, const RectQ& b, Segment& line) {
  constexpr double T = detail::PAIR_XY_TOL;
  constexpr double B = detail::PAIR_BAND_MAX;
  const double dx0 = std::abs(a[0] - b[0]);
  const double dx1 = std::abs(a[2] - b[2]);
  const double dy0 = std::abs(a[1] - b[1]);
  const double dy1 = std::abs(a[3] - b[3]);
  if (dx0 <= T && dx1 <= T) {
    if (dy0 <= T && 0 < dy1 && dy1 <= B) {
      line = {(a[3] + b[3]) / 2, a[0], a[2]};
      return Pair::horizontal;
    }
    if (dy1 <= T && 0 < dy0 && dy0 <= B) {
      line = {(a[1] + b[1]) / 2, a[0], a[2]};
      return Pair::horizontal;
    }
    return Pair::none;
  }
  if (dy0 <= T && dy1 <= T) {
    if (dx0 <= T && 0 < dx1 && dx1 <= B) {
      line = {(a[2] + b[2]) / 2, a[1], a[3]};
      return Pair::vertical;
    }
    if (dx1 <= T && 0 < dx0 && dx0 <= B) {
      line = {(a[0] + b[0]) / 2, a[1], a[3]};
      return Pair::vertical;
    }
  }
  return Pair::none;
}

// Every pair has its left sides and its top sides within PAIR_BAND_MAX of each
// other, so a rectangle's partners lie in the 3 x 3 buckets of (x0, y0) around
// its own when a bucket is wider than PAIR_BAND_MAX. That keeps pages with
// tens of thousands of rectangles fast; the result is that of the plain scan
// over all later rectangles, since each bucket is scanned in list order and
// the earliest passing partner over all buckets wins.
constexpr double BUCKET = detail::PAIR_BAND_MAX + 0.5;

int64_t bucket_of(double v) {
  const double q = std::floor(v / BUCKET);
  if (!(q > -1e15)) return INT64_MIN / 4;  // also NaN
  if (q > 1e15) return INT64_MAX / 4;
  return static_cast<int64_t>(q);
}

struct KeyHash {
  size_t operator()(const std::pair<int64_t, int64_t>& k) const {
    return std::hash<int64_t>()(k.first * 1000003 ^ k.second);
  }
};

}  // namespace

BandPairs _collapse_band_pairs(const std::vector<RectQ>& rects) {
  BandPairs out;
  const size_t n = rects.size();
  std::vector<bool> used(n, false);

  std::unordered_map<std::pair<int64_t, int64_t>, std::vector<size_t>, KeyHash> buckets;
  std::vector<std::pair<int64_t, int64_t>> key(n);
  for (size_t i = 0; i < n; ++i) {
    key[i] = {bucket_of(rects[i][0]), bucket_of(rects[i][1])};
    buckets[key[i]].push_back(i);  // ascending by construction
  }

  for (size_t i = 0; i < n; ++i) {
    if (used[i]) continue;
    size_t best = n;
    Segment best_line;
    Pair best_kind = Pair::none;
    for (int64_t dx = -1; dx <= 1; ++dx) {
      for (int64_t dy = -1; dy <= 1; ++dy) {
        auto it = buckets.find({key[i].first + dx, key[i].second + dy});
        if (it == buckets.end()) continue;
        const auto& list = it->second;
        for (auto j = std::upper_bound(list.begin(), list.end(), i); j != list.end() && *j < best; ++j) {
          if (used[*j]) continue;
          Segment line;
          const Pair kind = pair_test(rects[i], rects[*j], line);
          if (kind == Pair::none) continue;
          best = *j;
          best_line = line;
          best_kind = kind;
          break;
        }
      }
    }
    if (best_kind == Pair::none) {
      out.remaining.push_back(rects[i]);
      continue;
    }
    (best_kind == Pair::horizontal ? out.horizontal : out.vertical).push_back(best_line);
    used[i] = true;
    used[best] = true;
  }
  return out;
}

}  // namespace orvanta::ruleframe
