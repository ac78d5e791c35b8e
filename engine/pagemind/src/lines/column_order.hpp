// Reading order of a page set in text columns: column by column.
#pragma once

#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// The page's XY-cut leaves read as text columns: each element's leaf (the
// first leaf holding its centre, else the nearest), and which leaves stand
// side by side with another, both holding at least three lines of four or
// more words.
struct LeafColumns {
  std::vector<size_t> leaf_of;  // per element
  std::vector<bool> is_column;  // per leaf
};
LeafColumns _leaf_columns(const std::vector<Element>& elements, const std::vector<BoxF>& leaves);

// Whether two of the page's XY-cut leaves side by side are both text columns
// (each holding at least three lines of four or more words, the element
// going with the first leaf holding its centre, else the nearest).
bool _leaves_hold_text_columns(const std::vector<Element>& elements, const std::vector<BoxF>& leaves);

// `elements` in row order (_reading_order_sort) and the page's XY-cut leaves
// in their reading order. When two leaves side by side are both text columns
// (each holding at least three lines of four or more words), or both hold a
// table (tables printed beside each other), the page is read leaf after leaf: each column whole, top to bottom, before the next; every
// element goes with the first leaf holding its centre (else the nearest), and
// keeps its row order inside the leaf. Any other page keeps its row order.
std::vector<Element> column_reading_order(const std::vector<Element>& elements, const std::vector<BoxF>& leaves);

}  // namespace orvanta::pagemind
