// A Tesseract line made of words given by their texts and spans across, all
// of one row: for tests of the steps that cut lines at their words.
#pragma once

#include <string>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind::testing {

struct WordSpan {
  const char* text;
  int x0, x1;
};

// The line `seq` of words `ws` standing from `top`, `height` px high; its
// words go to the end of `words`, keyed as line `seq` of their own block.
inline TessLine word_line(int seq, int top, int height, const std::vector<WordSpan>& ws, std::vector<TessWord>& words) {
  TessLine ln;
  std::string text;
  ln.bbox = {ws.front().x0, top, ws.back().x1, top + height};
  for (const WordSpan& w : ws) {
    words.push_back(TessWord{{w.x0, top, w.x1, top + height}, w.text, 0.95, {seq + 1, 1, 1}});
    text += (text.empty() ? "" : " ") + std::string(w.text);
  }
  ln.text = text, ln.seq = seq, ln.h = height, ln.conf = 95;
  return ln;
}

}  // namespace orvanta::pagemind::testing
