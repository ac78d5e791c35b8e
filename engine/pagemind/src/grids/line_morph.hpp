// Morphology of a mask by straight lines along its rows or its columns.
#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

namespace orvanta::pagemind::detail {

enum class LineOp { erode, dilate, open, close };

struct LineStep {
  LineOp op;
  int len;  // the line's length in pixels
};

// The steps, one after the other, on a mask of 0 and 255, each with a line
// `len` pixels long along the mask's rows (`along_rows`) or its columns:
// exactly what the library's erode, dilate and morphologyEx give with a
// rectangle one pixel across (the line anchored at its middle; beyond the
// picture's edge ink to an erosion, paper to a dilation), worked out from
// the runs of the mask's rows or columns, whatever the line's length. A view
// into a larger picture is taken as a picture of its own.
cv::Mat line_morph(const cv::Mat& mask, bool along_rows, const std::vector<LineStep>& steps);

}  // namespace orvanta::pagemind::detail
