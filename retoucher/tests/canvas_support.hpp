// Helpers for the canvas tests: a plain page image, boxes and edits made the
// way the window makes them, mouse events with fractional positions, and a
// probe into the canvas state the signals do not show.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "canvas/edit_canvas.hpp"

namespace orvanta::retoucher::detail {

struct EditCanvasProbe {
  static std::optional<int> hover(const EditCanvas& c) { return c._hover; }
  static const std::optional<FrameDrag>& drag(const EditCanvas& c) { return c._fdrag; }
  static bool band_started(const EditCanvas& c) { return c._drag_from.has_value(); }
  static void set_hover(EditCanvas& c, std::optional<int> i) { c._hover = i; }
};

}  // namespace orvanta::retoucher::detail

namespace canvas_test {

using orvanta::retoucher::BlockFrame;
using orvanta::retoucher::LineBox;
using orvanta::retoucher::EditMap;
using orvanta::retoucher::LaidBlock;
using orvanta::retoucher::LaidBlocks;
using orvanta::retoucher::LineEdit;
using orvanta::retoucher::detail::EditCanvas;
using Probe = orvanta::retoucher::detail::EditCanvasProbe;

inline cv::Mat paper(int w, int h, cv::Scalar rgb = cv::Scalar(250, 248, 240)) {
  return cv::Mat(h, w, CV_8UC3, rgb);
}

inline LineBox box(double x, double y, double w, double h, std::string text = "строка") {
  LineBox b;
  b.x = x;
  b.y = y;
  b.w = w;
  b.h = h;
  b.text = std::move(text);
  b.align = "left";
  return b;
}

// An edit of the box as the window first makes it: the box's text and a copy of the box.
inline LineEdit edit_of(const LineBox& b) {
  LineEdit e;
  e.text = b.text;
  e.bold = b.b;
  e.align = b.align.empty() ? "left" : b.align;
  e._box = b;
  return e;
}

inline BlockFrame frame(double x, double y, double w, double h, double rot = 0.0) {
  BlockFrame f;
  f.x = x;
  f.y = y;
  f.w = w;
  f.h = h;
  f.rot = rot;
  return f;
}

// Mouse input with fractional positions (QTest's helpers take whole points).
inline void mouse(EditCanvas& c, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const Qt::MouseButtons held =
      type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
  QMouseEvent ev(type, pos, c.mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                 held, mods);
  QApplication::sendEvent(&c, &ev);
}
inline void press(EditCanvas& c, QPointF p, Qt::MouseButton b = Qt::LeftButton) {
  mouse(c, QEvent::MouseButtonPress, p, b);
}
inline void move(EditCanvas& c, QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  mouse(c, QEvent::MouseMove, p, Qt::LeftButton, mods);
}
inline void release(EditCanvas& c, QPointF p, Qt::MouseButton b = Qt::LeftButton) {
  mouse(c, QEvent::MouseButtonRelease, p, b);
}

}  // namespace canvas_test
