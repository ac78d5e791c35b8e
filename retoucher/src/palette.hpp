// The editor's fixed colours and the page margin of the canvas.
#pragma once

#include <QColor>

#include "theme.hpp"

namespace orvanta::retoucher::detail {

// Widget pixels between the canvas edge and the page image, on all four sides.
inline constexpr int MARGIN = 18;

inline const QColor BG{236, 237, 240};
inline const QColor HOVER_FILL{37, 99, 235, 22};
inline const QColor EDIT_AMBER{217, 119, 6};

// The selection colour, made from the theme's accent on first use: a namespace-
// scope copy could be built before the theme's string in another file.
inline const QColor& SEL_BLUE() {
  static const QColor c(orvanta::theme::ACCENT);
  return c;
}

}  // namespace orvanta::retoucher::detail
