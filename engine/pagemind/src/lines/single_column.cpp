/*
 * Both entry points reduce their input to the boxes of non-blank text and hand them to one pair
 * count, each with its own test for two boxes sharing a row. Paragraphs are matched by their
 * centres, raw lines by their vertical overlap.
 */
#include "lines/single_column.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

bool single_column(const std::vector<BoxI>& rows, int page_w,
                   const std::function<bool(const BoxI&, const BoxI&)>& same_row) {
  // Under four boxes there is too little to judge: some text counts as one column, none at all
  // does not.
  if (rows.size() < 4) return !rows.empty();
  int side = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t j = i + 1; j < rows.size(); ++j) {
      if (!same_row(rows[i], rows[j])) continue;
      const int gap = std::max(rows[i][0], rows[j][0]) - std::min(rows[i][2], rows[j][2]);
      // The gap is negative when the boxes overlap across. On a page 1000 wide it must exceed 120.
      // Pairs are counted, not rows, so three boxes far apart in one row already make three.
      if (gap > 0.12 * page_w && ++side >= 3) return false;
    }
  }
  return true;
}

}  // namespace

bool _elements_single_column(const std::vector<Element>& paras, int page_w) {
  std::vector<BoxI> rows;
  for (const auto& e : paras) {
    auto p = element_as<Paragraph>(e);
    if (!p || p->kind != "paragraph" || text::strip(p->text).empty()) continue;
    rows.push_back({p->left, p->top, p->right, p->bottom});
  }
  return single_column(rows, page_w, [](const BoxI& a, const BoxI& b) {
    const double ca = (a[1] + a[3]) / 2.0, cb = (b[1] + b[3]) / 2.0;
    const double ha = std::max(a[3] - a[1], 1), hb = std::max(b[3] - b[1], 1);
    return std::fabs(ca - cb) < 0.7 * std::max(ha, hb);
  });
}

bool _looks_single_column(const std::vector<TessLine>& tess_lines, int page_w) {
  std::vector<BoxI> rows;
  for (const auto& l : tess_lines) {
    if (!text::strip(l.text).empty()) rows.push_back(l.bbox);
  }
  return single_column(rows, page_w, [](const BoxI& a, const BoxI& b) {
    const int ov = std::min(a[3], b[3]) - std::max(a[1], b[1]);
    if (ov <= 0) return false;
    const int hmin = std::max(std::min(a[3] - a[1], b[3] - b[1]), 1);
    return ov >= 0.5 * hmin;
  });
}

}  // namespace orvanta::pagemind
