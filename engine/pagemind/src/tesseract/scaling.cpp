#include "tesseract/scaling.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace orvanta::pagemind {

cv::Mat resize_lanczos(const cv::Mat& image, int width, int height) {
  if (image.empty()) throw std::invalid_argument("resize of an empty picture");
  if (width < 1 || height < 1) throw std::invalid_argument("resize to an empty size");
  cv::Mat src = image;
  // The 8x8 Lanczos kernel does not widen when shrinking, so a factor far
  // below 1/2 would skip strokes; average down to twice the target first.
  if (width * 2 < src.cols || height * 2 < src.rows) {
    const int w2 = std::min(src.cols, width * 2);
    const int h2 = std::min(src.rows, height * 2);
    cv::Mat mid;
    cv::resize(src, mid, cv::Size(w2, h2), 0, 0, cv::INTER_AREA);
    src = mid;
  }
  if (src.cols == width && src.rows == height) return src.data == image.data ? src.clone() : src;
  cv::Mat out;
  cv::resize(src, out, cv::Size(width, height), 0, 0, cv::INTER_LANCZOS4);
  return out;
}

ScaledImage _cap_image_mpx(const cv::Mat& image, int dpi, double max_mpx) {
  if (max_mpx <= 0) return {image, dpi};
  const double mpx = double(image.cols) * double(image.rows) / 1'000'000.0;
  if (mpx <= max_mpx) return {image, dpi};
  const double s = std::sqrt(max_mpx / mpx);
  const int w = std::max(1, static_cast<int>(image.cols * s));
  const int h = std::max(1, static_cast<int>(image.rows * s));
  return {resize_lanczos(image, w, h), std::max(36, static_cast<int>(dpi * s))};
}

ScaledImage _upscale_small_image(const cv::Mat& image, int dpi, int min_long, double factor) {
  if (std::max(image.cols, image.rows) >= min_long) return {image, dpi};
  // A degenerate factor must not ask for a picture without pixels.
  const int w = std::max(1, static_cast<int>(image.cols * factor));
  const int h = std::max(1, static_cast<int>(image.rows * factor));
  return {resize_lanczos(image, w, h), static_cast<int>(dpi * factor)};
}

}  // namespace orvanta::pagemind
