// Turning a point about a centre, in the screen's sense (y down, positive
// angles clockwise), as the frames are painted and picked.
#pragma once

#include <QPointF>

#include <cmath>
#include <numbers>

namespace orvanta::retoucher::detail {

inline QPointF turned(const QPointF& p, const QPointF& c, double deg) {
  const double t = deg * std::numbers::pi / 180.0;
  const double dx = p.x() - c.x(), dy = p.y() - c.y();
  return {c.x() + dx * std::cos(t) - dy * std::sin(t), c.y() + dx * std::sin(t) + dy * std::cos(t)};
}

}  // namespace orvanta::retoucher::detail
