/*
 * Converts the page to grey once and derives both the ink mask and the dark surround from that
 * same grey.
 */
#include "grids/page_raster.hpp"

#include "grids/grids.hpp"
#include "grids/page_image.hpp"

namespace orvanta::pagemind {

PageRaster page_raster(const cv::Mat& page_color) {
  PageRaster r;
  r.grey = detail::to_gray8(page_color);
  if (r.grey.empty()) return r;
  r.ink = detail::ink_of(r.grey);
  r.surround = bordered_grid::_dark_surround(r.grey);
  return r;
}

}  // namespace orvanta::pagemind
