#include "tesseract/told_dpi.hpp"

#include <algorithm>
#include <cmath>

namespace orvanta::pagemind {

int _told_dpi(int dpi, double char_h) {
  if (dpi <= 0 || char_h <= 0) return dpi;
  const double shown = char_h * TYPE_DPI_PER_CHAR_PX;
  if (shown >= COARSE_PAGE_SHARE * dpi) return dpi;
  return std::max(TOLD_DPI_MIN, static_cast<int>(std::lround(shown)));
}

}  // namespace orvanta::pagemind
