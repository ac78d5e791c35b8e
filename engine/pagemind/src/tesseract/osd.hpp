// The orientation-and-script report of Tesseract (page segmentation mode 0).
#pragma once

#include <string_view>

namespace orvanta::pagemind {

struct OsdReport {
  int rotate = 0;                 // clockwise turn that puts the page upright
  double orientation_conf = 0.0;  // Tesseract's confidence in that turn
};

// Reads "Rotate:" and "Orientation confidence:"; a missing or empty field
// reads as 0. Throws TesseractError when the text carries neither field, or a
// field holds something other than a number.
OsdReport parse_osd(std::string_view report);

}  // namespace orvanta::pagemind
