// Segment collection: the straight strokes and rectangle edges of a page's
// drawings, with invisible underlays and nested-rectangle rules dealt with
// first.
#include <algorithm>
#include <cmath>

#include "orvanta/layout/env.hpp"
#include "orvanta/ruleframe/ruleframe.hpp"

namespace orvanta::ruleframe {
namespace {

// Some p of the sorted pool lies within LEVEL_TOL of v (inclusive).
bool known(double v, const std::vector<double>& sorted_pool) {
  auto it = std::lower_bound(sorted_pool.begin(), sorted_pool.end(), v - detail::LEVEL_TOL - 1.0);
  for (; it != sorted_pool.end() && *it <= v + detail::LEVEL_TOL + 1.0; ++it) {
    if (std::abs(v - *it) <= detail::LEVEL_TOL) return true;
  }
  return false;
}

}  // namespace

bool _is_blank_fill(const docbase::DrawingPath& d) {
  if (!d.fill || d.stroke) return false;
  // Every drawing of the PDF layer carries its bounding rectangle.
  const auto& r = d.rect;
  if (r.x1 - r.x0 < detail::BLANK_FILL_MIN_SIDE || r.y1 - r.y0 < detail::BLANK_FILL_MIN_SIDE) return false;
  if (!d.fill_color) return false;
  for (double c : *d.fill_color) {
    if (!(c >= detail::BLANK_FILL_MIN)) return false;
  }
  return true;
}

std::pair<Segments, Segments> _segments_from_drawings(const std::vector<docbase::DrawingPath>& drawings) {
  std::vector<const docbase::DrawingPath*> kept;
  kept.reserve(drawings.size());
  for (const auto& d : drawings) kept.push_back(&d);

  if (!switch_set("ORVANTA_NOBLANKFILL")) {
    std::vector<bool> underlay(kept.size());
    bool any = false;
    for (size_t i = 0; i < kept.size(); ++i) {
      underlay[i] = _is_blank_fill(*kept[i]);
      any = any || underlay[i];
    }
    if (any) {
      // The x positions of everything that is drawn: an underlay whose
      // vertical side lies on one of them fills a band between real rules
      // and stays; any other underlay would only add near twins of the rules.
      std::vector<double> drawn_x;
      for (size_t i = 0; i < kept.size(); ++i) {
        if (underlay[i]) continue;
        for (const auto& it : kept[i]->items) {
          if (it.kind == "l") {
            drawn_x.push_back(it.p1.x);
            drawn_x.push_back(it.p2.x);
          } else if (it.kind == "re") {
            drawn_x.push_back(it.rect.x0);
            drawn_x.push_back(it.rect.x1);
          }
        }
      }
      std::sort(drawn_x.begin(), drawn_x.end());
      std::vector<const docbase::DrawingPath*> rest;
      rest.reserve(kept.size());
      for (size_t i = 0; i < kept.size(); ++i) {
        if (underlay[i] && !known(kept[i]->rect.x0, drawn_x) && !known(kept[i]->rect.x1, drawn_x)) continue;
        rest.push_back(kept[i]);
      }
      kept.swap(rest);
    }
  }

  Segments H, V;
  std::vector<RectQ> rects;
  for (const auto* d : kept) {
    for (const auto& it : d->items) {
      if (it.kind == "l") {
        const auto& p1 = it.p1;
        const auto& p2 = it.p2;
        if (std::abs(p1.y - p2.y) <= detail::FLAT_TOL) {
          H.push_back({(p1.y + p2.y) / 2, std::min(p1.x, p2.x), std::max(p1.x, p2.x)});
        } else if (std::abs(p1.x - p2.x) <= detail::FLAT_TOL) {
          V.push_back({(p1.x + p2.x) / 2, std::min(p1.y, p2.y), std::max(p1.y, p2.y)});
        }
      } else if (it.kind == "re") {
        const auto& r = it.rect;
        if (r.x1 - r.x0 < detail::MIN_RECT_SIDE && r.y1 - r.y0 < detail::MIN_RECT_SIDE) continue;
        rects.push_back({r.x0, r.y0, r.x1, r.y1});
      }
    }
  }

  std::vector<RectQ> remaining;
  if (!switch_set("ORVANTA_NOBANDPAIRS")) {
    BandPairs bp = _collapse_band_pairs(rects);
    H.insert(H.end(), bp.horizontal.begin(), bp.horizontal.end());
    V.insert(V.end(), bp.vertical.begin(), bp.vertical.end());
    remaining = std::move(bp.remaining);
  } else {
    remaining = std::move(rects);
  }
  for (const auto& r : remaining) {
    H.push_back({r[1], r[0], r[2]});
    H.push_back({r[3], r[0], r[2]});
    V.push_back({r[0], r[1], r[3]});
    V.push_back({r[2], r[1], r[3]});
  }
  return {std::move(H), std::move(V)};
}

std::pair<Segments, Segments> _collect_segments(docbase::Page& page) {
  return _segments_from_drawings(page.get_drawings());
}

}  // namespace orvanta::ruleframe
