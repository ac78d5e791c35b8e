// Collapses ascending coordinates that lie within a tolerance of each other.
#pragma once

#include <vector>

namespace orvanta::pagemind {

// Each value within `tol` of the last output value (inclusive) replaces it by
// floor((last + value) / 2); otherwise it is appended. Order is kept.
std::vector<int> _merge_close(const std::vector<int>& values, int tol);

}  // namespace orvanta::pagemind
