/*
 * Records are taken from top to bottom and dealt into open rows, each of which keeps the vertical
 * extent of its members so far. That extent can grow with a record the row takes in, so earlier
 * records influence where later ones go. Rows and their members are put in their final order at
 * the end.
 */
#include "forms/cell_rows.hpp"

#include <algorithm>

namespace orvanta::pagemind {

std::vector<std::vector<const TextRecord*>> _group_cell_rows(const std::vector<const TextRecord*>& raw,
                                                             double min_overlap) {
  std::vector<const TextRecord*> order = raw;
  std::stable_sort(order.begin(), order.end(), [](const TextRecord* a, const TextRecord* b) {
    if (a->top != b->top) return a->top < b->top;
    return a->left < b->left;
  });

  struct Row {
    double top, bottom;
    std::vector<const TextRecord*> members;
  };
  std::vector<Row> rows;
  for (const TextRecord* r : order) {
    const double h = std::max(r->bottom - r->top, 1.0);
    Row* home = nullptr;
    for (Row& row : rows) {
      const double overlap = std::min(r->bottom, row.bottom) - std::max(r->top, row.top);
      // A row from 100 to 110 takes in a record from 104 to 116: they overlap by 6, and 0.45 of
      // the larger height, 12, is 5.4. The row then reaches down to 116.
      if (overlap >= min_overlap * std::max(h, row.bottom - row.top)) {
        home = &row;
        break;
      }
    }
    if (home) {
      home->members.push_back(r);
      home->top = std::min(home->top, r->top);
      home->bottom = std::max(home->bottom, r->bottom);
    } else {
      rows.push_back({r->top, r->bottom, {r}});
    }
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.top < b.top; });

  std::vector<std::vector<const TextRecord*>> out;
  out.reserve(rows.size());
  for (Row& row : rows) {
    std::stable_sort(row.members.begin(), row.members.end(),
                     [](const TextRecord* a, const TextRecord* b) { return a->left < b->left; });
    out.push_back(std::move(row.members));
  }
  return out;
}

}  // namespace orvanta::pagemind
