#include "orvanta/layout/tesseract_input.hpp"

#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "orvanta/layout/helpers.hpp"

namespace orvanta {

namespace {

// libtiff's code for strips stored as they are.
constexpr int TIFF_UNCOMPRESSED = 1;

}  // namespace

bool is_neutral(const cv::Mat& rgb) {
  if (rgb.empty() || rgb.type() != CV_8UC3) return false;
  for (int y = 0; y < rgb.rows; ++y) {
    const auto* p = rgb.ptr<cv::Vec3b>(y);
    for (int x = 0; x < rgb.cols; ++x)
      if (p[x][0] != p[x][1] || p[x][1] != p[x][2]) return false;
  }
  return true;
}

cv::Mat neutral_as_grey(const cv::Mat& rgb) {
  if (!is_neutral(rgb)) return {};
  cv::Mat grey;
  cv::extractChannel(rgb, grey, 0);
  return grey;
}

TesseractInput tesseract_input(const cv::Mat& image) {
  if (image.empty()) throw std::invalid_argument("cannot hand an empty picture to Tesseract");
  TesseractInput in;
  cv::Mat grey;
  if (image.type() == CV_8UC1) grey = image;
  else if (image.type() == CV_8UC3) grey = neutral_as_grey(image);
  if (!grey.empty()) {
    // Uncompressed TIFF: a BMP of one channel carries a palette, which the
    // reader turns back into grey over the whole picture before it starts.
    if (!cv::imencode(".tif", grey, in.bytes, {cv::IMWRITE_TIFF_COMPRESSION, TIFF_UNCOMPRESSED}))
      throw std::runtime_error("TIFF encoding failed");
    in.file_name = "page.tif";
    return in;
  }
  if (image.type() == CV_8UC3) {
    cv::Mat bgr;
    cv::cvtColor(image, bgr, cv::COLOR_RGB2BGR);
    if (!cv::imencode(".bmp", bgr, in.bytes)) throw std::runtime_error("BMP encoding failed");
    in.file_name = "page.bmp";
    return in;
  }
  in.bytes = _pil_to_png_bytes(image);
  in.file_name = "page.png";
  return in;
}

}  // namespace orvanta
