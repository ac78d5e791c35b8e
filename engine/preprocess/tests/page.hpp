// A printed-looking test page: dark text lines on white paper.
#pragma once

#include <string>

#include <opencv2/imgproc.hpp>

namespace orvanta::preprocess::testing {

// An RGB page w x h with `lines` text lines in the middle band.
inline cv::Mat text_page(int w = 2480, int h = 3508, int lines = 20) {
  cv::Mat page(h, w, CV_8UC3, cv::Scalar(255, 255, 255));
  const int top = h / 8;
  const int pitch = (h - 2 * top) / lines;
  for (int i = 0; i < lines; ++i) {
    const std::string text = "Line " + std::to_string(i + 1) + " of the quarterly report, amounts";
    cv::putText(page, text, cv::Point(w / 10, top + i * pitch), cv::FONT_HERSHEY_SIMPLEX,
                w / 1000.0, cv::Scalar(20, 20, 20), std::max(1, w / 600), cv::LINE_AA);
  }
  return page;
}

// The page turned by `angle` (positive = counter-clockwise on screen) on a
// white background of the same size.
inline cv::Mat turned(const cv::Mat& page, double angle) {
  const cv::Mat m = cv::getRotationMatrix2D(
      cv::Point2f(static_cast<float>(page.cols) / 2.0f, static_cast<float>(page.rows) / 2.0f), angle, 1.0);
  cv::Mat out;
  cv::warpAffine(page, out, m, page.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                 cv::Scalar::all(255));
  return out;
}

}  // namespace orvanta::preprocess::testing
