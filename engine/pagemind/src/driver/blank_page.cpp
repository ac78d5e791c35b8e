#include "driver/blank_page.hpp"

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "grids/page_image.hpp"

namespace orvanta::pagemind {

namespace {

// The darkest channel of each pixel: pale blue or red ink stands out in it
// as well as black does.
cv::Mat darkest_channel(const cv::Mat& image) {
  if (image.channels() == 1) return image;
  std::vector<cv::Mat> ch;
  cv::split(image, ch);
  cv::Mat dark = ch[0].clone();
  for (int c = 1; c < std::min(3, image.channels()); ++c) cv::min(dark, ch[size_t(c)], dark);
  return dark;
}

// The page reduced by `k` each way, each pixel the darkest of its k x k
// block: a stroke one pixel wide keeps its full contrast.
cv::Mat darkest_reduced(const cv::Mat& dark, int k) {
  if (k <= 1) return dark;
  cv::Mat eroded;
  cv::erode(dark, eroded, cv::getStructuringElement(cv::MORPH_RECT, {k, k}), {0, 0}, 1, cv::BORDER_REPLICATE);
  cv::Mat small;
  cv::resize(eroded, small, cv::Size((dark.cols + k - 1) / k, (dark.rows + k - 1) / k), 0, 0, cv::INTER_NEAREST);
  return small;
}

}  // namespace

bool _is_blank_page(const cv::Mat& image, int dpi) {
  if (image.empty() || image.depth() != CV_8U) return false;
  const int k = std::max(1, (dpi > 0 ? dpi : 300) / BLANK_CHECK_DPI);
  const cv::Mat small = darkest_reduced(darkest_channel(image), k);
  // The paper: the median level of the page.
  const int paper = detail::median_level(small);
  // A dark page (a photo, a negative) is no blank sheet of paper.
  if (paper < 128) return false;
  cv::Mat ink;
  cv::threshold(small, ink, paper - BLANK_INK_CONTRAST - 1, 255, cv::THRESH_BINARY_INV);
  if (cv::countNonZero(ink) == 0) return true;
  // A speck's box may cross one block border more than the speck itself.
  const double block_mm = 25.4 * k / (dpi > 0 ? dpi : 300);
  const int speck_blocks = std::max(1, int(BLANK_SPECK_MM / block_mm) + 1);
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
  for (int i = 1; i < n; ++i)
    if (stats.at<int>(i, cv::CC_STAT_WIDTH) > speck_blocks || stats.at<int>(i, cv::CC_STAT_HEIGHT) > speck_blocks)
      return false;
  return true;
}

}  // namespace orvanta::pagemind
