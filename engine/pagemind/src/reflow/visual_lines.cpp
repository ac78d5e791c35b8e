/*
 * Groups text pieces into rows by how far their heights overlap, then cuts each row wherever too
 * wide a gap parts two neighbours. Pieces cut from one row come back as separate entries with the
 * same row_y, so a caller can still tell that they stood side by side. Empty input gives an empty
 * result.
 */
#include "reflow/visual_lines.hpp"

#include <algorithm>

#include "reflow/line_tests.hpp"

namespace orvanta::pagemind {

namespace {

struct OpenLine {
  int y0 = 0;
  int y1 = 0;
  std::vector<ParagraphPtr> members;
};

// Needs at least one member. y0 and y1 span this piece alone, while row_y comes from the whole row
// and may lie above y0.
FlowVisualLine piece_of(std::vector<ParagraphPtr> members, int row_y) {
  FlowVisualLine v;
  v.y0 = members.front()->top;
  v.y1 = members.front()->bottom;
  for (const auto& m : members) {
    v.y0 = std::min(v.y0, m->top);
    v.y1 = std::max(v.y1, m->bottom);
  }
  v.items = std::move(members);
  v.row_y = row_y;
  return v;
}

}  // namespace

std::vector<FlowVisualLine> _flow_visual_lines(const std::vector<ParagraphPtr>& paras, double tol) {
  std::vector<ParagraphPtr> order(paras);
  std::stable_sort(order.begin(), order.end(), [](const ParagraphPtr& a, const ParagraphPtr& b) {
    return a->top != b->top ? a->top < b->top : a->left < b->left;
  });

  // The first line, in order of creation, that the element overlaps enough
  // takes it; lines grow with their members and are never merged afterwards.
  std::vector<OpenLine> lines;
  for (const auto& p : order) {
    const int h = std::max(p->bottom - p->top, 1);
    bool taken = false;
    for (auto& line : lines) {
      const int overlap = std::min(line.y1, p->bottom) - std::max(line.y0, p->top);
      // The taller of the two sets the bar. With tol 0.5, a line at 100 to 120 and a piece at 108
      // to 130 overlap by 12 and need 11, so the piece joins; the line then spans 100 to 130, and
      // a next piece 20 high needs 15.
      if (overlap >= tol * std::max(line.y1 - line.y0, h)) {
        line.members.push_back(p);
        line.y0 = std::min(line.y0, p->top);
        line.y1 = std::max(line.y1, p->bottom);
        taken = true;
        break;
      }
    }
    if (!taken) lines.push_back({p->top, p->bottom, {p}});
  }

  std::vector<FlowVisualLine> out;
  for (auto& line : lines) {
    auto& ms = line.members;
    std::stable_sort(ms.begin(), ms.end(), [](const ParagraphPtr& a, const ParagraphPtr& b) {
      return a->left < b->left;
    });
    // The members are now sorted by left edge, so the first need not be the highest.
    int row_y = ms.front()->top;
    for (const auto& m : ms) row_y = std::min(row_y, m->top);

    std::vector<ParagraphPtr> piece{ms.front()};
    for (size_t k = 1; k < ms.size(); ++k) {
      const auto& e = ms[k];
      const auto& prev = piece.back();
      const int gap = e->left - prev->right;
      const int taller = std::max({e->bottom - e->top, prev->bottom - prev->top, 1});
      // Two labelled fields of a form's row stand where the page has them:
      // read as two lines, they were parted by more than their height.
      const double limit = _labelled_field(prev->text) && _labelled_field(e->text) ? taller
                                                                                  : detail::FLOW_GAP_K * taller;
      // Overlapping boxes give a negative gap and stay together. Text matching CONTINUES_LINE
      // stays however wide the gap.
      if (gap > limit && !detail::flow_pattern_matches(detail::CONTINUES_LINE, e->text, true)) {
        out.push_back(piece_of(std::move(piece), row_y));
        piece = {e};
      } else {
        piece.push_back(e);
      }
    }
    out.push_back(piece_of(std::move(piece), row_y));
  }

  // Left edges settle the order among pieces sharing a row_y.
  std::stable_sort(out.begin(), out.end(), [](const FlowVisualLine& a, const FlowVisualLine& b) {
    return a.row_y != b.row_y ? a.row_y < b.row_y : a.items.front()->left < b.items.front()->left;
  });
  return out;
}

}  // namespace orvanta::pagemind
