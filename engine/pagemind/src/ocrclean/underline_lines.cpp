// Free-standing fill-in strokes of blank forms as synthetic text lines of
// underscores, so that a label and its blank come out together as text.
#include <cmath>

#include "grids/page_image.hpp"
#include "ocrclean/ocrclean.hpp"
#include "orvanta/layout/helpers.hpp"

namespace orvanta::pagemind {

namespace {

bool no_box(const BoxI& b) { return b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0; }

// The most white, in character heights, between a blank and the name typed
// after it: a word space, stretched a little.
constexpr double NAME_GAP_H = 1.0;

std::vector<TextLine> underline_lines(const cv::Mat& page_color, const std::vector<BoxF>& claimed_boxes,
                                      double char_h, const std::vector<BoxI>& tboxes,
                                      const std::vector<TessWord>* words, const std::vector<StrokeSegment>* segments) {
  std::vector<TextLine> result;
  if (page_color.empty()) return result;
  std::vector<StrokeSegment> found;
  if (!segments) {
    const cv::Mat gray = detail::to_gray8(page_color);
    found = _underline_segments(gray, gray.cols, gray.rows, detail::short_blank_min(char_h));
  }
  const std::vector<StrokeSegment>& segs = segments ? *segments : found;
  if (segs.empty() || segs.size() > 200) return result;
  const double und_w = detail::underscore_width(char_h);

  for (const StrokeSegment& s : segs) {
    const int y = s[0], x0 = s[1], x1 = s[2];
    const int L = x1 - x0;
    if (_point_in_boxes((x0 + x1) / 2.0, y, claimed_boxes)) continue;
    if (!detail::short_blank(s, char_h, words)) continue;

    bool dropped = false;
    for (const BoxI& t : tboxes) {
      const int ox = std::min(x1, t[2]) - std::max(x0, t[0]);
      // An entry typed on a longer blank (its foot on the rule or just over
      // it): the field is filled in and the entry's line is its text. Written
      // as a line of its own, the rule would stand under every value as one
      // more row.
      const int tw = t[2] - t[0];
      const auto on = detail::on_stroke(t[0], t[1], t[2], t[3], s, char_h);
      if (on && on->second - on->first >= 0.8 * tw && t[1] < y - 0.4 * char_h && 2 * y >= t[1] + t[3]) {
        dropped = true;
        break;
      }
      if (ox < 0.6 * L) continue;
      // Through the body of a text line: a dash or strike-through already read.
      if (t[1] + 0.2 * char_h <= y && y <= t[3] - 0.1 * char_h) {
        dropped = true;
        break;
      }
      // Along the bottom of text above it: an underline of existing text.
      if (t[1] < y - 0.4 * char_h && std::abs(t[3] - y) <= 0.4 * char_h) {
        dropped = true;
        break;
      }
    }
    if (dropped) continue;

    // A field has its label ending a little before it, or (a signature's
    // blank typed before the name, the position far off at the margin) the
    // name starting a word space after it. A rule with text only well clear
    // of its ends is no field.
    bool field = false;
    for (const BoxI& t : tboxes) {
      // Beside the text: a typed blank ("____") runs below the baseline, so
      // it is near the text's bottom even when a tight box puts its middle
      // higher than 0.9 x the character height above it.
      const bool beside = std::abs((t[1] + t[3]) / 2.0 - y) <= 0.9 * char_h || std::abs(t[3] - y) <= 0.9 * char_h;
      if (!beside) continue;
      const double label_gap = double(x0) - t[2], name_gap = double(t[0]) - x1;
      if ((-0.8 * char_h <= label_gap && label_gap <= 3 * char_h) ||
          (-0.8 * char_h <= name_gap && name_gap <= NAME_GAP_H * char_h)) {
        field = true;
        break;
      }
    }
    if (!field) continue;

    const double N = std::nearbyint(L / und_w);
    const int n = static_cast<int>(std::max(3.0, std::min(120.0, N)));
    TextLine line;
    // The record holds whole pixels; the top edge is rounded to the nearest.
    line.box = {x0, static_cast<int>(std::nearbyint(y - 0.8 * char_h)), x1, y + 2};
    line.text = std::string(static_cast<size_t>(n), '_');
    line.score = 0.99;
    result.push_back(std::move(line));
  }
  return result;
}

}  // namespace

std::vector<TextLine> _detect_underline_lines(const cv::Mat& page_color, const std::vector<BoxF>& claimed_boxes,
                                              double char_h, const std::vector<TextLine>& text_lines,
                                              const std::vector<TessWord>* words,
                                              const std::vector<StrokeSegment>* segments) {
  std::vector<BoxI> tboxes;
  for (const TextLine& l : text_lines)
    if (!no_box(l.box)) tboxes.push_back(l.box);
  return underline_lines(page_color, claimed_boxes, char_h, tboxes, words, segments);
}

std::vector<TextLine> _detect_underline_lines(const cv::Mat& page_color, const std::vector<BoxF>& claimed_boxes,
                                              double char_h, const std::vector<TessLine>& text_lines,
                                              const std::vector<TessWord>* words,
                                              const std::vector<StrokeSegment>* segments) {
  std::vector<BoxI> tboxes;
  for (const TessLine& l : text_lines)
    if (!no_box(l.bbox)) tboxes.push_back(l.bbox);
  return underline_lines(page_color, claimed_boxes, char_h, tboxes, words, segments);
}

}  // namespace orvanta::pagemind
