// Crops of a page stacked into one picture, so that one Tesseract run reads
// them all (a child per crop would cost a start-up each), and the way back
// from a row of that picture to the crop it belongs to.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace orvanta::pagemind {

struct CropStack {
  cv::Mat image;
  std::vector<int> tops;                   // the picture's row where each crop starts
  std::vector<std::pair<int, int>> bands;  // [top, bottom): the crop's rows and half the gap on each side
};

// The crops top to bottom on white, `margin` pixels round the stack and `gap`
// between two crops, in a picture of OpenCV type `type`. An empty crop keeps
// its place and draws nothing.
CropStack stack_crops(const std::vector<cv::Mat>& crops, int margin, int gap, int type);

// The band holding row `y`, if any.
std::optional<size_t> band_at(const std::vector<std::pair<int, int>>& bands, double y);

}  // namespace orvanta::pagemind
