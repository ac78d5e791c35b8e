// The block text break as plainly as it can be written: the line grows one
// character at a time and is measured whole after each. The editor breaks by
// a faster search; tests and the benchmark hold it against this one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace editor_test {

inline std::u32string greedy_wrap(std::u32string cps, double fw_px,
                                  const std::function<double(std::u32string_view)>& advance) {
  const std::u32string_view all(cps);
  size_t start = 0, last_space = std::u32string::npos;
  for (size_t i = 0; i < cps.size();) {
    if (cps[i] == U'\n') {
      start = i + 1;
      last_space = std::u32string::npos;
      ++i;
      continue;
    }
    if (cps[i] == U' ') last_space = i;
    const double w = i + 1 > start ? advance(all.substr(start, i - start + 1)) : 0.0;
    if (w > fw_px && last_space != std::u32string::npos && last_space > start) {
      cps[last_space] = U'\n';
      start = last_space + 1;
      last_space = std::u32string::npos;
      continue;  // the same character again, now on the new line
    }
    ++i;
  }
  return cps;
}

}  // namespace editor_test
