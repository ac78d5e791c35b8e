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
  const double a = angle ? *angle : estimate_skew(gray);
  if (in_window(a)) gray = _rotate(gray, a);
  cv::Mat filtered;
  cv::medianBlur(gray, filtered, 3);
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
