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

// The text without layer white space at either end.
inline std::string layer_strip(std::string_view utf8) {
  const std::u32string u = text::to_u32(utf8);
  size_t a = 0, b = u.size();
  while (a < b && layer_space(u[a])) ++a;
  while (b > a && layer_space(u[b - 1])) --b;
  if (a == 0 && b == u.size()) return std::string(utf8);
  return text::to_utf8(std::u32string_view(u).substr(a, b - a));
}

}  // namespace orvanta::textpass
