#include "reflow/flow_unify.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "orvanta/layout/env.hpp"
#include "orvanta/layout/text.hpp"
#include "bands/bands.hpp"
#include "positioned/size_common.hpp"
#include "reflow/prepare_fonts.hpp"

namespace orvanta::pagemind {

namespace {

constexpr double HEAD_GROUP_TOL_PT = 2.0;

void set_size(Paragraph& p, double pt) {
  if (!p.font_pt0) p.font_pt0 = p.font_pt;
  p.font_pt = detail::writable_pt(pt);
  p.font_unified = true;
}

double weighted_dominant(const std::vector<ParagraphPtr>& paras) {
  std::vector<std::pair<double, double>> votes;
  votes.reserve(paras.size());
  for (const auto& p : paras)
    votes.emplace_back(p->font_pt, static_cast<double>(text::length(p->text)));
  return detail::dominant_size(votes);
}

}  // namespace

void _unify_flow_fonts(ExportContext& ctx, std::vector<LayoutPage>& pages) {
  if (switch_set("ORVANTA_NOFONTUNIFY")) return;
  const bool no_bands = switch_set("ORVANTA_NOBANDS");
  std::vector<ParagraphPtr> work;
  // A picture's caption is set in its own type, as a head is: the small
  // print under a figure, brought up to the body, reads as running text.
  std::set<const Paragraph*> captions;
  for (auto& page : pages) {
    if (no_bands && !(page.flow || page.width_px <= 0)) continue;
    _flow_prepare_fonts(ctx, page);
    const auto paras = detail::text_paragraphs(page);
    work.insert(work.end(), paras.begin(), paras.end());
    for (const auto& c : _picture_captions(page))
      for (const auto& l : c.lines) captions.insert(l.get());
  }
  auto own_type = [&](const Paragraph& p) { return p.is_heading || captions.count(&p) > 0; };
  if (static_cast<int>(work.size()) < detail::UNIFY_MIN_PARAS) return;

  const double dominant = weighted_dominant(work);
  const double lo = dominant * detail::UNIFY_FLOW_DOWN;
  const double hi = dominant + detail::UNIFY_FONT_SPAN;
  // `in_band`: set to the body's size; `kept`: left as they are.
  std::set<const Paragraph*> in_band, kept;
  for (const auto& p : work) {
    if (p->font_pt < lo || p->font_pt > hi) continue;
    // Lines set in a type of their own (a letterhead in small type, an
    // opening list set larger) are no lines of the body, though within its
    // reach: they keep their size.
    if (ctx.own_size.count(p)) {
      kept.insert(p.get());
      continue;
    }
    // A head of another size than the body keeps its size, in a group of
    // its own kind below; only heads read at the body's size join it.
    const bool head_size = own_type(*p) && std::fabs(p->font_pt - dominant) >= 0.5;
    if (!head_size) {
      set_size(*p, dominant);
      in_band.insert(p.get());
    }
  }

  std::vector<ParagraphPtr> rest;
  for (const auto& p : work) {
    if (!in_band.count(p.get()) && !kept.count(p.get())) rest.push_back(p);
  }
  std::stable_sort(rest.begin(), rest.end(), [](const ParagraphPtr& a, const ParagraphPtr& b) {
    return a->font_pt < b->font_pt;
  });

  // A head is as large as its own letters: it takes its group's size (heads
  // of one rank read a point or so apart) only where that differs from its
  // own by two points at most; a title grouped with a short line of smaller
  // type keeps its own.
  auto close_group = [&](const std::vector<ParagraphPtr>& group) {
    const double size = weighted_dominant(group);
    for (const auto& p : group)
      if (!own_type(*p) || std::fabs(p->font_pt - size) <= HEAD_GROUP_TOL_PT) set_size(*p, size);
  };
  std::vector<ParagraphPtr> group;
  for (const auto& p : rest) {
    if (!group.empty() && p->font_pt - group.front()->font_pt > detail::UNIFY_FONT_SPAN) {
      close_group(group);
      group.clear();
    }
    group.push_back(p);
  }
  if (!group.empty()) close_group(group);
}

}  // namespace orvanta::pagemind
