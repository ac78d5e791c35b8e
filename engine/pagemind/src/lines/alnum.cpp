/*
 * Decides by Unicode category, then by numeric type, whether a character counts as a letter or
 * digit, and counts such characters in UTF-8 text.
 */
#include "lines/alnum.hpp"

#include <unicode/uchar.h>

#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind::detail {

bool is_alnum_char(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  switch (u_charType(cp)) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
      return true;
    default:
      break;
  }
  return u_getIntPropertyValue(cp, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

size_t count_alnum_chars(std::string_view utf8) {
  size_t n = 0;
  // Counts code points, not bytes: "é5-" gives 2.
  for (char32_t c : text::to_u32(utf8)) n += is_alnum_char(c) ? 1 : 0;
  return n;
}

}  // namespace orvanta::pagemind::detail
