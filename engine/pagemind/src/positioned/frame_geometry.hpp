// Where a positioned line's frame goes: the edge or centre its alignment
// anchors stays where the scan had it, and the free side grows.
#pragma once

#include <utility>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// (left edge, width) of the frame in page pixels for a line box from `left` to
// `right`. A box narrower than 20 px runs to the right page edge; otherwise
// the frame gains 0.4 x the box width + 0.2 in on its free side (both sides
// when centred), cut at the page edges it grows towards.
std::pair<int, int> _frame_geometry(const Paragraph& el, int left, int right, int page_w, int dpi);

}  // namespace orvanta::pagemind
