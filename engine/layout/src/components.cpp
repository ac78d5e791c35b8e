#include "orvanta/layout/components.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace orvanta {

namespace {

// Whether a row of 8-bit pixels holds a nonzero one, eight pixels at a time.
bool row_has_set(const uchar* p, int n) {
  std::uint64_t any = 0;
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + x, 8);
    any |= w;
  }
  for (; x < n; ++x) any |= p[x];
  return any != 0;
}

}  // namespace

std::vector<cv::Rect> mask_bands(const cv::Mat& mask) {
  if (mask.type() != CV_8UC1) throw std::invalid_argument("mask_bands: the mask must be 8-bit, one channel");
  std::vector<cv::Rect> out;
  if (mask.empty()) return out;
  std::vector<uchar> row_set(static_cast<size_t>(mask.rows));
  for (int y = 0; y < mask.rows; ++y) row_set[static_cast<size_t>(y)] = row_has_set(mask.ptr<uchar>(y), mask.cols);
  cv::Mat cols_set(1, mask.cols, CV_8U);
  const uchar* col_set = cols_set.ptr<uchar>();
  for (int y = 0; y < mask.rows;) {
    if (!row_set[static_cast<size_t>(y)]) {
      ++y;
      continue;
    }
    const int y1 = y;
    cols_set.setTo(0);
    for (; y < mask.rows && row_set[static_cast<size_t>(y)]; ++y) cv::bitwise_or(cols_set, mask.row(y), cols_set);
    int x1 = 0, x2 = mask.cols;
    while (!col_set[x1]) ++x1;
    while (!col_set[x2 - 1]) --x2;
    out.emplace_back(x1, y1, x2 - x1, y - y1);
  }
  return out;
}

std::vector<MaskComponent> mask_components(const cv::Mat& mask, int connectivity) {
  if (mask.type() != CV_8UC1) throw std::invalid_argument("mask_components: the mask must be 8-bit, one channel");
  std::vector<MaskComponent> out;
  for (const cv::Rect& band : mask_bands(mask)) {
    const int x1 = band.x, y1 = band.y, x2 = band.x + band.width, y = band.y + band.height;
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
