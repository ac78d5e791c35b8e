// Where the handles of the selected frame stand, which handle is under the
// pointer, and which line a click opens.
#include <cmath>

#include "canvas/edit_canvas.hpp"
#include "canvas/turn.hpp"

namespace orvanta::retoucher::detail {

HandleMap EditCanvas::_handles(int i) const {
  // While the in-place field is open the handles stand around it, unturned.
  const QRectF r = _field_rect ? *_field_rect : frame_rect(i);
  const double a = _field_rect ? 0.0 : frame_geom(i).rot;
  const QPointF c = r.center();
  HandleMap hs{{
      {Handle::mv, QPointF(r.left() - 13, r.top() - 13)},
      {Handle::e, QPointF(r.right() + 11, c.y())},
      {Handle::s, QPointF(c.x(), r.bottom() + 11)},
      {Handle::se, QPointF(r.right() + 11, r.bottom() + 11)},
      {Handle::rot, QPointF(c.x(), r.top() - 28)},
  }};
  if (std::abs(a) > 0.01)
    for (auto& [name, pt] : hs) pt = turned(pt, c, a);
  return hs;
}

std::optional<Handle> EditCanvas::_handle_at(const QPointF& pos) const {
  if (!_sel || _mode != CanvasMode::normal || !has_line(*_sel)) return std::nullopt;
  constexpr double pick = (HANDLE_R + 3) * (HANDLE_R + 3);
  for (const auto& [name, pt] : _handles(*_sel)) {
    const double dx = pt.x() - pos.x(), dy = pt.y() - pos.y();
    if (dx * dx + dy * dy <= pick) return name;  // earlier handles win ties
  }
  return std::nullopt;
}

bool EditCanvas::_contains_rot(const QRectF& r, double rot, const QPointF& pos) {
  if (std::abs(rot) < 0.01) return r.contains(pos);
  return r.contains(turned(pos, r.center(), -rot));
}

std::optional<int> EditCanvas::_hit(const QPointF& pos) const {
  struct Best {
    int i;
    double area;
  };
  std::optional<Best> top, plain;
  const int n = static_cast<int>(boxes().size());
  for (int i = 0; i < n; ++i) {
    const LineBox& b = _box(i);
    // The box of a new block that no edit uses and that holds no text is never hit.
    if (b.nb && !edits().contains(i) && b.text.empty()) continue;
    const bool away = _frame_away(i);
    auto [r, a] = hit_rect(i);
    r.adjust(-2, -2, 2, 2);
    if (!_contains_rot(r, a, pos)) continue;
    const double area = r.width() * r.height();
    // A block dragged off its line, or a new block, lies on top of the page.
    auto& best = away ? top : plain;
    if (!best || area < best->area) best = Best{i, area};
  }
  if (top) return top->i;
  if (plain) return plain->i;
  return std::nullopt;
}

}  // namespace orvanta::retoucher::detail
