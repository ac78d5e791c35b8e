// The size of a line's type judged from the letters it holds. A word's ink
// box is as high as its tallest and deepest letters: a Cyrillic word without
// capitals, ascenders or descenders ("они", "сам") is only the x-height high,
// less than half a full line of the same type. Scaling each word's height by
// the share of a full line that its letters reach gives one value for every
// word of one type, and a larger one for a larger type.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanta::pagemind {

// The height a full line (capitals and ascenders to descenders) of the type
// of a word `height_px` high would have; none for a word without a letter or
// digit.
std::optional<double> word_type_height(std::string_view text, double height_px);

// One word of a line: its text and the top and height of its box.
struct LineWordBox {
  std::string_view text;
  int top = 0;
  int height = 0;
};

// The median of `word_type_height` over a line's words; 0 when no word has a
// letter or digit, and 0 when the word boxes are not the words' ink: on some
// lines Tesseract gives every word the line's box, so that three or more
// words of letters reaching different heights ("was", "the", "year") share
// one box to the pixel. Their heights then tell nothing of the type.
double line_type_height(const std::vector<LineWordBox>& words);

}  // namespace orvanta::pagemind
