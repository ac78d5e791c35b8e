/*
 * Lets callers that hold UTF-8 use ICU: text is decoded to UTF-16, worked on there and encoded
 * again. A pattern is compiled once in its constructor, and each call then builds its own matcher,
 * so calls share nothing but the compiled pattern. Match keys are made one code point at a time,
 * first lower case and then the look-alike letter, in that order because the twin table knows
 * small letters only. The digit and white-space tests go by Unicode properties and not by ASCII
 * ranges.
 */
#include "unicode.hpp"

#include <stdexcept>

#include <unicode/uchar.h>
#include <unicode/locid.h>

#include "orvanta/blankforms/blankforms.hpp"

namespace orvanta::blankforms::detail {

// Lengths and positions in the result count UTF-16 units, not bytes.
icu::UnicodeString ustr(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

Pattern::Pattern(const char* pattern, uint32_t flags) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError pe;
  re_.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, pe, status));
  if (U_FAILURE(status)) throw std::logic_error(std::string("bad pattern: ") + pattern);
}

std::vector<std::string> Pattern::search(std::string_view text) const {
  UErrorCode status = U_ZERO_ERROR;
  // Must stay a named local: the matcher refers to this string and does not copy it.
  const icu::UnicodeString u = ustr(text);
  std::unique_ptr<icu::RegexMatcher> m(re_->matcher(u, status));
  if (U_FAILURE(status)) throw std::runtime_error("regex matcher");
  std::vector<std::string> out;
  if (!m->find(status) || U_FAILURE(status)) return out;
  // Index 0 is the whole match. A group that took no part gives an empty string, so the indexes of
  // later groups do not shift.
  for (int32_t g = 0; g <= m->groupCount(); ++g) out.push_back(utf8(m->group(g, status)));
  return out;
}

// The pattern must cover the whole text: for the date pattern "12.03.2024г." is a hit in search
// but not here.
bool Pattern::full_match(std::string_view text) const {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString u = ustr(text);
  std::unique_ptr<icu::RegexMatcher> m(re_->matcher(u, status));
  if (U_FAILURE(status)) throw std::runtime_error("regex matcher");
  const bool ok = m->matches(status);
  return ok && U_SUCCESS(status);
}

std::string Pattern::replace_all(std::string_view text, std::string_view with) const {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString u = ustr(text);
  std::unique_ptr<icu::RegexMatcher> m(re_->matcher(u, status));
  if (U_FAILURE(status)) throw std::runtime_error("regex matcher");
  // ICU reads "$" and the backslash in the replacement as group references and escapes, so literal
  // ones must be escaped by the caller.
  const icu::UnicodeString r = m->replaceAll(ustr(with), status);
  if (U_FAILURE(status)) throw std::runtime_error("regex replace");
  return utf8(r);
}

namespace {

// Small Latin letters and the small Cyrillic ones they are taken for; "n"
// stands for "п" ("ОКПО" read as "OKNO").
UChar32 cyrillic_twin(UChar32 c) {
  // The case labels are Latin and the results Cyrillic. Some pairs are alike only as capitals,
  // such as "B" and "В" or "H" and "Н", hence "b" to "в" and "h" to "н".
  switch (c) {
    case u'a': return u'а';
    case u'b': return u'в';
    case u'c': return u'с';
    case u'e': return u'е';
    case u'h': return u'н';
    case u'k': return u'к';
    case u'm': return u'м';
    case u'n': return u'п';
    case u'o': return u'о';
    case u'p': return u'р';
    case u't': return u'т';
    case u'x': return u'х';
    case u'y': return u'у';
    default: return c;
  }
}

}  // namespace

icu::UnicodeString match_key_u(const icu::UnicodeString& s) {
  icu::UnicodeString out;
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    out.append(cyrillic_twin(u_tolower(c)));
    i += U16_LENGTH(c);
  }
  return out;
}

// Positions agree with the input by code point, not by byte: a one-byte Latin "a" becomes a
// two-byte "а".
std::string match_key(std::string_view text) { return utf8(match_key_u(ustr(text))); }

// The controls 0x1c to 0x1f lack the Unicode White_Space property and are added by hand.
bool is_ws(UChar32 c) { return u_isUWhiteSpace(c) || (c >= 0x1c && c <= 0x1f); }

// Text of white space alone brings b up to e, which skips the second loop and gives an empty
// string.
icu::UnicodeString strip_ws_u(const icu::UnicodeString& s) {
  int32_t b = 0, e = s.length();
  while (b < e && is_ws(s.char32At(b))) b = s.moveIndex32(b, 1);
  while (e > b) {
    const int32_t p = s.moveIndex32(e, -1);
    if (!is_ws(s.char32At(p))) break;
    e = p;
  }
  return icu::UnicodeString(s, b, e - b);
}

// Full case mapping, which may change the length, unlike match_key; the root locale keeps the
// result independent of the machine's language.
std::string lower(std::string_view text) {
  icu::UnicodeString u = ustr(text);
  u.toLower(icu::Locale::getRoot());
  return utf8(u);
}

bool has_digit(std::string_view text) {
  const icu::UnicodeString u = ustr(text);
  for (int32_t i = 0; i < u.length();) {
    const UChar32 c = u.char32At(i);
    const int t = u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE);
    if (t == U_NT_DECIMAL || t == U_NT_DIGIT) return true;
    i += U16_LENGTH(c);
  }
  return false;
}

std::string strip_ws(std::string_view text) { return utf8(strip_ws_u(ustr(text))); }

}  // namespace orvanta::blankforms::detail
