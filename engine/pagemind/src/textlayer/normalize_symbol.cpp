#include "textlayer/normalize_symbol.hpp"

#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace detail {
const std::map<char32_t, char32_t> SYMBOL_TO_UNICODE = {
    {U'\uF0B7', U'\u2022'}, {U'\uF0A7', U'\u25AA'}, {U'\uF0D8', U'\u2022'}, {U'\uF06C', U'\u2022'},
    {U'\uF02D', U'\u2013'}, {U'\uF0FC', U'\u2713'}, {U'\uF0E0', U'\u2192'},
};
}  // namespace detail

std::string _normalize_symbol_text(const std::string& text) {
  if (text.empty()) return text;
  // Only text that holds a private-use character can change; other text
  // (and its bytes, invalid ones included) passes as it is.
  if (text.find("\xEF\x80") == std::string::npos && text.find("\xEF\x81") == std::string::npos &&
      text.find("\xEF\x82") == std::string::npos && text.find("\xEF\x83") == std::string::npos)
    return text;
  std::u32string cps = text::to_u32(text);
  for (char32_t& c : cps) {
    auto it = detail::SYMBOL_TO_UNICODE.find(c);
    if (it != detail::SYMBOL_TO_UNICODE.end()) c = it->second;
  }
  return text::to_utf8(cps);
}

}  // namespace orvanta::pagemind
