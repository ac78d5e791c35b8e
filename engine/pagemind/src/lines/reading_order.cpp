/*
 * Sorts elements by top, cuts that sequence into rows, then sorts each row by left edge. The cut
 * relies on the first sort, which makes every top at or below the one before it.
 */
#include "lines/reading_order.hpp"

#include <algorithm>

#include "lines/elem_box.hpp"
#include "lines/stats.hpp"

namespace orvanta::pagemind {

std::vector<Element> _reading_order_sort(const std::vector<Element>& elements) {
  std::vector<std::pair<BoxI, Element>> pairs;
  pairs.reserve(elements.size());
  for (const auto& e : elements) pairs.emplace_back(_elem_box(e), e);
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    if (a.first[1] != b.first[1]) return a.first[1] < b.first[1];
    return a.first[0] < b.first[0];
  });
  std::vector<Element> out;
  if (pairs.size() < 2) {
    for (auto& p : pairs) out.push_back(p.second);
    return out;
  }
  std::vector<double> hs;
  for (const auto& p : pairs) hs.push_back(std::max(1, p.first[3] - p.first[1]));
  const double tol = 0.35 * detail::median(hs);
  std::vector<std::vector<std::pair<BoxI, Element>>> rows;
  for (auto& p : pairs) {
    // The top is compared with the row's first element, not the previous one, so a slanting run
    // cannot drift into one row. With a median height of 20 the tolerance is 7: tops 100 and 106
    // share a row, 110 starts another.
    if (!rows.empty() && p.first[1] - rows.back().front().first[1] <= tol) {
      rows.back().push_back(p);
    } else {
      rows.push_back({p});
    }
  }
  for (auto& row : rows) {
    std::stable_sort(row.begin(), row.end(),
                     [](const auto& a, const auto& b) { return a.first[0] < b.first[0]; });
    for (auto& p : row) out.push_back(p.second);
  }
  return out;
}

}  // namespace orvanta::pagemind
