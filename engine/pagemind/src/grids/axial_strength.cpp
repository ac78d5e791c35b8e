// Long, thin, exactly axis-parallel lines of a page. A slanted rule breaks up
// in the one-pixel-thick masks, so a straight scan of a ruled table counts
// higher than the same table turned by a small angle.
#include <algorithm>

#include "grids/grids.hpp"
#include "grids/merge_close.hpp"
#include "grids/page_image.hpp"

namespace orvanta::pagemind {

using bordered_grid::_clust;
using bordered_grid::_mask;
using bordered_grid::_wavy_axis;

namespace {

int _count(const cv::Mat& bw, bool horiz) {
  const int H = bw.rows, W = bw.cols;
  const double minlen = horiz ? 0.4 * W : 0.05 * H;
  std::vector<int> cens;
  for (const cv::Rect& r : detail::outer_rects(_mask(bw, horiz))) {
    if (horiz && r.width >= minlen && r.height <= 14) cens.push_back(r.y + r.height / 2);
    if (!horiz && r.height >= minlen && r.width <= 14) cens.push_back(r.x + r.width / 2);
  }
  std::sort(cens.begin(), cens.end());
  return static_cast<int>(_merge_close(cens, 12).size());
}

}  // namespace

std::pair<int, int> _axial_grid_strength(const cv::Mat& page_color) {
  return _axial_grid_strength(page_raster(page_color));
}

std::pair<int, int> _axial_grid_strength(const PageRaster& page) {
  if (page.ink.empty()) return {0, 0};
  const cv::Mat& bw = page.ink;
  const int n_h = _count(bw, true);
  const int n_v = _count(bw, false);
  return {n_h, n_v};
}

}  // namespace orvanta::pagemind
