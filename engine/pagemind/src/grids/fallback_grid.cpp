// Strongly ruled tables that the table-structure detector did not deliver:
// long thin strokes only opened, never closed, joined into networks.
#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "grids/grids.hpp"
#include "grids/merge_close.hpp"
#include "grids/page_image.hpp"
#include "orvanta/layout/helpers.hpp"

namespace orvanta::pagemind {

namespace {

// Needs at least two values, since v[1] is read unchecked; the caller tests the edge counts first.
int min_gap(const std::vector<int>& v) {
  int g = v[1] - v[0];
  for (size_t i = 1; i + 1 < v.size(); ++i) g = std::min(g, v[i + 1] - v[i]);
  return g;
}

}  // namespace

std::vector<RuledGrid> _detect_grid_fallback(const cv::Mat& page_color,
                                             const std::vector<BoxF>& claimed_boxes) {
  return _detect_grid_fallback(page_raster(page_color), claimed_boxes);
}

std::vector<RuledGrid> _detect_grid_fallback(const PageRaster& page, const std::vector<BoxF>& claimed_boxes) {
  std::vector<RuledGrid> out;
  const cv::Mat& gray = page.grey;
  if (gray.empty()) return out;
  const int H = gray.rows, W = gray.cols;
  const cv::Mat& bw = page.ink;
  // The stroke length grows with the page: 50 px at a height of 3000, but never under 15, which
  // holds for heights below 960.
  const cv::Mat vk = detail::rect_kernel(1, std::max(15, H / 60));
  const cv::Mat hk = detail::rect_kernel(std::max(15, W / 60), 1);
  cv::Mat vmask, hmask;
  cv::erode(bw, vmask, vk);
  cv::dilate(vmask, vmask, vk);
  cv::erode(bw, hmask, hk);
  cv::dilate(hmask, hmask, hk);

  std::vector<LineSeg> vsegs, hsegs;
  for (const cv::Rect& r : detail::outer_rects(vmask))
    if (r.height >= std::max(25, H / 40) && r.width <= 8) vsegs.push_back({r.x + r.width / 2, r.y, r.y + r.height});
  for (const cv::Rect& r : detail::outer_rects(hmask))
    if (r.width >= std::max(40, W / 25) && r.height <= 8) hsegs.push_back({r.y + r.height / 2, r.x, r.x + r.width});
  // Merging can only lower these counts, so with fewer than three strokes either way no network
  // could pass the edge test below.
  if (vsegs.size() < 3 || hsegs.size() < 3) return out;

  std::vector<BoxI> used;
  const int min_h = std::max(40, static_cast<int>(0.03 * H));
  for (const cv::Rect& net : detail::line_networks(hmask, vmask, 5)) {
    const int x = net.x, y = net.y, w = net.width, h = net.height;
    if (w < 0.25 * W || h < min_h) continue;
    const BoxI box{x, y, x + w, y + h};
    const double cx = x + w / 2.0, cy = y + h / 2.0;
    // Only accepted networks enter `used`, so a rejected one does not block a later network
    // centred inside it.
    if (_point_in_boxes(cx, cy, claimed_boxes) || _point_in_boxes(cx, cy, used)) continue;
    std::vector<int> xs, ys;
    // The strokes come from the whole page, so each must also overlap this network: at h = 1000,
    // by 600 px. Pieces of a broken rule are tested singly, so two of 500 px both fail.
    for (const LineSeg& s : vsegs)
      if (s[0] >= x - 8 && s[0] <= x + w + 8 && std::min(y + h, s[2]) - std::max(y, s[1]) >= 0.6 * h)
        xs.push_back(s[0]);
    for (const LineSeg& s : hsegs)
      if (s[0] >= y - 8 && s[0] <= y + h + 8 && std::min(x + w, s[2]) - std::max(x, s[1]) >= 0.5 * w)
        ys.push_back(s[0]);
    // _merge_close compares a value only with the last edge, so it needs ascending input.
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    const std::vector<int> cols = _merge_close(xs, 8);
    const std::vector<int> rows = _merge_close(ys, 8);
    // Must come before min_gap, which relies on two edges being there.
    if (cols.size() < 3 || rows.size() < 3 || cols.size() > 60 || rows.size() > 120) continue;
    // Merged edges already lie at least 9 px apart, so this drops column gaps of 9 to 11 and row
    // gaps of 9.
    if (min_gap(cols) < 12 || min_gap(rows) < 10) continue;
    RuledGrid g;
    g.edges.row_edges = rows;
    g.edges.col_edges = cols;
    g.box = box;
    used.push_back(box);
    out.push_back(std::move(g));
  }
  return out;
}

}  // namespace orvanta::pagemind
