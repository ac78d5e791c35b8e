// The line operations on a given engine (the public ones use the shared one).
#pragma once

#include <functional>

#include "engine.hpp"
#include "orvanta/neuroread/neuroread.hpp"

namespace orvanta::neuroread::detail {

// An empty image, or one not grey/RGB/RGBA with 8 bits, is an invalid_argument.
void check_image(const cv::Mat& image);

// The image as a fresh 8-bit RGB array (checked first).
cv::Mat to_rgb(const cv::Mat& image);

// The polygon's bounding rectangle, each side truncated toward zero.
BoxI bounding_box(const Polygon& poly);

DetResult detect_with(Engine& engine, const cv::Mat& image);

// Gets the engine only when some index is valid.
std::map<int, std::pair<std::string, double>> recognize_with(const std::function<Engine&()>& get_engine,
                                                             const DetResult& det,
                                                             const std::vector<int>& indices);

std::vector<OcrLine> ocr_lines_with(Engine& engine, const cv::Mat& image);

}  // namespace orvanta::neuroread::detail
