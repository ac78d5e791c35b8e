#include "reflow/prepare_fonts.hpp"

#include <algorithm>

#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/text.hpp"
#include "positioned/body_snap.hpp"
#include "positioned/size_common.hpp"

namespace orvanta::pagemind {

namespace detail {

std::vector<ParagraphPtr> own_size_runs(const std::vector<ParagraphPtr>& lines) {
  std::vector<ParagraphPtr> out;
  if (static_cast<int>(lines.size()) < SNAP_MIN_LINES) return out;
  std::vector<std::pair<double, double>> votes;
  votes.reserve(lines.size());
  for (const auto& p : lines) votes.emplace_back(p->font_pt, static_cast<double>(text::length(p->text)));
  const double body = dominant_size(votes);
  // Which side of the body a line's size lies on, plainly: +1 above, -1
  // below, 0 at the body's size, a head or a line of no size.
  auto side = [&](const Paragraph& p) {
    if (p.is_heading || !(p.font_pt > 0)) return 0;
    if (p.font_pt >= body + OWN_SIZE_STEP_PT) return 1;
    if (p.font_pt <= body - OWN_SIZE_STEP_PT) return -1;
    return 0;
  };
  // A line one under the other: a block's next line, not one further down
  // the page (a caption and a stray short line below it).
  auto height = [](const Paragraph& p) { return std::max(1, p.bottom - p.top); };
  auto under = [&](const Paragraph& a, const Paragraph& b) {
    return b.top - a.bottom <= std::max(height(a), height(b));
  };
  // A line next to a run that reads to its side by no more than the point
  // the letters are read to is of the run's type all the same: a letterhead's
  // name over its address, photographed, reads only a point under the body.
  auto leans = [&](const Paragraph& p, int s) {
    if (p.is_heading || !(p.font_pt > 0)) return false;
    return s > 0 ? p.font_pt >= body + OWN_SIZE_LEAN_PT : p.font_pt <= body - OWN_SIZE_LEAN_PT;
  };
  size_t done = 0;  // lines before this one are in a run already or in none
  for (size_t i = 0; i < lines.size();) {
    const int s = side(*lines[i]);
    size_t j = i + 1;
    while (s != 0 && j < lines.size() && side(*lines[j]) == s && under(*lines[j - 1], *lines[j])) ++j;
    if (s != 0 && static_cast<int>(j - i) >= OWN_SIZE_MIN_LINES) {
      size_t a = i;
      while (a > done && leans(*lines[a - 1], s) && under(*lines[a - 1], *lines[a])) --a;
      while (j < lines.size() && leans(*lines[j], s) && under(*lines[j - 1], *lines[j])) ++j;
      out.insert(out.end(), lines.begin() + a, lines.begin() + j);
      done = j;
    }
    i = j;
  }
  return out;
}

}  // namespace detail

void _flow_prepare_fonts(ExportContext& ctx, LayoutPage& page) {
  // A repeated preparation would snap the page's lines back up and scale the
  // lines outside the snap band once more.
  const auto paras = detail::text_paragraphs(page);
  if (!paras.empty() && std::all_of(paras.begin(), paras.end(), [&](const ParagraphPtr& p) {
        return ctx.flow_prepared.count(p) > 0;
      }))
    return;
  ctx.flow_prepared.insert(paras.begin(), paras.end());
  // Found on the sizes the letters gave, before the snap sets the lines of
  // body height to one size: a letterhead's lines are nearly as tall as the
  // letter's.
  for (const auto& p : detail::own_size_runs(paras)) ctx.own_size.insert(p);
  _normalize_paragraph_fonts(page, ctx.own_size);
  if (paras.empty() || page.doc_normalized) return;
  std::vector<double> sizes;
  sizes.reserve(paras.size());
  for (const auto& p : paras) sizes.push_back(p->font_pt);
  const double body = detail::median(sizes);
  if (!(body > 22.0)) return;
  const double factor = 12.0 / body;
  page.type_scale = factor;
  for (const auto& p : paras) {
    const double scaled = p->font_pt * factor;
    p->font_pt = scaled > MIN_FONT_PT ? scaled : static_cast<double>(MIN_FONT_PT);
  }
}

}  // namespace orvanta::pagemind
