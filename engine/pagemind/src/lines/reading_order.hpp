// Reading order of a page's elements: top to bottom, and left to right among
// elements whose tops lie on one visual line.
#pragma once

#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// The same element records in reading order; elements whose tops lie within
// 0.35 x the median element height of a row's first element share its row.
std::vector<Element> _reading_order_sort(const std::vector<Element>& elements);

}  // namespace orvanta::pagemind
