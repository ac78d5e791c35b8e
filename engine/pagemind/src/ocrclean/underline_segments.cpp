// Candidate fill-in strokes: thin, isolated horizontal strokes of ink long
// enough to be a form field. Deciding whether one is a field is left to the
// callers.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "grids/line_morph.hpp"
#include "grids/page_image.hpp"
#include "ocrclean/ocrclean.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

std::vector<StrokeSegment> _underline_segments(const cv::Mat& gray, int /*W*/, int /*H*/, int min_len) {
  // Both sizes passed in are ignored; the width that the limits depend on is read from the ink
  // mask.
  if (gray.empty()) return {};
  return _underline_segments_in_ink(detail::ink_of(gray), min_len);
}

std::vector<StrokeSegment> _underline_segments_in_ink(const cv::Mat& bw, int min_len) {
  std::vector<StrokeSegment> out;
  if (bw.empty()) return out;
  const int W = bw.cols;
  // The opening length follows the page's width, with a floor of 20: a page 2480 pixels wide gives
  // 31, one 1200 wide gives 20.
  const int k = std::max(20, W / 80);
  const cv::Mat hmask = detail::line_morph(bw, true, {{detail::LineOp::open, k}});
  for (const cv::Rect& r : detail::outer_rects(hmask)) {
    // A long stroke on a slightly skewed scan spans several rows; a short one
    // that tall would be a dash or a bar.
    const int t = std::max(8, std::min(22, r.width / 30));
    // The height limit is a thirtieth of the width, held between 8 and 22: a stroke 450 wide may
    // be 15 rows tall. Strokes over 95% of the page's width are left out. The row kept is the
    // middle of the bounding box.
    if (r.height <= t && r.width >= min_len && r.width <= 0.95 * W) out.push_back({r.y + r.height / 2, r.x, r.x + r.width});
  }
  return out;
}

bool detail::short_blank(const StrokeSegment& s, double char_h, const std::vector<TessWord>* words) {
  const int y = s[0], x0 = s[1], x1 = s[2];
  if (x1 - x0 >= LONG_STROKE) return true;
  // With no words to check against, a short stroke is refused, so only long ones count.
  if (!words || words->empty()) return false;
  return std::none_of(words->begin(), words->end(), [&](const TessWord& w) {
    const int over = std::min(x1, w.box[2]) - std::max(x0, w.box[0]);
    // A word rules the stroke out when it covers at least half its length and its foot is no more
    // than half a character height above it. For a stroke of 100 pixels and a height of 20, that
    // is 50 pixels of overlap and a gap of up to 10.
    return over >= 0.5 * (x1 - x0) && w.box[1] <= y && y <= w.box[3] + 0.5 * char_h &&
           !text::strip(w.text).empty();
  });
}

std::optional<std::pair<double, double>> detail::on_stroke(double left, double top, double right, double bottom,
                                                           const StrokeSegment& s, double char_h) {
  const int y = s[0], x0 = s[1], x1 = s[2];
  const double l = std::max<double>(left, x0), r = std::min<double>(right, x1);
  // Boxes that merely touch the stroke's end have no width in common with it and give nothing.
  if (r <= l || top > y || y > bottom + 0.5 * char_h) return std::nullopt;
  return std::pair{l, r};
}

bool detail::only_underscores(std::string_view text) {
  // Text that is empty once stripped also counts as only underscores.
  return text::strip(text).find_first_not_of('_') == std::string::npos;
}

int detail::blank_underscores(const StrokeSegment& s, double char_h, std::vector<std::pair<double, double>> inked,
                              int most) {
  // The length the ink covers, spans that overlap counted once.
  std::sort(inked.begin(), inked.end());
  // `reach` is the right end of what is counted so far, which works only on spans sorted by their
  // left end. For a stroke from 100 to 300 with ink at 110-160 and 150-200, the spans add 50 and
  // 40. The free length is 110, which is 5 underscores at a character height of 22.
  double covered = 0, reach = s[1];
  for (const auto& [l, r] : inked) {
    const double end = std::min<double>(r, s[2]);
    covered += std::max(0.0, end - std::max(l, reach));
    reach = std::max(reach, end);
  }
  const double free = std::max(0.0, s[2] - s[1] - covered);
  // `most` must be at least 3, since std::clamp needs its bounds in order.
  return static_cast<int>(std::clamp(std::nearbyint(free / underscore_width(char_h)), 3.0, double(most)));
}

std::vector<StrokeSegment> _typed_blank_strokes(const cv::Mat& page_color, double char_h,
                                                const std::vector<TessWord>* words,
                                                const std::vector<StrokeSegment>* segments) {
  std::vector<StrokeSegment> out, found;
  if (!segments) {
    const cv::Mat gray = detail::to_gray8(page_color);
    if (gray.empty()) return out;
    found = _underline_segments(gray, gray.cols, gray.rows, detail::short_blank_min(char_h));
    // From here both cases read through the one pointer; `found` outlives the loop, so pointing at
    // it is sound.
    segments = &found;
  }
  for (const StrokeSegment& s : *segments)
    if (detail::short_blank(s, char_h, words)) out.push_back(s);
  return out;
}

}  // namespace orvanta::pagemind
