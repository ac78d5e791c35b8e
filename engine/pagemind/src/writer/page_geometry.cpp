// Which sheet a page is printed on, and the resolution of a positioned page.
#include <cmath>

#include "writer/writer.hpp"

namespace orvanta::pagemind {

bool _page_is_landscape(const LayoutPage& page) {
  const int w = page.width_px, h = page.height_px;
  return w > 0 && h > 0 && static_cast<double>(w) / h >= 1.05;
}

int _word_fit_dpi(const LayoutPage& page) {
  const int d = page.dpi > 0 ? page.dpi : PDF_RENDER_DPI;
  const double w = static_cast<double>(page.width_px) / d;
  const double h = static_cast<double>(page.height_px) / d;
  const double scale = std::max(w / detail::WORD_MAX_PAGE_IN, h / detail::WORD_MAX_PAGE_IN);
  if (scale <= 1.0) return d;
  return static_cast<int>(std::ceil(d * scale));
}

}  // namespace orvanta::pagemind
