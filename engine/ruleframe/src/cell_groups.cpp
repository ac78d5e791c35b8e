// Cell groups and rectangles: minimal cells joined across undrawn lines form
// groups, and each group is cut into disjoint rectangles of minimal cells.
#include <algorithm>
#include <map>

#include "orvanta/ruleframe/ruleframe.hpp"

namespace orvanta::ruleframe {

namespace detail {

// At least one column is assumed, so that cell() never divides by zero.
UF::UF(int nrow, int ncol)
    : ncol_(std::max(ncol, 1)), p_(size_t(std::max(nrow, 0)) * size_t(std::max(ncol, 1)), -1) {}

UF::Cell UF::find(Cell x) {
  int64_t i = int64_t(index(x));
  if (p_[size_t(i)] < 0) p_[size_t(i)] = i;
  while (p_[size_t(i)] != i) {
    // Pointing i at its grandparent shortens later walks; a root is its own parent, so the step
    // cannot overshoot.
    p_[size_t(i)] = p_[size_t(p_[size_t(i)])];
    i = p_[size_t(i)];
  }
  return cell(i);
}

void UF::unite(Cell a, Cell b) {
  const Cell ra = find(a);
  const Cell rb = find(b);
  if (ra != rb) p_[index(ra)] = int64_t(index(rb));
}

}  // namespace detail

// Sweeps the rows in ascending order and extends a rectangle downwards while its column run
// repeats. Cells must be distinct: a repeated column starts a second, overlapping run.
std::vector<CellRect> _rect_decompose(const std::vector<std::pair<int, int>>& cells) {
  std::map<int, std::vector<int>> rows;
  for (const auto& [r, c] : cells) rows[r].push_back(c);

  struct Open {
    int c0, c1, r0, r1;
  };
  std::vector<Open> table;  // in the order the rectangles were opened
  std::vector<CellRect> out;

  for (auto& [i, cols] : rows) {
    std::sort(cols.begin(), cols.end());
    std::vector<std::pair<int, int>> runs;
    for (int c : cols) {
      if (!runs.empty() && c == runs.back().second + 1) {
        runs.back().second = c;
      } else {
        runs.push_back({c, c});
      }
    }
    std::vector<bool> continued(runs.size(), false);
    std::vector<Open> next;
    for (const Open& o : table) {
      auto it = std::find(runs.begin(), runs.end(), std::pair<int, int>{o.c0, o.c1});
      // Span and adjacency must both match: columns 0..2 in row 0 above 0..1 in row 1 emit (0, 0,
      // 0, 2) and open a new rectangle at row 1.
      if (it != runs.end() && o.r1 == i - 1) {
        next.push_back({o.c0, o.c1, o.r0, i});
        continued[size_t(it - runs.begin())] = true;
      } else {
        out.push_back({o.r0, o.c0, o.r1, o.c1});
      }
    }
    for (size_t k = 0; k < runs.size(); ++k) {
      if (!continued[k]) next.push_back({runs[k].first, runs[k].second, i, i});
    }
    table.swap(next);
  }
  // Rectangles still open after the last row have no later row to close them.
  for (const Open& o : table) out.push_back({o.r0, o.c0, o.r1, o.c1});
  return out;
}

}  // namespace orvanta::ruleframe
