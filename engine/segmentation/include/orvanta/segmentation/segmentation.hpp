// segmentation: ink masks and the XY-cut of a page into reading-order blocks.
#pragma once

#include <optional>
#include <stdexcept>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"

namespace orvanta::segmentation {

// An image or mask these functions cannot work on (empty, wrong type).
class SegmentationError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// 8-bit single-channel mask of the image's size, 255 on ink, 0 elsewhere.
// Accepts grey, RGB or RGBA pictures.
cv::Mat to_ink_mask(const cv::Mat& image);

// Typical character height in pixels, from the mask's connected components.
double estimate_char_height(const cv::Mat& mask);

// A copy of the mask with every box (x1, y1, x2, y2) filled, clipped to it.
cv::Mat fill_boxes(const cv::Mat& mask, const std::vector<BoxF>& boxes);

// Cuts the ink into rectangular leaves along empty bands, recursively, with
// char_h as the scale. Leaves (x0, y0, x1, y1), right and bottom exclusive,
// tight to their ink, in reading order. No ink gives an empty list.
std::vector<BoxF> xy_cut(const cv::Mat& mask, double char_h);

// The box shrunk to the ink the mask holds inside it (right and bottom
// exclusive, inside the page and the box), or nothing when it holds no ink.
std::optional<BoxI> _trim_to_ink(const cv::Mat& mask, const BoxF& box);

// Share of ink pixels of the mask inside the box, 0..1 (0 for an empty box).
double ink_fraction(const cv::Mat& mask, const BoxF& box);

struct SegmentationApi {
  int abi_version;
  cv::Mat (*to_ink_mask)(const cv::Mat&);
  double (*estimate_char_height)(const cv::Mat&);
  cv::Mat (*fill_boxes)(const cv::Mat&, const std::vector<BoxF>&);
  std::vector<BoxF> (*xy_cut)(const cv::Mat&, double);
  std::optional<BoxI> (*trim_to_ink)(const cv::Mat&, const BoxF&);
  double (*ink_fraction)(const cv::Mat&, const BoxF&);
};

}  // namespace orvanta::segmentation

extern "C" const orvanta::segmentation::SegmentationApi* orvanta_segmentation_api();
