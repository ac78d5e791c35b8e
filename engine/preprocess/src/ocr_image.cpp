// The grey OCR image and the colour rotation that matches it.
#include <cmath>
#include <stdexcept>
#include <string>

#include <opencv2/imgproc.hpp>

#include "orvanta/preprocess/preprocess.hpp"

namespace orvanta::preprocess {

namespace {

void require_8bit(const cv::Mat& image) {
  if (image.depth() != CV_8U) {
    throw std::invalid_argument("preprocess: ожидается изображение с 8 битами на канал");
  }
}

void require_pixels(const cv::Mat& image) {
  if (image.empty()) throw std::invalid_argument("preprocess: пустое изображение");
}

bool in_window(double angle) {
  const double a = std::fabs(angle);
  return a > MIN_DESKEW_DEG && a <= MAX_DESKEW_DEG;
}

// One transform for the grey and the colour page, so that a pixel position in
// the two denotes the same point of paper.
cv::Mat turn(const cv::Mat& src, double angle) {
  const cv::Point2f centre(static_cast<float>(src.cols) / 2.0f, static_cast<float>(src.rows) / 2.0f);
  const cv::Mat m = cv::getRotationMatrix2D(centre, angle, 1.0);
  cv::Mat out;
  cv::warpAffine(src, out, m, src.size(), cv::INTER_CUBIC, cv::BORDER_REPLICATE);
  return out;
}

// A speck is a blob of ink of at most this many pixels (8-connected): the
// salt and pepper a 3x3 median takes away.
constexpr int SPECK_MAX_PX = 2;
// A two-level page with no more specks than this per million pixels is a
// clean one-bit scan: a typical 300-dpi page of that kind has well under one
// speck in ten lines, a thresholded page with scanner noise 30 or more.
constexpr double CLEAN_MAX_SPECKS_PER_MPX = 10.0;

// A page of pure black and white with hardly any specks: the median has
// nothing to remove there and only wears down thin strokes and serifs (an
// "E" read as "F", a "1" as "I"). A speckled or dithered two-level page keeps
// it: it reads far worse without.
bool clean_bilevel(const cv::Mat& gray) {
  const cv::Mat mid = (gray > 0) & (gray < 255);
  if (cv::countNonZero(mid) > 0) return false;
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(gray == 0, labels, stats, centroids, 8, CV_32S);
  int specks = 0;
  for (int i = 1; i < n; ++i)
    if (stats.at<int>(i, cv::CC_STAT_AREA) <= SPECK_MAX_PX) ++specks;
  const double mpx = static_cast<double>(gray.total()) / 1e6;
  return specks <= CLEAN_MAX_SPECKS_PER_MPX * mpx;
}

}  // namespace

cv::Mat _to_gray(const cv::Mat& image) {
  if (image.empty()) return cv::Mat(0, 0, CV_8UC1);
  require_8bit(image);
  cv::Mat gray;
  switch (image.channels()) {
    case 1: gray = image.clone(); break;
    case 3: cv::cvtColor(image, gray, cv::COLOR_RGB2GRAY); break;
    case 4: cv::cvtColor(image, gray, cv::COLOR_RGBA2GRAY); break;
    default:
      throw std::invalid_argument("preprocess: неподдерживаемое число каналов: " +
                                  std::to_string(image.channels()));
  }
  return gray;
}

cv::Mat _rotate(const cv::Mat& gray, double angle) {
  require_pixels(gray);
  return turn(gray, angle);
}

cv::Mat preprocess(const cv::Mat& image, bool enable, std::optional<double> angle) {
  if (!enable) return image;
  require_pixels(image);
  cv::Mat gray = _to_gray(image);
  const bool clean = clean_bilevel(gray);
  const double a = angle ? *angle : estimate_skew(gray);
  if (in_window(a)) gray = _rotate(gray, a);
  cv::Mat filtered;
  if (clean) filtered = gray;
  else cv::medianBlur(gray, filtered, 3);
  cv::Mat out;
  cv::createCLAHE(2.0, cv::Size(8, 8))->apply(filtered, out);
  return out;
}

double deskew_angle(const cv::Mat& image) {
  const double a = estimate_skew(_to_gray(image));
  return in_window(a) ? a : 0.0;
}

cv::Mat rotate_color(const cv::Mat& image, double angle) {
  require_pixels(image);
  require_8bit(image);
  cv::Mat rgb;
  switch (image.channels()) {
    case 1: cv::cvtColor(image, rgb, cv::COLOR_GRAY2RGB); break;
    case 3: rgb = image.clone(); break;
    case 4: cv::cvtColor(image, rgb, cv::COLOR_RGBA2RGB); break;
    default:
      throw std::invalid_argument("preprocess: неподдерживаемое число каналов: " +
                                  std::to_string(image.channels()));
  }
  if (angle == 0.0) return rgb;
  return turn(rgb, angle);
}

}  // namespace orvanta::preprocess
