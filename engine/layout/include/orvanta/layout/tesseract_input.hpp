// A page picture as a Tesseract child reads it from its private folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace orvanta {

struct TesseractInput {
  std::vector<std::uint8_t> bytes;
  std::string file_name;  // "page.tif", "page.bmp", or "page.png" where neither holds the picture
};

// The picture (RGB, RGBA or grey, as the page steps hold it) encoded for a
// Tesseract run: written and read back in a few milliseconds, where PNG costs
// a fifth of a second each way on an A4 page. A grey picture goes as an
// uncompressed TIFF, which Tesseract reads as grey as it stands, an RGB one as
// BMP. An RGB picture whose three channels are equal everywhere (a grey scan
// rendered in colour) is written as one grey channel: Tesseract then
// thresholds one channel instead of three and reads the same words.
TesseractInput tesseract_input(const cv::Mat& image);

// Whether the three channels of an 8-bit RGB picture are equal everywhere
// (false for anything else).
bool is_neutral(const cv::Mat& rgb);

// The grey picture when the three channels of an 8-bit RGB picture are equal
// everywhere; an empty picture otherwise.
cv::Mat neutral_as_grey(const cv::Mat& rgb);

}  // namespace orvanta
