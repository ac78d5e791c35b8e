// ICU helpers of the recogniser: patterns compiled once, searched leftmost,
// case mapping and white space by Unicode properties.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace orvanta::blankforms::detail {

icu::UnicodeString ustr(std::string_view s);
std::string utf8(const icu::UnicodeString& s);

// A compiled pattern; shared read-only, every search makes its own matcher.
class Pattern {
 public:
  Pattern(const char* pattern, uint32_t flags);
  // The whole leftmost match and its groups; empty when there is none.
  std::vector<std::string> search(std::string_view text) const;
  bool full_match(std::string_view text) const;
  std::string replace_all(std::string_view text, std::string_view with) const;

 private:
  std::unique_ptr<icu::RegexPattern> re_;
};

bool is_ws(UChar32 c);

// Lower case (simple case mapping) with the Latin letters that look like
// Cyrillic ones made those ("A" and "a" -> "а", "OKNO" -> "окпо"), one code
// point for one, so positions in the key are positions in the input: the key a
// printed label is looked for by. A photographed form's labels come back from
// Tesseract in Latin look-alikes as often as not; the text itself is never
// rewritten with it.
icu::UnicodeString match_key_u(const icu::UnicodeString& s);
std::string match_key(std::string_view text);
icu::UnicodeString strip_ws_u(const icu::UnicodeString& s);

}  // namespace orvanta::blankforms::detail
