// Cleaning text for XML and converting lengths to the format's whole units.
#include <cmath>

#include "orvanta/docx/docx.hpp"

namespace orvanta::docx {

namespace {

// Turns arbitrary bytes into UTF-8 text that XML can carry, and converts points and inches to
// whole units. xml_clean first scans for anything unusual and returns ordinary text as it is;
// otherwise it decodes one sequence at a time, putting U+FFFD for a malformed byte and dropping
// well-formed characters that XML forbids. The converters round to the nearest unit instead of
// cutting off the fraction.
bool xml_allowed(char32_t c) {
  if (c == 0x9 || c == 0xA || c == 0xD) return true;
  if (c >= 0x20 && c <= 0xD7FF) return true;
  if (c >= 0xE000 && c <= 0xFFFD) return true;
  return c >= 0x10000 && c <= 0x10FFFF;
}

void put_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when the bytes
// are not a well-formed sequence (surrogates and overlong forms included).
size_t decode(std::string_view s, size_t i, char32_t& c) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  size_t n = 0;
  // The smallest code point that needs this length. The bytes C0 80 decode to 0, which is below
  // 0x80, so that overlong form is refused.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed, and this test keeps the loop within
  // bounds.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string xml_clean(std::string_view text) {
  // Fast path: plain ASCII without controls needs no copy work beyond this scan.
  bool clean = true;
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80 || (b < 0x20 && b != 0x9 && b != 0xA && b != 0xD)) {
      clean = false;
      break;
    }
  }
  if (clean) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    const size_t n = decode(text, i, c);
    if (n == 0) {
      put_utf8(out, 0xFFFD);
      // Only one byte is skipped, so a good character after a broken lead byte survives: E2 41
      // becomes U+FFFD followed by "A".
      ++i;
      continue;
    }
    if (xml_allowed(c)) out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

// nearbyint follows the current rounding mode, by default ties to even: 13.5 pt gives 27, and
// 12.25 pt gives 24.5, rounded to 24.
long half_points(double pt) { return static_cast<long>(std::nearbyint(pt * 2.0)); }
long pt_to_twips(double pt) { return static_cast<long>(std::nearbyint(pt * 20.0)); }
long in_to_twips(double inches) {
  return static_cast<long>(std::nearbyint(inches * static_cast<double>(TWIPS_PER_INCH)));
}
long in_to_emu(double inches) {
  return static_cast<long>(std::nearbyint(inches * static_cast<double>(EMU_PER_INCH)));
}

}  // namespace orvanta::docx
