// Small builders for positioned words.
#pragma once

#include <string>
#include <vector>

#include "orvanta/blankforms/blankforms.hpp"

namespace orvanta::blankforms::testing {

inline PageWord W(std::string text, double x0, double y0, double x1, double y1, int line) {
  return PageWord{x0, y0, x1, y1, std::move(text), 0, line, 0};
}

// A row of words at height y (10 units tall), each word 8 units wide per
// character-ish block, starting at the given x positions.
inline void add_row(std::vector<PageWord>& out, int line, double y, const std::vector<std::pair<double, std::string>>& ws) {
  for (const auto& [x, t] : ws) out.push_back(W(t, x, y, x + 10, y + 10, line));
}

}  // namespace orvanta::blankforms::testing
