// A page's Tesseract lines taken apart into their words, and lines made of
// some of a line's words: a line that runs onto a figure keeps its words off
// it, a line read across two blocks side by side becomes one line a block.
#pragma once

#include <optional>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// The words of the line `line` of the page's pass, left to right, when they
// give its text back (words joined by blanks); nothing otherwise. Lines are
// numbered (`seq`) in the order their words' line keys first come.
class LineWords {
 public:
  explicit LineWords(const std::vector<TessWord>& words);
  std::optional<std::vector<const TessWord*>> of(const TessLine& line) const;

 private:
  std::vector<std::vector<const TessWord*>> by_seq_;
};

// The words of each line of a page's pass, taken before some words get new
// texts (`words` must stay in place), to give every line its words' new
// texts after.
class LineTexts {
 public:
  LineTexts(const std::vector<TessLine>& lines, const std::vector<TessWord>& words);
  // Each line whose words gave its text back reads as its words now.
  void retext(std::vector<TessLine>& lines) const;

 private:
  std::vector<std::optional<std::vector<const TessWord*>>> of_;
};

// A line like `whole` made of `words` (not empty): its box, text, confidence,
// word height and type height from them.
TessLine line_of_words(const TessLine& whole, const std::vector<const TessWord*>& words);

}  // namespace orvanta::pagemind
