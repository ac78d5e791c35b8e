// Line masks of the bordered-grid finder: straight axis-parallel runs with
// short breaks closed, and bent lines followed through a widened soft mask.
#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "grids/grids.hpp"
#include "grids/merge_close.hpp"
#include "grids/page_image.hpp"

namespace orvanta::pagemind {

namespace {

// Element `len` long along the line and 1 across it.
cv::Mat along(bool horiz, int len) {
  return horiz ? detail::rect_kernel(len, 1) : detail::rect_kernel(1, len);
}
cv::Mat across(bool horiz, int len) {
  return horiz ? detail::rect_kernel(1, len) : detail::rect_kernel(len, 1);
}

}  // namespace

namespace bordered_grid {

std::vector<int> _clust(std::vector<int> vals, int tol) {
  std::sort(vals.begin(), vals.end());
  return _merge_close(vals, tol);
}

cv::Mat _mask(const cv::Mat& bw, bool horiz) {
  const int L = horiz ? bw.cols : bw.rows;
  const cv::Mat k = along(horiz, std::max(15, L / 80));
  const cv::Mat cl = along(horiz, std::max(31, L / 10));
  cv::Mat m;
  cv::erode(bw, m, k);
  cv::morphologyEx(m, m, cv::MORPH_CLOSE, cl);
  cv::dilate(m, m, k);
  return m;
}

std::vector<LineSeg> _wavy_axis(const cv::Mat& bw, bool horiz) {
  std::vector<LineSeg> got;
  if (bw.empty()) return got;
  const int H = bw.rows, W = bw.cols;
  const int L = horiz ? W : H;
  const cv::Mat op = across(horiz, 6);
  const cv::Mat tol = across(horiz, 5);
  const cv::Mat k = along(horiz, std::max(15, L / 80));
  const cv::Mat cl = along(horiz, std::max(31, L / 10));
  const cv::Mat band = across(horiz, 9);

  // Ink that is thin across the line: rules up to 5 px thick.
  cv::Mat opened, thin;
  cv::morphologyEx(bw, opened, cv::MORPH_OPEN, op);
  cv::bitwise_not(opened, opened);
  cv::bitwise_and(bw, opened, thin);

  cv::Mat soft;
  cv::dilate(thin, soft, tol);
  cv::erode(soft, soft, k);
  cv::morphologyEx(soft, soft, cv::MORPH_CLOSE, cl);
  cv::dilate(soft, soft, k);
  cv::morphologyEx(soft, soft, cv::MORPH_CLOSE, band);

  for (const cv::Rect& r : detail::outer_rects(soft)) {
    const int ln = horiz ? r.width : r.height;
    const int th = horiz ? r.height : r.width;
    if (ln < 0.3 * L || th > 34) continue;
    cv::Mat strip;
    int along_n = 0;
    cv::Mat hits;
    if (horiz) {
      const int r0 = std::max(0, r.y - 1), r1 = std::min(H - 1, r.y + r.height);
      strip = bw(cv::Range(r0, r1 + 1), cv::Range(r.x, r.x + r.width));
      cv::reduce(strip, hits, 0, cv::REDUCE_MAX);
      along_n = r.width;
    } else {
      const int c0 = std::max(0, r.x - 1), c1 = std::min(W - 1, r.x + r.width);
      strip = bw(cv::Range(r.y, r.y + r.height), cv::Range(c0, c1 + 1));
      cv::reduce(strip, hits, 1, cv::REDUCE_MAX);
      along_n = r.height;
    }
    const double cover = along_n > 0 ? double(cv::countNonZero(hits)) / along_n : 0.0;
    if (cover < 0.75) continue;
    if (horiz) got.push_back({r.y + r.height / 2, r.x, r.x + r.width});
    else got.push_back({r.x + r.width / 2, r.y, r.y + r.height});
  }
  return got;
}

}  // namespace bordered_grid
}  // namespace orvanta::pagemind
