/*
 * Measures what share of a crop's dark pixels is coloured, from 0 to 1; a crop it cannot judge
 * also gives 0.
 */
#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "tables/table_vetoes.hpp"

namespace orvanta::pagemind {

double _colored_ink_frac(const cv::Mat& crop) {
  try {
    if (crop.empty()) return 0.0;
    cv::Mat src = crop;
    if (crop.depth() == CV_16U) {
      // 65535 / 257 = 255, so 16-bit crops meet the same thresholds as 8-bit ones.
      crop.convertTo(src, CV_8U, 1.0 / 257.0);
    } else if (crop.depth() != CV_8U) {
      return 0.0;
    }
    cv::Mat rgb;
    switch (src.channels()) {
      case 1: return 0.0;  // grey pixels have no spread
      case 3: rgb = src; break;
      case 4: cv::cvtColor(src, rgb, cv::COLOR_RGBA2RGB); break;
      default: return 0.0;
    }
    long dark = 0, coloured = 0;
    for (int y = 0; y < rgb.rows; ++y) {
      const auto* p = rgb.ptr<cv::Vec3b>(y);
      for (int x = 0; x < rgb.cols; ++x) {
        const int mx = std::max({p[x][0], p[x][1], p[x][2]});
        const int mn = std::min({p[x][0], p[x][1], p[x][2]});
        // The brightest channel decides: (150, 20, 20) is dark with spread 130, but pure red (255,
        // 0, 0) is skipped.
        if (mx >= 200) continue;
        ++dark;
        if (mx - mn > 40) ++coloured;
      }
    }
    // Also keeps the division below from a zero divisor.
    if (dark < 20) return 0.0;
    return static_cast<double>(coloured) / static_cast<double>(dark);
  } catch (const cv::Exception&) {
    return 0.0;
  }
}

}  // namespace orvanta::pagemind
