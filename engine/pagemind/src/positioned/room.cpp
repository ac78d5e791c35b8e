/*
 * Measures the room around elements by comparing each box with every other box on the page. Both
 * results are indexed like the input list, so a caller can look up an element's room by its
 * position.
 */
#include "positioned/room.hpp"

#include <algorithm>

#include "lines/elem_box.hpp"

namespace orvanta::pagemind {

namespace {

std::vector<BoxI> boxes_of(const std::vector<Element>& elements) {
  std::vector<BoxI> boxes;
  boxes.reserve(elements.size());
  for (const auto& el : elements) boxes.push_back(_elem_box(el));
  return boxes;
}

int height_of(const BoxI& b) { return std::max(b[3] - b[1], 1); }

}  // namespace

std::vector<std::optional<int>> _vertical_room(const std::vector<Element>& elements,
                                               double same_line_k) {
  const auto boxes = boxes_of(elements);
  std::vector<std::optional<int>> out(boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    const auto& a = boxes[i];
    const double skip_below = same_line_k * height_of(a);
    for (size_t j = 0; j < boxes.size(); ++j) {
      if (j == i) continue;
      const auto& b = boxes[j];
      const int dist = b[1] - a[1];
      // Drops elements above as well as those on the same line: with a factor of 0.5 and a height
      // of 40 px, a top less than 20 px lower does not count.
      if (dist < skip_below) continue;
      if (!(a[0] < b[2] && b[0] < a[2])) continue;
      if (!out[i] || dist < *out[i]) out[i] = dist;
    }
  }
  return out;
}

std::vector<int> _horizontal_room(const std::vector<Element>& elements, int page_w) {
  const auto boxes = boxes_of(elements);
  std::vector<int> out(boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    const auto& a = boxes[i];
    const int h = height_of(a);
    int limit = page_w;
    for (size_t j = 0; j < boxes.size(); ++j) {
      if (j == i) continue;
      const auto& b = boxes[j];
      if (b[0] < a[2]) continue;
      const int overlap = std::min(a[3], b[3]) - std::max(a[1], b[1]);
      // Boxes 40 and 20 px high must share more than 6 px, so a slight overlap with the next line
      // does not limit the width.
      if (overlap > 0.3 * std::min(h, height_of(b))) limit = std::min(limit, b[0]);
    }
    // A box reaching past the page edge would otherwise give a negative width.
    out[i] = std::max(limit - a[2], 0);
  }
  return out;
}

}  // namespace orvanta::pagemind
