/*
 * Gives lines the page's median type height when they agree both with that median and with the
 * body lines nearest them. The page median is taken first, then each line is tested against it and
 * against its neighbours, and the results are written back together at the end.
 */
#include "lines/page_type_level.hpp"

#include <algorithm>
#include <cmath>

#include "lines/stats.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

void _level_page_types(std::vector<TessLine>& lines) {
  std::vector<const TessLine*> body;
  for (const TessLine& ln : lines)
    if (ln.type_h > 0 && text::split_ws(ln.text).size() >= 3) body.push_back(&ln);
  if (body.size() < static_cast<size_t>(detail::LOCAL_TYPE_LINES)) return;
  std::vector<double> all;
  for (const TessLine* b : body) all.push_back(b->type_h);
  const double page = detail::median(all);
  auto middle = [](const TessLine& l) { return (l.bbox[1] + l.bbox[3]) / 2.0; };
  std::vector<double> levelled;
  levelled.reserve(lines.size());
  // New heights are collected apart because `body` points into `lines`: writing them at once would
  // change the medians of later lines.
  for (const TessLine& ln : lines) {
    levelled.push_back(ln.type_h);
    if (!(ln.type_h > 0) || std::fabs(ln.type_h / page - 1.0) > detail::PAGE_SAME_TYPE) continue;
    std::vector<const TessLine*> near;
    for (const TessLine* b : body)
      if (b != &ln) near.push_back(b);
    // With exactly six body lines, a body line has only five others, so the count is clamped to
    // keep the sort range valid.
    const auto n = std::min<size_t>(near.size(), detail::LOCAL_TYPE_LINES);
    std::partial_sort(near.begin(), near.begin() + static_cast<long>(n), near.end(),
                      [&](const TessLine* a, const TessLine* b) {
                        return std::fabs(middle(*a) - middle(ln)) < std::fabs(middle(*b) - middle(ln));
                      });
    std::vector<double> around;
    for (size_t i = 0; i < n; ++i) around.push_back(near[i]->type_h);
    // With a page median of 40, a line of 42.8 is 7% off and passes the page test; neighbours at
    // 42 put it within 2%, so it becomes 40.
    if (std::fabs(ln.type_h / detail::median(around) - 1.0) <= detail::LOCAL_SAME_TYPE) levelled.back() = page;
  }
  for (size_t i = 0; i < lines.size(); ++i) lines[i].type_h = levelled[i];
}

}  // namespace orvanta::pagemind
