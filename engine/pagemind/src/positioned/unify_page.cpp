/*
 * Moves a page's lines onto shared sizes in two rounds. Every line is first fitted on its own, and
 * these fits vote for the body size before any size is written. The body size is then offered to
 * the lines near or below it, and whatever has not been unified is sorted, split into groups of
 * similar fits and offered each group's own winner. A line that refuses an offer keeps its size.
 */
#include "positioned/unify_page.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "lines/elem_box.hpp"
#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/env.hpp"
#include "orvanta/layout/helpers.hpp"
#include "positioned/frame_geometry.hpp"
#include "positioned/line_size.hpp"
#include "positioned/room.hpp"
#include "positioned/size_common.hpp"

namespace orvanta::pagemind {

namespace {

// One line's limits, measured once and reused by both rounds; heights are in points, widths in
// pixels.
struct LineGeom {
  double avail_h_pt = 0;
  int box_w = 0;
  int frame_w = 0;
  int wide = 0;
  double cap_h = 0;
};

using Pair = std::pair<size_t, ParagraphPtr>;

}  // namespace

std::optional<double> _unify_page_fonts(LayoutPage& page, int dpi,
                                        const std::vector<std::optional<int>>& room) {
  if (switch_set("ORVANTA_NOFONTUNIFY")) return std::nullopt;
  const auto pairs = detail::indexed_text_paragraphs(page);
  if (static_cast<int>(pairs.size()) < detail::UNIFY_MIN_PARAS) return std::nullopt;
  if (room.size() < page.elements.size())
    throw std::out_of_range("_unify_page_fonts: room is shorter than the element list");

  const auto room_x = _horizontal_room(page.elements, page.width_px);
  // The smaller factor also counts a line that starts closer below, giving a stricter cap than
  // `room`.
  const auto room_cap = _vertical_room(page.elements, 0.25);

  std::map<size_t, double> fits;
  std::map<size_t, LineGeom> geom;
  for (const auto& [i, line] : pairs) {
    const BoxI b = _elem_box(*line);
    const int box_w = b[2] - b[0];
    int free_h = b[3] - b[1];
    // Stops 3 px short of a following line that starts within this box: a 40 px box with 30 px of
    // room keeps 27.
    if (room[i] && *room[i] < free_h) free_h = std::max(*room[i] - 3, 1);
    LineGeom g;
    g.avail_h_pt = std::max(free_h * 72.0 / dpi, static_cast<double>(MIN_FONT_PT));
    g.box_w = box_w;
    g.frame_w = _frame_geometry(*line, b[0], b[2], page.width_px, dpi).second;
    g.wide = std::max(box_w, std::min(g.frame_w, box_w + room_x[i]));
    // 30 px of room at 150 dpi is 14.4 pt and caps the size at 18; with nothing below, the cap is
    // out of reach.
    g.cap_h = room_cap[i] ? *room_cap[i] * 72.0 / dpi * detail::UNIFY_PITCH_K : 1e9;
    geom[i] = g;
    fits[i] = _positioned_line_pt(*line, std::min(line->font_pt, g.avail_h_pt), g.avail_h_pt, box_w,
                                  g.frame_w, dpi);
  }

  auto apply = [&](double target, const std::vector<Pair>& idx) {
    for (const auto& [i, line] : idx) {
      const LineGeom& g = geom.at(i);
      if (target > g.cap_h) continue;
      const double cand = _positioned_line_pt(*line, target, g.avail_h_pt, g.wide,
                                              std::max(g.frame_w, g.wide), dpi);
      // For a target of 12 a fit of 9.5 is accepted and one of 8.5 refused, so a line is not
      // shrunk far to join.
      if (cand < target - detail::UNIFY_FONT_SPAN) continue;
      line->font_pt = cand;
      line->fit_w_px = g.wide;
      line->font_unified = true;
    }
  };

  std::vector<std::pair<double, double>> votes;
  for (const auto& [i, line] : pairs) votes.emplace_back(fits.at(i), 1.0);
  const double body = detail::dominant_size(votes);

  std::vector<Pair> body_group;
  for (const auto& pr : pairs) {
    // There is no lower bound: small lines are offered the body size too, and the cap and the fit
    // decide.
    if (fits.at(pr.first) <= body + detail::UNIFY_FONT_SPAN) body_group.push_back(pr);
  }
  apply(body, body_group);

  std::vector<Pair> rest;
  for (const auto& pr : pairs) {
    if (!pr.second->font_unified) rest.push_back(pr);
  }
  // Grouping relies on this order, because a group's first member must be its smallest.
  std::stable_sort(rest.begin(), rest.end(), [&](const Pair& a, const Pair& b) {
    return fits.at(a.first) < fits.at(b.first);
  });

  auto close_group = [&](const std::vector<Pair>& group) {
    std::vector<std::pair<double, double>> group_votes;
    for (const auto& pr : group) group_votes.emplace_back(fits.at(pr.first), 1.0);
    apply(detail::dominant_size(group_votes), group);
  };
  std::vector<Pair> group;
  for (const auto& pr : rest) {
    // The spread is taken from the group's smallest fit, not its latest: 14, 16 and 17 stay
    // together, while 18 opens a new group.
    if (!group.empty() &&
        fits.at(pr.first) - fits.at(group.front().first) > detail::UNIFY_FONT_SPAN) {
      close_group(group);
      group.clear();
    }
    group.push_back(pr);
  }
  // The loop closes a group only when the next one opens, so the last is still pending here.
  if (!group.empty()) close_group(group);
  return body;
}

}  // namespace orvanta::pagemind
