// The line operations on a given engine (the public ones use the shared one).
#pragma once

#include <functional>

#include "engine.hpp"
#include "orvanta/neuroread/neuroread.hpp"

namespace orvanta::neuroread::detail {

// The image as a fresh 8-bit RGB array; an empty or unsupported image is an
// invalid_argument.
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
