// Form grid detection: the fixed pipeline from a page's drawings to its ruled
// grid, with the gates that can end it with no grid.
#include <algorithm>
#include <map>
#include <tuple>

#include "orvanta/layout/env.hpp"
#include "orvanta/ruleframe/ruleframe.hpp"

namespace orvanta::ruleframe {

// Turns ruled line segments into a grid of cells, or gives up with nullopt at one of several
// gates. Segments are merged, filtered and clustered into column lines xs and row lines ys.
// Minimal cells with no drawn edge between them are then united, and each united group is cut into
// rectangles that share a gid. The order matters: the interval maps are indexed by position in xs
// and ys, so both must be final first. The page entry point only collects the segments and passes
// them on.
std::optional<GridGeometry> _detect_grid_in(Segments H, Segments V, const docbase::detail::Rect& page_box,
                                            int min_rows, int min_cols, double min_page_frac) {
  if (H.empty() || V.empty()) return std::nullopt;
  // Merging comes before the filter because the filter judges verticals by length, and a cell side
  // drawn in short pieces would count as too short.
  H = _merge_collinear(H);
  V = _merge_collinear(V);
  if (!switch_set("ORVANTA_NORULEFILTER")) {
    std::tie(H, V) = _drop_writing_rules(H, V);
    if (H.empty() || V.empty()) return std::nullopt;
  }

  std::vector<double> xcoords, ycoords;
  xcoords.reserve(V.size());
  ycoords.reserve(H.size());
  for (const auto& v : V) xcoords.push_back(v.c);
  for (const auto& h : H) ycoords.push_back(h.c);
  std::vector<double> xs = _cluster_levels(std::move(xcoords));
  std::vector<double> ys = _cluster_levels(std::move(ycoords));
  ys = _drop_sliver_rows(H, V, xs, ys);

  // n bands need n + 1 lines, so a minimum of three rows asks for four row lines.
  if (long(xs.size()) < long(min_cols) + 1 || long(ys.size()) < long(min_rows) + 1) return std::nullopt;

  const double W = page_box.width();
  const double P = page_box.height();
  const double gw = xs.back() - xs.front();
  const double gh = ys.back() - ys.front();
  const int ncol = int(xs.size()) - 1;
  const int nrow = int(ys.size()) - 1;
  // On a 600 x 800 page a grid 360 wide passes here at 200 high, or at 150 high with eight
  // columns, although a min_page_frac of 0.3 would ask for 240.
  const bool wide = gw >= 0.6 * W && (gh >= 0.25 * P || ncol >= 8);
  if (!wide && (gw < min_page_frac * W || gh < min_page_frac * P)) return std::nullopt;

  const IntervalMap vcov = _index_intervals(V, xs);
  const IntervalMap hcov = _index_intervals(H, ys);
  auto v_present = [&](int k, int i) {
    return _coverage(vcov[size_t(k)], ys[size_t(i)], ys[size_t(i) + 1]) >= detail::EDGE_FRAC;
  };
  auto h_present = [&](int i, int j) {
    return _coverage(hcov[size_t(i)], xs[size_t(j)], xs[size_t(j) + 1]) >= detail::EDGE_FRAC;
  };

  detail::UF uf(nrow, ncol);
  for (int i = 0; i < nrow; ++i) {
    for (int j = 0; j < ncol; ++j) {
      uf.find({i, j});
      // Column line j + 1 is the one between bands j and j + 1.
      if (j + 1 < ncol && !v_present(j + 1, i)) uf.unite({i, j}, {i, j + 1});
      if (i + 1 < nrow && !h_present(i + 1, j)) uf.unite({i, j}, {i + 1, j});
    }
  }

  // Groups numbered by their first cell in row-major order, each listing its
  // cells in that order.
  std::vector<std::vector<std::pair<int, int>>> groups;
  std::vector<int> group_of_root(size_t(nrow) * size_t(ncol), -1);
  for (int i = 0; i < nrow; ++i) {
    for (int j = 0; j < ncol; ++j) {
      const auto root = uf.find({i, j});
      // A root can be any cell of its group, since unite roots at its second argument, so numbers
      // are handed out on the first row-major visit.
      int& g = group_of_root[size_t(root.first) * size_t(ncol) + size_t(root.second)];
      if (g < 0) {
        g = int(groups.size());
        groups.emplace_back();
      }
      groups[size_t(g)].push_back({i, j});
    }
  }

  std::vector<GridCell> cells;
  for (size_t gid = 0; gid < groups.size(); ++gid) {
    for (const CellRect& r : _rect_decompose(groups[gid])) {
      const auto [r0, c0, r1, c1] = r;
      GridCell cell;
      cell.r0 = r0;
      cell.c0 = c0;
      cell.r1 = r1;
      cell.c1 = c1;
      cell.gid = int(gid);
      const double x0 = xs[size_t(c0)], x1 = xs[size_t(c1) + 1];
      // r1 and c1 are inclusive, so the far side is one line further on.
      const double y0 = ys[size_t(r0)], y1 = ys[size_t(r1) + 1];
      // Coverage is taken over the whole span: a top drawn over one of two equal columns gives 0.5
      // and counts as not drawn.
      cell.top = _coverage(hcov[size_t(r0)], x0, x1) >= detail::EDGE_FRAC;
      cell.bottom = _coverage(hcov[size_t(r1) + 1], x0, x1) >= detail::EDGE_FRAC;
      cell.left = _coverage(vcov[size_t(c0)], y0, y1) >= detail::EDGE_FRAC;
      cell.right = _coverage(vcov[size_t(c1) + 1], y0, y1) >= detail::EDGE_FRAC;
      cells.push_back(cell);
    }
  }
  // Cells arrive group by group, so the lower part of an L would otherwise precede its upper right
  // neighbour.
  std::sort(cells.begin(), cells.end(),
            [](const GridCell& a, const GridCell& b) { return std::tie(a.r0, a.c0) < std::tie(b.r0, b.c0); });
  return GridGeometry{std::move(xs), std::move(ys), std::move(cells)};
}

std::optional<GridGeometry> detect_form_grid(docbase::Page& page, int min_rows, int min_cols,
                                             double min_page_frac) {
  auto [H, V] = _collect_segments(page);
  return _detect_grid_in(std::move(H), std::move(V), page.rect(), min_rows, min_cols, min_page_frac);
}

}  // namespace orvanta::ruleframe
