// Free space below and to the right of every element of a page, the bounds a
// positioned line's size and frame may grow into.
#pragma once

#include <optional>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// For each element, top-to-top distance to the nearest element that overlaps
// it horizontally and whose top lies at least `same_line_k` x its height
// below its own top; nothing when no element qualifies.
std::vector<std::optional<int>> _vertical_room(const std::vector<Element>& elements,
                                               double same_line_k = 0.5);

// For each element, the free width from its right edge to the nearest element
// starting at or right of that edge and overlapping it vertically by more than
// 0.3 x the smaller height, or to `page_w`; never negative.
std::vector<int> _horizontal_room(const std::vector<Element>& elements, int page_w);

}  // namespace orvanta::pagemind
