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

// The median of `word_type_height` over a line's words (text, height); 0
// when no word has a letter or digit.
double line_type_height(const std::vector<std::pair<std::string_view, double>>& words);

}  // namespace orvanta::pagemind
