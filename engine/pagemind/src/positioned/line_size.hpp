// The final size of a line written at its scan position.
#pragma once

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// `base_pt` fitted to `box_w_px`; when the text then wraps into two or more
// lines of a frame `frame_w_px` wide, no larger than `avail_h_pt` shared
// among those lines. Headings are measured bold. Never below one point.
double _positioned_line_pt(const Paragraph& el, double base_pt, double avail_h_pt, int box_w_px,
                           int frame_w_px, int dpi);

}  // namespace orvanta::pagemind
