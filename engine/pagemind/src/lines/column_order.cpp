/*
 * Regroups a page's elements leaf by leaf when its leaves show text columns or adjacent tables,
 * and otherwise returns them as they came. Each element is tied to one leaf by the centre of its
 * box, and the longer paragraphs counted per leaf decide which leaves are columns. The column test
 * and the reordering share that analysis. A leaf's index doubles as its reading rank, so leaves
 * must arrive in reading order.
 */
#include "lines/column_order.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lines/elem_box.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

constexpr int COLUMN_MIN_LINES = 3;
constexpr size_t COLUMN_LINE_WORDS = 4;

bool inside(const BoxF& l, double x, double y) { return l[0] <= x && x <= l[2] && l[1] <= y && y <= l[3]; }

double distance(const BoxF& l, double x, double y) {
  const double dx = std::max({l[0] - x, 0.0, x - l[2]});
  const double dy = std::max({l[1] - y, 0.0, y - l[3]});
  return std::hypot(dx, dy);
}

// Needs at least one leaf: with none it returns 0, which indexes nothing, so callers check first.
// Borders count as inside, so a centre on a shared edge goes to the earlier leaf.
size_t leaf_of(const std::vector<BoxF>& leaves, const Element& e) {
  const BoxI b = _elem_box(e);
  const double cx = (b[0] + b[2]) / 2.0, cy = (b[1] + b[3]) / 2.0;
  for (size_t i = 0; i < leaves.size(); ++i)
    if (inside(leaves[i], cx, cy)) return i;
  size_t best = 0;
  double best_d = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < leaves.size(); ++i) {
    const double d = distance(leaves[i], cx, cy);
    if (d < best_d) best_d = d, best = i;
  }
  return best;
}

// Overlap down the page is measured against the shorter box: heights 100 and 400 need 50 in
// common. Across, the boxes may touch but not overlap.
bool side_by_side(const BoxF& a, const BoxF& b) {
  const double ov = std::min(a[3], b[3]) - std::max(a[1], b[1]);
  const double h = std::min(a[3] - a[1], b[3] - b[1]);
  return h > 0 && ov >= 0.5 * h && (a[2] <= b[0] || b[2] <= a[0]);
}

// Two leaves side by side each holding a table: tables printed beside each
// other, each under its own title, are read one after the other, each with
// its title, not their titles first and then both.
bool tables_side_by_side(const std::vector<Element>& elements, const std::vector<size_t>& leaf_of,
                         const std::vector<BoxF>& leaves) {
  std::vector<bool> table(leaves.size(), false);
  for (size_t i = 0; i < elements.size(); ++i)
    if (element_as<Table>(elements[i])) table[leaf_of[i]] = true;
  for (size_t i = 0; i < leaves.size(); ++i)
    for (size_t j = i + 1; j < leaves.size(); ++j)
      if (table[i] && table[j] && side_by_side(leaves[i], leaves[j])) return true;
  return false;
}

}  // namespace

LeafColumns _leaf_columns(const std::vector<Element>& elements, const std::vector<BoxF>& leaves) {
  LeafColumns lc;
  lc.is_column.assign(leaves.size(), false);
  // Without leaves, leaf_of stays empty as well and must not be indexed by element.
  if (leaves.empty()) return lc;
  std::vector<int> lines(leaves.size(), 0);
  for (const Element& e : elements) {
    lc.leaf_of.push_back(leaf_of(leaves, e));
    if (auto p = element_as<Paragraph>(e))
      if (text::split_ws(p->text).size() >= COLUMN_LINE_WORDS) ++lines[lc.leaf_of.back()];
  }
  // A leaf becomes a column only through a partner, so a lone leaf of long lines stays unmarked.
  for (size_t i = 0; i < leaves.size(); ++i)
    for (size_t j = i + 1; j < leaves.size(); ++j)
      if (lines[i] >= COLUMN_MIN_LINES && lines[j] >= COLUMN_MIN_LINES && side_by_side(leaves[i], leaves[j]))
        lc.is_column[i] = lc.is_column[j] = true;
  return lc;
}

bool _leaves_hold_text_columns(const std::vector<Element>& elements, const std::vector<BoxF>& leaves) {
  if (leaves.size() < 2 || elements.size() < 2) return false;
  const auto lc = _leaf_columns(elements, leaves);
  return std::find(lc.is_column.begin(), lc.is_column.end(), true) != lc.is_column.end();
}

std::vector<Element> column_reading_order(const std::vector<Element>& elements, const std::vector<BoxF>& leaves) {
  if (leaves.size() < 2 || elements.size() < 2) return elements;
  const auto lc = _leaf_columns(elements, leaves);
  if (std::find(lc.is_column.begin(), lc.is_column.end(), true) == lc.is_column.end() &&
      !tables_side_by_side(elements, lc.leaf_of, leaves))
    return elements;
  const auto& rank = lc.leaf_of;
  std::vector<size_t> order(elements.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The sort must be stable to keep row order inside a leaf: ranks 0, 1, 0, 1 give the order 0, 2,
  // 1, 3.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rank[a] < rank[b]; });
  std::vector<Element> out;
  out.reserve(elements.size());
  for (size_t i : order) out.push_back(elements[i]);
  return out;
}

}  // namespace orvanta::pagemind
