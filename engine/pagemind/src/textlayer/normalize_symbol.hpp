// Pictogram-font characters of a PDF text layer made visible.
#pragma once

#include <map>
#include <string>

namespace orvanta::pagemind {

namespace detail {
// The private-use code points that bullets and marks of pictogram fonts
// carry, and the standard characters shown for them.
extern const std::map<char32_t, char32_t> SYMBOL_TO_UNICODE;
}  // namespace detail

// Every character of SYMBOL_TO_UNICODE replaced by its visible character;
// all others unchanged.
std::string _normalize_symbol_text(const std::string& text);

}  // namespace orvanta::pagemind
