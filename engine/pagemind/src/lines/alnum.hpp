// Letters and digits as the line passes count them: every Unicode letter
// category and every character with a numeric value (digits of any script,
// superscripts, fractions, Roman numerals).
#pragma once

#include <string_view>

namespace orvanta::pagemind::detail {

bool is_alnum_char(char32_t c);
size_t count_alnum_chars(std::string_view utf8);

}  // namespace orvanta::pagemind::detail
