#include "textlayer/garbled.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "orvanta/layout/env.hpp"
#include "orvanta/layout/text.hpp"
#include "textlayer/log.hpp"

namespace orvanta::pagemind {

namespace {

bool is_letter(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
      return true;
    default:
      return false;
  }
}

bool is_decimal(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }

// A letter, or a number character that is not a decimal digit.
bool is_run_char(char32_t c) {
  if (is_letter(c)) return true;
  const auto t = u_charType(static_cast<UChar32>(c));
  return t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_small_anchor(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= 0x430 && c <= 0x44F) || c == 0x451; }

bool is_edge(char32_t c) {
  switch (c) {
    case U'.': case U',': case U';': case U':': case U'(': case U')': case U'[': case U']':
    case U'{': case U'}': case 0xAB: case 0xBB: case U'"': case U'\'': case U'-': case 0x2014:
    case 0x2013: case 0x2026: case 0x2116: case U'!': case U'?':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool _layer_is_space(char32_t c) {
  const auto u = static_cast<UChar32>(c);
  if (u_charType(u) == U_SPACE_SEPARATOR) return true;
  const auto d = u_charDirection(u);
  return d == U_WHITE_SPACE_NEUTRAL || d == U_BLOCK_SEPARATOR || d == U_SEGMENT_SEPARATOR;
}

std::u32string _layer_strip(std::u32string_view t) {
  size_t a = 0, b = t.size();
  while (a < b && _layer_is_space(t[a])) ++a;
  while (b > a && _layer_is_space(t[b - 1])) --b;
  return std::u32string(t.substr(a, b - a));
}

bool _has_embedded_junk(std::u32string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const bool prev = i > 0 && is_letter(s[i - 1]);
    const bool next = i + 1 < s.size() && is_letter(s[i + 1]);
    const char32_t c = s[i];
    if (c == U'$' && next) return true;
    if ((c == U'!' || c == U'|' || c == U'~') && prev && next) return true;
  }
  return false;
}

bool _has_mixed_script_run(std::u32string_view core) {
  bool cyr = false, lat = false;
  for (char32_t c : core) {
    if (!is_run_char(c)) {
      cyr = lat = false;
      continue;
    }
    const text::Script script = text::script_of(c);
    cyr = cyr || script == text::Script::cyrillic;
    lat = lat || script == text::Script::latin;
    if (cyr && lat) return true;
  }
  return false;
}

bool _has_latin_upper_after_lower(std::u32string_view core) {
  bool seen_lower = false;
  for (char32_t c : core) {
    if (c >= U'a' && c <= U'z') {
      seen_lower = true;
    } else if (c >= U'A' && c <= U'Z' && seen_lower) {
      return true;
    }
  }
  return false;
}

bool _has_digit_break(std::u32string_view core) {
  size_t i = 0;
  while (i < core.size()) {
    if (!is_decimal(core[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < core.size() && is_decimal(core[j])) ++j;
    if (i > 0 && j < core.size()) {
      const char32_t before = core[i - 1], after = core[j];
      if (is_run_char(before) && is_run_char(after) && (is_small_anchor(before) || is_small_anchor(after)))
        return true;
    }
    i = j;
  }
  return false;
}

bool _textlayer_looks_garbled(std::string_view text_utf8) {
  if (text_utf8.empty()) return false;
  const std::u32string t = text::to_u32(text_utf8);
  long letters = 0, phonetic = 0, priv = 0, bars = 0;
  for (char32_t c : t) {
    if (is_letter(c)) ++letters;
    if (c >= 0x250 && c <= 0x2FF) ++phonetic;
    if ((c >= 0xE000 && c <= 0xF8FF) || c == 0xFFFD) ++priv;
    if (c == U'|') ++bars;
  }
  // Replacement and private-use glyphs are what an unmapped font leaves, and a
  // short layer ("Phone" read as "\"7+%-" and two of them) is as broken as a
  // long one: their share counts whatever the length.
  if (priv > 0 && priv / static_cast<double>(std::max(letters, 1L)) >= 0.02) return true;
  // A font without a Unicode map can also give plain ASCII codes ("Phone" as
  // "\"7+%-"): a layer that holds text but not one letter tells nothing a
  // reader could use, and the page is read from its image.
  if (letters == 0) {
    for (char32_t c : t)
      if (!_layer_is_space(c)) return true;
  }
  if (letters < 50) return false;
  const double nl = static_cast<double>(letters);
  if (phonetic / nl >= 0.02) return true;
  if (bars > 7 && bars / nl >= 0.02) return true;

  long words = 0, junk = 0, mixed = 0, case_break = 0, digit_break = 0;
  size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && _layer_is_space(t[i])) ++i;
    size_t j = i;
    while (j < t.size() && !_layer_is_space(t[j])) ++j;
    if (j > i) {
      size_t a = i, b = j;
      while (a < b && is_edge(t[a])) ++a;
      while (b > a && is_edge(t[b - 1])) --b;
      const std::u32string_view core(t.data() + a, b - a);
      bool any_letter = false;
      for (char32_t c : core) any_letter = any_letter || is_letter(c);
      if (any_letter) {
        ++words;
        if (_has_embedded_junk(core)) ++junk;
        if (_has_mixed_script_run(core)) ++mixed;
        if (_has_latin_upper_after_lower(core)) ++case_break;
        if (_has_digit_break(core)) ++digit_break;
      }
    }
    i = j;
  }
  if (words < 20) return false;
  const double nw = static_cast<double>(words);
  return junk / nw >= 0.04 || mixed / nw >= 0.08 || case_break / nw >= 0.15 || digit_break / nw >= 0.04;
}

bool _doc_layer_is_garbled(docbase::Doc& doc, bool use_text_layer, int max_pages) {
  if (!use_text_layer) return false;
  if (switch_set("ORVANTA_NODOCGARBLED")) return false;
  std::vector<bool> verdicts;
  for (int i = 0; i < doc.page_count(); ++i) {
    if (max_pages > 0 && i >= max_pages) break;
    const int index = i + 1;
    std::string t;
    try {
      t = doc[i].get_text();  // a page lost from the file fails here too
    } catch (...) {
      detail::textlayer_note("text of page " + std::to_string(index) + " left out of the document vote",
                             std::current_exception());
      continue;
    }
    if (_layer_strip(text::to_u32(t)).empty()) continue;
    verdicts.push_back(_textlayer_looks_garbled(t));
  }
  const auto n = static_cast<long>(verdicts.size());
  if (n < detail::DOC_GARBLED_MIN) return false;
  long g = 0;
  for (bool v : verdicts) g += v ? 1 : 0;
  return static_cast<double>(g) >= std::max(detail::DOC_GARBLED_SHARE * static_cast<double>(n),
                                             static_cast<double>(detail::DOC_GARBLED_MIN));
}

}  // namespace orvanta::pagemind
