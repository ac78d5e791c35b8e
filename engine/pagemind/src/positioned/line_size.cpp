/*
 * Fits a line's type to its box width first, and to its height only if the text still wraps in the
 * frame.
 */
#include "positioned/line_size.hpp"

#include <algorithm>

#include "metrics/text_metrics.hpp"
#include "positioned/size_common.hpp"

namespace orvanta::pagemind {

double _positioned_line_pt(const Paragraph& el, double base_pt, double avail_h_pt, int box_w_px,
                           int frame_w_px, int dpi) {
  const bool bold = el.bold || el.is_heading;
  double size = _fit_font_pt(el.text, base_pt, box_w_px, dpi, bold, el.italic);
  // Counted once, at the width-fitted size.
  const int lines = _estimate_wrapped_lines(el.text, size, frame_w_px, dpi, bold, el.italic);
  // Two lines in 20 pt of height allow 10 pt each, so a 12 pt size drops to 10.
  if (lines >= 2) size = std::min(size, avail_h_pt / lines);
  return detail::writable_pt(size);
}

}  // namespace orvanta::pagemind
