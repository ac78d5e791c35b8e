// Mouse input: clicks, hover, the rubber band, Ctrl+wheel and dragging the
// handles of the selected frame. Everything leaves the canvas as a signal; the
// receivers run synchronously, so after each emit the line may be gone and the
// index is checked again before any geometry is read.
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas/edit_canvas.hpp"

namespace orvanta::retoucher::detail {

void EditCanvas::mousePressEvent(QMouseEvent* ev) {
  if (ev->button() != Qt::LeftButton) return;
  if (!_pix) return;
  const QPointF pos = ev->position();
  const auto [fx, fy] = _frac_at(pos);
  switch (_mode) {
    case CanvasMode::area:
      _drag_from = std::pair{fx, fy};
      _area.reset();
      update();
      return;
    case CanvasMode::view:
      return;
    default:
      break;
  }
  if (const auto h = _handle_at(pos)) {
    const int i = *_sel;
    _fdrag = FrameDrag{i, *h, pos, frame_geom(i)};
    emit frame_started(i);
    // The receiver commits an open field, which may change the line's edit or
    // drop a new empty block with its box: start from what holds now, or not at all.
    if (!_fdrag) return;
    if (!_sel || !has_line(*_sel) || !has_line(_fdrag->i)) {
      _fdrag.reset();
      return;
    }
    _fdrag->geom = frame_geom(_fdrag->i);
    return;
  }
  if (_mode == CanvasMode::pick) {
    emit color_picked(fx, fy);
    return;
  }
  if (_mode == CanvasMode::add) {
    emit add_requested(fx, fy);
    return;
  }
  if (const auto i = _hit(pos))
    emit box_clicked(*i, pos);
  else
    emit empty_clicked(fx, fy);
}

void EditCanvas::mouseMoveEvent(QMouseEvent* ev) {
  if (!_pix) return;
  if (_fdrag) {
    _drag_frame(ev);
    return;
  }
  const QPointF pos = ev->position();
  if (_mode == CanvasMode::area) {
    if (_drag_from) {
      _area = _rect_to(_frac_at(pos));
      update();
    }
    return;
  }
  if (_mode != CanvasMode::normal) return;
  if (_handle_at(pos)) {
    setCursor(Qt::SizeAllCursor);
    return;
  }
  const std::optional<int> i = _hit(pos);
  if (i != _hover) {
    _hover = i;
    setCursor(i ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
}

void EditCanvas::mouseReleaseEvent(QMouseEvent* ev) {
  if (_fdrag) {
    const int i = _fdrag->i;
    _fdrag.reset();
    if (has_line(i)) emit frame_done(i);
    return;
  }
  if (_mode != CanvasMode::area || !_drag_from) return;
  _area = _rect_to(_frac_at(ev->position()));
  _drag_from.reset();
  if ((*_area)[2] < 0.02 || (*_area)[3] < 0.005) _area.reset();
  update();
  if (_area) {
    const auto [x, y, w, h] = *_area;
    emit area_selected(x, y, w, h);
  }
}

void EditCanvas::mouseDoubleClickEvent(QMouseEvent* ev) {
  if (_handle_at(ev->position()) == Handle::rot) {
    // Levels the frame: one start, one frame with the turn at 0, one end.
    const int i = *_sel;
    emit frame_started(i);
    if (!has_line(i)) return;
    const FrameGeom g = frame_geom(i);
    const LineEdit* e = edit_of(i);
    BlockFrame frame = e && e->frame ? *e->frame : BlockFrame{};
    frame.x = g.x;
    frame.y = g.y;
    frame.w = g.w;
    frame.h = g.h;
    frame.rot = 0.0;
    emit frame_set(i, frame);
    if (has_line(i)) emit frame_done(i);
    return;
  }
  QWidget::mouseDoubleClickEvent(ev);  // a second press
}

void EditCanvas::wheelEvent(QWheelEvent* ev) {
  if (ev->modifiers() & Qt::ControlModifier) {
    emit zoom_wheel(ev->angleDelta().y());
    ev->accept();
    return;
  }
  ev->ignore();  // the scroll area scrolls the page
}

void EditCanvas::leaveEvent(QEvent* ev) {
  if (_hover) {
    _hover.reset();
    update();
  }
  QWidget::leaveEvent(ev);
}

void EditCanvas::_drag_frame(QMouseEvent* ev) {
  if (!has_line(_fdrag->i)) {  // the line went away during the drag
    _fdrag.reset();
    return;
  }
  const QPointF pos = ev->position();
  // A press that has not moved yet changes nothing: a frame sent for it would
  // turn a line into a block the user never dragged.
  if (!_fdrag->moved && pos == _fdrag->from) return;
  _fdrag->moved = true;
  const FrameDrag d = *_fdrag;
  const double s = std::max(_scale, 0.000001);
  const double dx = (pos.x() - d.from.x()) / s;
  const double dy = (pos.y() - d.from.y()) / s;
  const LineEdit* e = edit_of(d.i);
  BlockFrame frame = e && e->frame ? *e->frame : BlockFrame{};
  if (!frame.hUser) frame.hUser = false;
  const FrameGeom& g = d.geom;
  double x = g.x, y = g.y, w = g.w, h = g.h, rot = g.rot;
  // Upper limit first, then the lower one, so the lower wins where they cross.
  const auto limit = [](double v, double hi, double lo) { return std::max(std::min(v, hi), lo); };
  switch (d.mode) {
    case Handle::rot: {
      const double step = (ev->modifiers() & Qt::ShiftModifier) ? 5.0 : 0.5;
      // Only horizontal travel counts, in widget pixels: the zoom does not change the tilt rate.
      const double a = g.rot + (pos.x() - d.from.x()) * (90.0 / ROT_ARM);
      rot = limit(std::nearbyint(a / step) * step, ROT_MAX, -ROT_MAX);
      break;
    }
    case Handle::mv:
      x = limit(g.x + dx / _img_w, 0.99, 0.0);
      y = limit(g.y + dy / _img_h, 0.996, 0.0);
      break;
    default: {
      // Travel along the frame's own axes.
      const double t = g.rot * std::numbers::pi / 180.0;
      const double u = dx * std::cos(t) + dy * std::sin(t);
      const double v = -dx * std::sin(t) + dy * std::cos(t);
      if (d.mode == Handle::e || d.mode == Handle::se) w = limit(g.w + u / _img_w, 1.0 - g.x, 0.02);
      if (d.mode == Handle::s || d.mode == Handle::se) {
        h = limit(g.h + v / _img_h, 1.0 - g.y, 0.004);
        frame.hUser = true;
      }
      break;
    }
  }
  frame.x = x;
  frame.y = y;
  frame.w = w;
  frame.h = h;
  frame.rot = rot;
  emit frame_set(d.i, frame);
}

}  // namespace orvanta::retoucher::detail
