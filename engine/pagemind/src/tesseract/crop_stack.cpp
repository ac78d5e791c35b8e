/*
 * Lays crops out in one white column and records which rows belong to each, so that `band_at` can
 * turn a row back into a crop's index.
 */
#include "tesseract/crop_stack.hpp"

#include <algorithm>

namespace orvanta::pagemind {

CropStack stack_crops(const std::vector<cv::Mat>& crops, int margin, int gap, int type) {
  int width = 1, height = 2 * margin;
  for (const cv::Mat& c : crops) {
    width = std::max(width, c.cols);
    height += c.rows;
  }
  if (!crops.empty()) height += static_cast<int>(crops.size() - 1) * gap;
  CropStack stack;
  stack.image = cv::Mat(height, width + 2 * margin, type, cv::Scalar::all(255));
  int y = margin;
  for (const cv::Mat& c : crops) {
    stack.tops.push_back(y);
    // Neighbouring bands meet without overlapping, even for an odd gap: of 5 rows, three go to the
    // crop above and two to the one below.
    stack.bands.emplace_back(y - gap / 2, y + c.rows + (gap + 1) / 2);
    if (!c.empty()) c.copyTo(stack.image(cv::Rect(margin, y, c.cols, c.rows)));
    y += c.rows + gap;
  }
  return stack;
}

std::optional<size_t> band_at(const std::vector<std::pair<int, int>>& bands, double y) {
  for (size_t k = 0; k < bands.size(); ++k)
    if (y >= bands[k].first && y < bands[k].second) return k;
  return std::nullopt;
}

}  // namespace orvanta::pagemind
