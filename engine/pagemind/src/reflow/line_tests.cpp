/*
 * Decides what one line of recognised text is, and joins a line's text to the text before it, for
 * the paragraph merge. The line tests mostly trim their input and hand a pattern to
 * `flow_pattern_matches`, which takes its compiled form from a cache shared by all threads.
 * Trimming and joining work on code points, not bytes, so Cyrillic letters and wide spaces count
 * as one character each. The join also consults a word list when a line ends in a hyphen.
 */
#include "reflow/line_tests.hpp"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "docx/blocks.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace detail {

namespace {

// The white-space set of the flow patterns written as an ICU set body.
constexpr std::string_view WS_SET =
    "\\t-\\r\\x{1C}-\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
    "\\x{202F}\\x{205F}\\x{3000}";

// `\s` and `\S` of the pattern notation made explicit, so that the engine's
// own idea of white space plays no part; `\d` is already category Nd there.
std::string to_icu(std::string_view pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\' && i + 1 < pattern.size()) {
      const char next = pattern[i + 1];
      if (next == 's' || next == 'S') {
        out += next == 's' ? "[" : "[^";
        out += WS_SET;
        out += "]";
      } else {
        // Both characters of any other escape are copied together; taken singly, the second
        // backslash of an escaped backslash could pair with a following `s`.
        out += pattern.substr(i, 2);
      }
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// Compiled patterns, made once each; a compiled pattern is shared by threads
// and every match makes its own matcher.
const icu::RegexPattern& compiled(std::string_view pattern) {
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<icu::RegexPattern>, std::less<>> cache;
  // Held through the compile as well, so two threads asking for a new pattern do not both build
  // it.
  std::lock_guard lock(guard);
  auto it = cache.find(pattern);
  if (it != cache.end()) return *it->second;
  const std::string icu_text = to_icu(pattern);
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  std::unique_ptr<icu::RegexPattern> re(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(icu_text), 0, where, status));
  if (U_FAILURE(status) || !re)
    throw std::invalid_argument("flow pattern does not compile: " + std::string(pattern));
  // Entries are not erased and map nodes do not move, so the reference stays good after the lock
  // is released.
  return *cache.emplace(std::string(pattern), std::move(re)).first->second;
}

}  // namespace

bool flow_pattern_matches(std::string_view pattern, std::string_view text, bool anchored) {
  const auto& re = compiled(pattern);
  // The matcher refers to this string without copying it, so it has to outlive `m`.
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(re.matcher(u, status));
  if (U_FAILURE(status)) throw std::runtime_error("flow pattern matcher failed");
  // `lookingAt` ties the match to the start alone; a pattern that must cover the whole text needs
  // its own `$`, as `ITEM_MARKER` has.
  const bool hit = anchored ? m->lookingAt(status) : m->find(0, status);
  if (U_FAILURE(status)) throw std::runtime_error("flow pattern match failed");
  return hit;
}

bool is_flow_space(char32_t c) { return is_text_space(c); }

std::string lstrip_flow(std::string_view text) {
  const auto u = text::to_u32(text);
  size_t a = 0;
  while (a < u.size() && is_flow_space(u[a])) ++a;
  return text::to_utf8(std::u32string_view(u).substr(a));
}

std::string rstrip_flow(std::string_view text) {
  const auto u = text::to_u32(text);
  size_t b = u.size();
  while (b > 0 && is_flow_space(u[b - 1])) --b;
  return text::to_utf8(std::u32string_view(u).substr(0, b));
}

}  // namespace detail

namespace {

// A letter or two on either side of a line-end hyphen is a syllable, not a
// word: such a break tells no compound, and the word list is not read for it.
bool halves_are_words(std::u32string_view head, std::u32string_view tail) {
  return head.size() >= 3 && tail.size() >= 3;
}

}  // namespace

