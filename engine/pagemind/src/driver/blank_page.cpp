#include "driver/blank_page.hpp"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace orvanta::pagemind {

bool _is_blank_page(const cv::Mat& image) {
  if (image.empty() || image.depth() != CV_8U) return false;
  // The darkest channel of each pixel: pale blue or red ink stands out in it
  // as well as black does.
  cv::Mat dark;
  if (image.channels() == 1) {
    dark = image;
  } else {
    std::vector<cv::Mat> ch;
    cv::split(image, ch);
    dark = ch[0];
    for (int c = 1; c < std::min(3, image.channels()); ++c) cv::min(dark, ch[size_t(c)], dark);
  }
  // The paper: the median level, found from the histogram.
  const int bins[] = {256};
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  const int channels[] = {0};
  cv::Mat hist;
  cv::calcHist(&dark, 1, channels, cv::Mat(), hist, 1, bins, ranges);
  const double half = double(dark.total()) / 2.0;
  double seen = 0;
  int paper = 0;
  for (; paper < 256; ++paper) {
    seen += hist.at<float>(paper);
    if (seen >= half) break;
  }
  // A dark page (a photo, a negative) is no blank sheet of paper.
  if (paper < 128) return false;
  double ink = 0;
  for (int v = 0; v < paper - BLANK_INK_CONTRAST; ++v) ink += hist.at<float>(v);
  return ink <= BLANK_DUST_PER_MPX * double(dark.total()) / 1e6;
}

}  // namespace orvanta::pagemind
