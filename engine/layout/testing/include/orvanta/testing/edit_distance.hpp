// Edit distance between two texts, and the form in which texts are compared,
// for the error rates of every library's tests and benchmarks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "orvanta/layout/text.hpp"

namespace orvanta::testing {

// The fewest single code point insertions, deletions and substitutions that
// turn `a` into `b` (Levenshtein), in two rows of memory.
inline size_t edit_distance(const std::u32string& a, const std::u32string& b) {
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

// White space runs read as one blank; a run of underscores (a typed or
// drawn blank, whatever its length) reads as "____".
inline std::u32string norm(const std::string& s) {
  std::u32string out;
  bool space = false;
  for (char32_t c : text::to_u32(s)) {
    if (c == U'_' && out.size() >= 4 && out.compare(out.size() - 4, 4, U"____") == 0) continue;
    if (c == U'_' && !out.empty() && out.back() == U'_') {
      out.push_back(c);
      continue;
    }
    if (text::is_space(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(U' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

}  // namespace orvanta::testing