std::string _flow_join_text(std::string_view prev, std::string_view nxt) {
  auto a = text::to_u32(detail::rstrip_flow(prev));
  const auto b = text::to_u32(detail::lstrip_flow(nxt));
  // Lets a caller build a paragraph up from an empty string without a leading space.
  if (a.empty()) return text::to_utf8(b);
  if (b.empty()) return text::to_utf8(a);
  const char32_t last = a.back();
  // Before a capital or a digit the hyphen stays and a space follows it, by the last return.
  if ((last == U'-' || last == U'\u2010') &&
      u_hasBinaryProperty(static_cast<UChar32>(b.front()), UCHAR_LOWERCASE)) {
    // The letters on both sides of the break.
    auto letter = [](char32_t c) { return u_isalpha(static_cast<UChar32>(c)) != 0; };
    // Starts at the hyphen and walks back over letters, so "well-know-" gives the head "know".
    size_t h = a.size() - 1;
    while (h > 0 && letter(a[h - 1])) --h;
    size_t t = 0;
    while (t < b.size() && letter(b[t])) ++t;
    const std::u32string_view head = std::u32string_view(a).substr(h, a.size() - 1 - h);
    const std::u32string_view tail = std::u32string_view(b).substr(0, t);
    // With "exam-" and "ple", a list knowing neither "exam-ple" nor both halves drops the hyphen,
    // giving "example".
    if (!halves_are_words(head, tail) || !_keeps_line_end_hyphen(head, tail, tesseract_word_list())) a.pop_back();
    return text::to_utf8(a + b);
  }
  return text::to_utf8(a + U' ' + b);
}

bool _keeps_line_end_hyphen(std::u32string_view head, std::u32string_view tail, const WordList& words) {
  if (words.empty() || !halves_are_words(head, tail)) return false;
  const std::string h = text::to_utf8(head), t = text::to_utf8(tail);
  // Asked first, so the joined word wins: if the list holds "notebook", "note-" and "book" lose
  // the hyphen even though both halves are words.
  if (words.contains(h + t)) return false;
  return words.contains(h + "-" + t) || (words.contains(h) && words.contains(t));
}

bool _is_toc_line(std::string_view text) {
  return detail::flow_pattern_matches(detail::TOC_LEADER_RE, text, false);
}

bool _starts_new_item(std::string_view text) {
  const std::string t = detail::lstrip_flow(text);
  // "1.2. Text" opens an item by its capital, while "12 apples" does not; after a dash or bullet
  // any character will do.
  return detail::flow_pattern_matches(detail::ITEM_START, t, true) ||
         detail::flow_pattern_matches(detail::BULLET_START, t, true);
}

std::optional<std::string> _after_misread_bullet(std::string_view text) {
  static constexpr std::u32string_view MISREAD_BULLETS = U"¢©®°.,●■";
  const std::u32string t = text::to_u32(text::strip(std::string(text)));
  // Three code points are the least that hold sign, space and letter, and checking the size first
  // keeps `t[0]` and `t[1]` in range. "... Word" fails here, its second character being a dot.
  if (t.size() < 3 || MISREAD_BULLETS.find(t[0]) == std::u32string_view::npos || !text::is_space(t[1]))
    return std::nullopt;
  const std::string rest = text::strip(text::to_utf8(t.substr(2)));
  const std::u32string r = text::to_u32(rest);
  // A sign before a figure, as in ". 5", is not taken for a bullet.
  if (r.empty() || !text::is_letter(r[0])) return std::nullopt;
  return rest;
}

bool _is_item_marker(std::string_view text) {
  // Trimmed at both ends because the pattern is bound at both: " 4) " passes, "4) Text" does not.
  return detail::flow_pattern_matches(detail::ITEM_MARKER, detail::rstrip_flow(detail::lstrip_flow(text)), true);
}

bool _labelled_field(std::string_view text) {
  // Two separate searches, so the label may stand before or after the blank; underscores with
  // digits alone do not pass.
  return detail::flow_pattern_matches(detail::TYPED_BLANK, text, false) &&
         detail::flow_pattern_matches(detail::LABEL_LETTER, text, false);
}

}  // namespace orvanta::pagemind
