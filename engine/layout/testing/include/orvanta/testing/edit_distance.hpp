// Edit distance between two texts, for the error rates of every library's
// tests and benchmarks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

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

}  // namespace orvanta::testing
