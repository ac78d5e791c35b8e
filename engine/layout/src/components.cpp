#include "orvanta/layout/components.hpp"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include <opencv2/imgproc.hpp>

namespace orvanta {

namespace {

// First and one past the last index of a one-row or one-column 8-bit array
// that holds a nonzero value; (0, 0) when none does.
std::pair<int, int> set_span(const cv::Mat& line) {
  const uchar* p = line.ptr<uchar>();
  const int n = static_cast<int>(line.total());
  int a = 0;
  while (a < n && !p[a]) ++a;
  if (a == n) return {0, 0};
  int b = n;
  while (!p[b - 1]) --b;
  return {a, b};
}

}  // namespace

std::vector<MaskComponent> mask_components(const cv::Mat& mask, int connectivity) {
  if (mask.type() != CV_8UC1) throw std::invalid_argument("mask_components: the mask must be 8-bit, one channel");
  std::vector<MaskComponent> out;
  if (mask.empty()) return out;
  cv::Mat rows_set;
  cv::reduce(mask, rows_set, 1, cv::REDUCE_MAX);
  rows_set = rows_set.reshape(1, 1);
  const uchar* row_set = rows_set.ptr<uchar>();
  for (int y = 0; y < mask.rows;) {
    if (!row_set[y]) {
      ++y;
      continue;
    }
    const int y1 = y;
    while (y < mask.rows && row_set[y]) ++y;
    cv::Mat cols_set;
    cv::reduce(mask.rowRange(y1, y), cols_set, 0, cv::REDUCE_MAX);
    const auto [x1, x2] = set_span(cols_set);
    // The library labels 8-connected pixels in blocks of two rows and two
    // columns from the picture's corner: a band's crop starts on an even row
    // and column, so that its blocks, and with them the order its labels
    // come in, are the whole picture's.
    const int top = y1 & ~1, left = x1 & ~1;
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask(cv::Rect(left, top, x2 - left, y - top)), labels, stats,
                                                   centroids, connectivity, CV_32S);
    for (int i = 1; i < n; ++i) {
      MaskComponent c;
      c.x = stats.at<int>(i, cv::CC_STAT_LEFT) + left;
      c.y = stats.at<int>(i, cv::CC_STAT_TOP) + top;
      c.w = stats.at<int>(i, cv::CC_STAT_WIDTH);
      c.h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
      c.area = stats.at<int>(i, cv::CC_STAT_AREA);
      // The mean position as the library works it out over the whole
      // picture: the sum of the pixels' coordinates (whole numbers, which
      // the crop's mean gives back exactly) over their count.
      const double area = static_cast<unsigned>(c.area);
      const auto sum_x = static_cast<std::uint64_t>(std::llround(centroids.at<double>(i, 0) * area));
      const auto sum_y = static_cast<std::uint64_t>(std::llround(centroids.at<double>(i, 1) * area));
      c.cx = double(sum_x + static_cast<std::uint64_t>(left) * static_cast<unsigned>(c.area)) / area;
      c.cy = double(sum_y + static_cast<std::uint64_t>(top) * static_cast<unsigned>(c.area)) / area;
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace orvanta
