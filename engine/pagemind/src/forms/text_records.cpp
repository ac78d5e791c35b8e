/*
 * Files each text line by looking up the row and column of its centre and asking the owner map for
 * the cell there. Lines outside the grid or on an unowned position are kept with cell -1, so no
 * line with text is dropped. Sorting afterwards reorders only the index lists, never the records.
 */
#include "forms/text_records.hpp"

#include <algorithm>
#include <numeric>

#include "orvanta/layout/helpers.hpp"

namespace orvanta::pagemind {

int _grid_index(const std::vector<double>& edges, double v, int n) {
  // With edges 0, 10, 20 and n = 2, the value 10 falls into interval 1, the one that starts there;
  // 20 would give 2 and is brought back to 1, and -1 becomes 0.
  int k = int(std::upper_bound(edges.begin(), edges.end(), v) - edges.begin()) - 1;
  if (k > n - 1) k = n - 1;
  if (k < 0) k = 0;
  return k;
}

PlacedText _place_text_records(const docbase::TextDict& text, const ruleframe::GridGeometry& geo,
                               const FormGridPrep& prep) {
  PlacedText out;
  out.by_cell.resize(geo.cells.size());
  const double gx0 = geo.xs.front(), gx1 = geo.xs.back();
  const double gy0 = geo.ys.front(), gy1 = geo.ys.back();
  for (const auto& block : text.blocks) {
    if (block.type != 0) continue;
    for (const auto& line : block.lines) {
      TextRecord rec;
      for (const auto& s : line.spans) {
        if (!s.text.empty()) rec.spans.push_back(s);
      }
      if (rec.spans.empty()) continue;
      rec.left = line.bbox.x0;
      rec.top = line.bbox.y0;
      rec.right = line.bbox.x1;
      rec.bottom = line.bbox.y1;
      const double cx = (rec.left + rec.right) / 2;
      const double cy = (rec.top + rec.bottom) / 2;
      int cell = -1;
      if (gx0 - 1 <= cx && cx <= gx1 + 1 && gy0 - 1 <= cy && cy <= gy1 + 1) {
        const int j = _grid_index(geo.xs, cx, geo.ncol());
        const int i = _grid_index(geo.ys, cy, geo.nrow());
        cell = prep.owner_at(i, j);
      }
      // The size before the push is the index this record is about to get.
      if (cell >= 0) out.by_cell[size_t(cell)].push_back(out.records.size());
      out.cell_of.push_back(cell);
      out.records.push_back(std::move(rec));
    }
  }
  for (auto& list : out.by_cell) {
    std::stable_sort(list.begin(), list.end(), [&](size_t a, size_t b) {
      const TextRecord& ra = out.records[a];
      const TextRecord& rb = out.records[b];
      // Tops of 99.8 and 100.2 both round to 100, so slight jitter within a line leaves the order
      // to the left edge.
      const double ka = round_half_even(ra.top), kb = round_half_even(rb.top);
      if (ka != kb) return ka < kb;
      return ra.left < rb.left;
    });
  }
  return out;
}

}  // namespace orvanta::pagemind
