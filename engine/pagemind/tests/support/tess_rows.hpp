// A page's Tesseract reading made of rows of words: each row one line, its
// record made from its words as the page's pass makes it.
#pragma once

#include <vector>

#include "tesseract/line_parts.hpp"
#include "tesseract/lines_words.hpp"

namespace orvanta::pagemind::testing {

inline TessLine line_of(const std::vector<TessWord>& ws, int seq) {
  std::vector<const TessWord*> ptrs;
  for (const auto& w : ws) ptrs.push_back(&w);
  TessLine whole;
  whole.seq = seq;
  return line_of_words(whole, ptrs);
}

inline TessLinesWords page_of(const std::vector<std::vector<TessWord>>& rows) {
  TessLinesWords p;
  for (const auto& r : rows) {
    p.first.push_back(line_of(r, static_cast<int>(p.first.size())));
    p.second.insert(p.second.end(), r.begin(), r.end());
  }
  return p;
}

}  // namespace orvanta::pagemind::testing
