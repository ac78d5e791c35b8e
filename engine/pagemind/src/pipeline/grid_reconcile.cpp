// Where a bordered grid and the table search disagree, the drawn grid wins.
#include "pipeline/grid_reconcile.hpp"

#include <map>
#include <set>

namespace orvanta::pagemind {

// Detected tables that a bordered grid of the page overrides are dropped.
void _reconcile_with_grids(DetectedTables& s, const std::vector<RuledGrid>& strong_grids) {
  if (strong_grids.empty()) return;
  const size_t nt = s.tables.size();
  // Only the horizontal centre is tested, both grid sides included; the vertical test is separate,
  // in `overlaps`.
  auto centre_in = [](const BoxI& b, const BoxI& g) {
    const double cx = (b[0] + b[2]) / 2.0;
    return g[0] <= cx && cx <= g[2];
  };
  // Strict, so boxes that merely touch at an edge do not overlap.
  auto overlaps = [](const BoxI& b, const BoxI& g) { return std::min(b[3], g[3]) > std::max(b[1], g[1]); };
  auto grid_cols = [](const RuledGrid& g) { return static_cast<int>(g.edges.col_edges.size()) - 1; };

  std::map<size_t, std::vector<size_t>> slices;
  for (size_t i = 0; i < nt && i < s.boxes.size(); ++i) {
    const BoxI& b = s.boxes[i];
    for (size_t j = 0; j < strong_grids.size(); ++j) {
      const RuledGrid& g = strong_grids[j];
      // On a grid 1000 wide a slice spans at least 700 and has no more columns than the grid.
      if (centre_in(b, g.box) && overlaps(b, g.box) && (b[2] - b[0]) >= 0.7 * (g.box[2] - g.box[0]) &&
          s.tables[i]->n_cols() <= grid_cols(g))
        slices[j].push_back(i);
    }
  }
  std::set<size_t> sliced;
  // One table alone on a grid is no slice; from two on, all of them go.
  for (const auto& [j, list] : slices)
    if (list.size() >= 2) sliced.insert(list.begin(), list.end());
  for (size_t i = 0; i < nt && i < s.boxes.size(); ++i) {
    const BoxI& b = s.boxes[i];
    for (const RuledGrid& g : strong_grids) {
      if (!g.wavy) continue;
      // Row edges bound one row fewer: 5 edges over a height of 400 give a pitch of 100, so a
      // table starting 150 or more above the grid goes. The floor of 1 prevents division by zero.
      const double pitch =
          (g.box[3] - g.box[1]) / double(std::max<int>(1, static_cast<int>(g.edges.row_edges.size()) - 1));
      if (centre_in(b, g.box) && overlaps(b, g.box) && (g.box[1] - b[1]) >= 1.5 * pitch) sliced.insert(i);
    }
  }
  std::vector<TablePtr> kt;
  std::vector<BoxI> kb;
  std::vector<std::optional<GridEdges>> kg;
  // The shortest list bounds the index; entries past it are not carried over.
  const size_t n = std::min({s.tables.size(), s.boxes.size(), s.grids.size()});
  for (size_t i = 0; i < n; ++i) {
    bool sub = sliced.count(i) > 0;
    if (!sub) {
      for (const RuledGrid& g : strong_grids) {
        // Equal column counts keep the table: a grid of 5 columns drops one of 4, not one of 5.
        if (centre_in(s.boxes[i], g.box) && overlaps(s.boxes[i], g.box) && grid_cols(g) > s.tables[i]->n_cols()) {
          sub = true;
          break;
        }
      }
    }
    if (sub) continue;
    kt.push_back(s.tables[i]);
    kb.push_back(s.boxes[i]);
    kg.push_back(s.grids[i]);
  }
  s.tables = std::move(kt);
  s.boxes = std::move(kb);
  s.grids = std::move(kg);
}


}  // namespace orvanta::pagemind
