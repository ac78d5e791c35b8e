// Line masks of the bordered-grid finder: straight axis-parallel runs with
// short breaks closed, and bent lines followed through a widened soft mask.
#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "grids/grids.hpp"
#include "grids/line_morph.hpp"
#include "grids/merge_close.hpp"
#include "grids/page_image.hpp"

namespace orvanta::pagemind {

namespace {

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
  const int k = std::max(15, L / 80), cl = std::max(31, L / 10);
  using detail::LineOp;
  return detail::line_morph(bw, horiz, {{LineOp::erode, k}, {LineOp::close, cl}, {LineOp::dilate, k}});
}

double _cover(const cv::Mat& bw, const cv::Rect& r, bool horiz) {
  const int n = horiz ? r.width : r.height;
  const cv::Rect wide = horiz ? cv::Rect(r.x, r.y - 1, r.width, r.height + 2) : cv::Rect(r.x - 1, r.y, r.width + 2, r.height);
  const cv::Rect band = wide & cv::Rect(0, 0, bw.cols, bw.rows);
  if (n <= 0 || band.empty()) return 0.0;
  cv::Mat hits;
  cv::reduce(bw(band), hits, horiz ? 0 : 1, cv::REDUCE_MAX);
  return double(cv::countNonZero(hits)) / n;
}

std::vector<cv::Rect> _drawn_parts(const cv::Mat& bw, const cv::Rect& r, bool horiz, int min_gap) {
  const cv::Rect wide = horiz ? cv::Rect(r.x, r.y - 1, r.width, r.height + 2) : cv::Rect(r.x - 1, r.y, r.width + 2, r.height);
  const cv::Rect band = wide & cv::Rect(0, 0, bw.cols, bw.rows);
  std::vector<cv::Rect> out;
  if (band.empty()) return out;
  cv::Mat hits;
  cv::reduce(bw(band), hits, horiz ? 0 : 1, cv::REDUCE_MAX);
  const int n = static_cast<int>(hits.total()), origin = horiz ? band.x : band.y;
  auto drawn = [&](int i) { return hits.at<uchar>(horiz ? 0 : i, horiz ? i : 0) != 0; };
  // The runs of ink (breaks of a pixel or two bridged); specks of a scan's
  // noise in the white between two rules are runs too short to count.
  const int speck = std::max(4, min_gap / 4);
  std::vector<std::pair<int, int>> runs;  // first, one past the last
  for (int i = 0; i < n;) {
    if (!drawn(i)) {
      ++i;
      continue;
    }
    int e = i + 1;
    while (e < n && (drawn(e) || (e + 1 < n && drawn(e + 1)) || (e + 2 < n && drawn(e + 2)))) ++e;
    if (e - i >= speck) runs.emplace_back(i, e);
    i = e;
  }
  for (size_t k = 0; k < runs.size();) {
    const int a = runs[k].first;
    int e = runs[k].second;
    while (++k < runs.size() && runs[k].first - e < min_gap) e = runs[k].second;
    out.push_back(horiz ? cv::Rect(origin + a, r.y, e - a, r.height) : cv::Rect(r.x, origin + a, r.width, e - a));
  }
  return out;
}

std::vector<LineSeg> _wavy_axis(const cv::Mat& bw, bool horiz) {
  std::vector<LineSeg> got;
  if (bw.empty()) return got;
  const int H = bw.rows, W = bw.cols;
  const int L = horiz ? W : H;
  const cv::Mat op = across(horiz, 6);
  const cv::Mat tol = across(horiz, 5);
  const int k = std::max(15, L / 80), cl = std::max(31, L / 10);
  const cv::Mat band = across(horiz, 9);

  // Ink that is thin across the line: rules up to 5 px thick.
  cv::Mat opened, thin;
  cv::morphologyEx(bw, opened, cv::MORPH_OPEN, op);
  cv::bitwise_not(opened, opened);
  cv::bitwise_and(bw, opened, thin);

  cv::Mat soft;
  cv::dilate(thin, soft, tol);
  using detail::LineOp;
  soft = detail::line_morph(soft, horiz, {{LineOp::erode, k}, {LineOp::close, cl}, {LineOp::dilate, k}});
  cv::morphologyEx(soft, soft, cv::MORPH_CLOSE, band);

  for (const cv::Rect& r : detail::outer_rects(soft)) {
    const int ln = horiz ? r.width : r.height;
    const int th = horiz ? r.height : r.width;
    if (ln < 0.3 * L || th > 34) continue;
    // The soft mask bridges gaps; the rule itself must be there in the ink.
    if (_cover(bw, r, horiz) < RULE_MIN_COVER) continue;
    if (horiz) got.push_back({r.y + r.height / 2, r.x, r.x + r.width});
    else got.push_back({r.x + r.width / 2, r.y, r.y + r.height});
  }
  return got;
}

}  // namespace bordered_grid
}  // namespace orvanta::pagemind
