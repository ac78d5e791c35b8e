// A line chart as office programs draw it: axes, light gridlines with their
// values beside the axis, three coloured curves with markers.
#pragma once

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind::testing {

// The chart's plot area is `r`; the values stand left of it, 100 px wide.
inline void draw_chart(cv::Mat& img, cv::Rect r) {
  const cv::Scalar grid(150, 150, 150), axis(60, 60, 60);
  for (int k = 0; k <= 5; ++k) {
    const int y = r.y + k * r.height / 5;
    cv::line(img, {r.x - 6, y}, {r.x + r.width, y}, k == 5 ? axis : grid, 3);
    cv::putText(img, std::to_string(100 * (5 - k)), {r.x - 100, y + 12}, cv::FONT_HERSHEY_SIMPLEX, 0.9,
                cv::Scalar(40, 40, 40), 2, cv::LINE_AA);
  }
  cv::line(img, {r.x, r.y}, {r.x, r.y + r.height}, axis, 3);
  const cv::Scalar colours[] = {{40, 70, 200}, {200, 50, 40}, {60, 160, 40}};
  const int shape[3][9] = {{90, 75, 72, 60, 55, 40, 45, 30, 10},
                           {30, 50, 52, 66, 62, 30, 70, 72, 50},
                           {15, 20, 25, 22, 34, 30, 40, 62, 90}};
  for (int c = 0; c < 3; ++c) {
    cv::Point prev;
    for (int i = 0; i < 9; ++i) {
      const cv::Point p(r.x + i * r.width / 8, r.y + r.height - shape[c][i] * r.height / 100);
      if (i > 0) cv::line(img, prev, p, colours[c], 5, cv::LINE_AA);
      cv::rectangle(img, p - cv::Point(8, 8), p + cv::Point(8, 8), colours[c], cv::FILLED);
      prev = p;
    }
  }
}

// The chart's values as Tesseract reads them, one line each, keys
// (block, 1, 0..5).
inline std::vector<TessWord> chart_value_words(cv::Rect r, int block) {
  std::vector<TessWord> out;
  for (int k = 0; k <= 5; ++k) {
    const int y = r.y + k * r.height / 5;
    out.push_back({{r.x - 100, y - 12, r.x - 45, y + 14}, std::to_string(100 * (5 - k)), 0.95, {block, 1, k}});
  }
  return out;
}

}  // namespace orvanta::pagemind::testing
