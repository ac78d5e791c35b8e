// White space as the text layer counts it: Unicode white space plus the
// information separators U+001C..U+001F.
#pragma once

#include <string>
#include <string_view>

#include "orvanta/layout/text.hpp"

namespace orvanta::textpass {

inline bool layer_space(char32_t c) { return text::is_space(c) || (c >= 0x1C && c <= 0x1F); }

inline bool is_blank_text(std::string_view utf8) {
  for (char32_t c : text::to_u32(utf8))
    if (!layer_space(c)) return false;
  return true;
}

}  // namespace orvanta::textpass
