// Printed text pages for the neural engine's tests and benchmark, rendered
// with FreeType in a system sans-serif font.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace orvanta::neuroread::testing {

// Whether a font was found to render with.
bool have_font();

// An RGB page w x h (A4 at 300 dpi by default) with one text line per entry,
// `px` pixels per em, spaced evenly from the top margin down.
cv::Mat text_page(const std::vector<std::string>& lines, int px = 50, int w = 2480, int h = 3508);

// One line of text on a white strip with a margin.
cv::Mat text_line(const std::string& text, int px = 40);

// Twenty different Latin and digit lines.
std::vector<std::string> sample_lines();

}  // namespace orvanta::neuroread::testing
