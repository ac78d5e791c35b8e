#include "tesseract/flip.hpp"

#include <algorithm>

#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

constexpr double TOKEN_MIN_SCORE = 0.6;
// A page whose usable tokens are fewer than this share of its words may be
// upside down.
constexpr double FLIP_SURE_SHARE = 0.5;
constexpr std::u32string_view VOWELS = U"аеёиоуыэюяaeiouy";

bool word_like(const std::u32string& cps) {
  if (cps.size() < 4) return false;
  if (!std::all_of(cps.begin(), cps.end(), [](char32_t c) { return text::is_letter(c); }))
    return false;
  const auto lowered = text::to_u32(text::lower(text::to_utf8(cps)));
  return std::any_of(lowered.begin(), lowered.end(),
                     [](char32_t c) { return VOWELS.find(c) != std::u32string_view::npos; });
}

// Whether a token is a number as a page prints one: digits, alone or parted
// by single marks ("1 234,56", "12.03.2024", "10-15"), marks about it
// ("№12", "(3)", "45%."). Upright forms and invoices are mostly such
// tokens; type upside down reads as digits among letters ("00'S6Z").
bool number_like(const std::u32string& cps) {
  size_t a = 0, b = cps.size();
  while (a < b && !text::is_alnum(cps[a])) ++a;
  while (b > a && !text::is_alnum(cps[b - 1])) --b;
  if (a == b || !text::is_digit(cps[a]) || !text::is_digit(cps[b - 1])) return false;
  static constexpr std::u32string_view SEPARATORS = U".,/:- \u00a0";
  for (size_t i = a; i < b; ++i) {
    if (text::is_digit(cps[i])) continue;
    if (SEPARATORS.find(cps[i]) == std::u32string_view::npos || !text::is_digit(cps[i + 1])) return false;
  }
  return true;
}

}  // namespace

bool _flip_suspect(const std::vector<TessWord>& words) {
  size_t tokens = 0, wordy = 0, read = 0;
  for (const auto& w : words) {
    const auto cps = text::to_u32(w.text);
    if (cps.size() < 2) continue;
    if (!std::any_of(cps.begin(), cps.end(), [](char32_t c) { return text::is_alnum(c); })) continue;
    ++read;
    if (!(w.score >= TOKEN_MIN_SCORE)) continue;
    ++tokens;
    if (word_like(cps) || number_like(cps)) ++wordy;
  }
  if (tokens < static_cast<size_t>(FLIP_MIN_WORDS)) return true;
  // Type upside down reads as words of like letters, but unsurely: most of
  // them below the usable confidence.
  if (double(tokens) < FLIP_SURE_SHARE * double(read)) return true;
  return double(wordy) / double(tokens) < FLIP_WORDY;
}

}  // namespace orvanta::pagemind
