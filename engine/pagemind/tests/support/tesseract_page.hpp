// A blank A4 page at 300 dpi as the steps after the page's Tesseract pass see
// it: white colour page, empty ink mask. Tests paint their lines into the mask.
#pragma once

#include <opencv2/core.hpp>

#include "pipeline/page_state.hpp"

namespace orvanta::pagemind::testing {

inline void blank_tesseract_page(pipeline::PageState& s, double char_h) {
  s.dpi = 300;
  s.engine = "tesseract";
  pipeline::set_page_color(s, cv::Mat(3508, 2480, CV_8UC3, cv::Scalar(255, 255, 255)));
  s.mask = cv::Mat::zeros(3508, 2480, CV_8UC1);
  s.char_h = char_h;
}

}  // namespace orvanta::pagemind::testing
