// Candidate fill-in strokes: thin, isolated horizontal strokes of ink long
// enough to be a form field. Deciding whether one is a field is left to the
// callers.
#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "grids/page_image.hpp"
#include "ocrclean/ocrclean.hpp"

namespace orvanta::pagemind {

std::vector<StrokeSegment> _underline_segments(const cv::Mat& gray, int W, int /*H*/) {
  std::vector<StrokeSegment> out;
  if (gray.empty()) return out;
  const cv::Mat bw = detail::ink_of(gray);
  const int k = std::max(20, W / 80);
  cv::Mat hmask;
  const cv::Mat hk = detail::rect_kernel(k, 1);
  cv::erode(bw, hmask, hk);
  cv::dilate(hmask, hmask, hk);
  for (const cv::Rect& r : detail::outer_rects(hmask)) {
    // A long stroke on a slightly skewed scan spans several rows; a short one
    // that tall would be a dash or a bar.
    const int t = std::max(8, std::min(22, r.width / 30));
    if (r.height <= t && r.width >= 150 && r.width <= 0.95 * W) out.push_back({r.y + r.height / 2, r.x, r.x + r.width});
  }
  return out;
}

}  // namespace orvanta::pagemind
