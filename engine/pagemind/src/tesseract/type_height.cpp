#include "tesseract/type_height.hpp"

#include <cmath>
#include <map>

#include "lines/stats.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

// Shares of a full line's ink height, measured on 12-pt serif type scanned
// at 300 dpi (46 px full line): lower-case letters alone reach 0.53 (the
// x-height, with the blur of a scan), capitals, digits and ascenders 0.74;
// descenders add 0.26, a comma 0.18. Brackets and bars reach beyond both:
// a word with one is 1.2 full lines high.
constexpr double TOP_X = 0.53;
constexpr double TOP_CAP = 0.74;
constexpr double TOP_BRACKET = 0.8;
constexpr double DROP_COMMA = 0.18;
constexpr double DROP_DESC = 0.26;
constexpr double DROP_BRACKET = 0.4;

bool in(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }

// Lower-case letters that stay within the x-height.
bool x_height_only(char32_t c) {
  return in(c, U"acemnorsuvwxz") || in(c, U"авгдежзиклмнопрстухцчшщъыьэюя");
}

bool descends(char32_t c) { return in(c, U"gjpqy") || in(c, U"друщфцДЦЩ"); }

bool bracket(char32_t c) { return in(c, U"()[]{}|"); }

}  // namespace

std::optional<double> word_type_height(std::string_view text, double height_px) {
  double top = 0, drop = 0;
  bool letters = false;
  for (char32_t c : text::to_u32(text)) {
    if (text::is_alnum(c)) letters = true;
    if (bracket(c)) {
      top = std::max(top, TOP_BRACKET);
      drop = std::max(drop, DROP_BRACKET);
    } else if (text::is_letter(c) && text::is_lower(c) && x_height_only(c)) {
      top = std::max(top, TOP_X);
    } else if (text::is_alnum(c) || in(c, U"/\\\"'“”‘’!?%&#@$№§")) {
      top = std::max(top, TOP_CAP);
    }
    if (descends(c)) drop = std::max(drop, DROP_DESC);
    else if (in(c, U",;„‚")) drop = std::max(drop, DROP_COMMA);
  }
  if (!letters || !(height_px > 0)) return std::nullopt;
  return height_px / (top + drop);
}

double line_type_height(const std::vector<LineWordBox>& words) {
  std::vector<double> hs;
  for (const auto& w : words)
    if (auto v = word_type_height(w.text, w.height)) hs.push_back(*v);
  // Words of one box whose letters give them different type heights: the
  // box is the line's, not the words'. Where most of them agree, they are
  // words fitted to their ink alike and one of them read with a capital it
  // does not have ("Man" among "пакета" and "из").
  for (size_t i = 0; i < words.size(); ++i) {
    size_t same = 0;
    std::map<long, size_t> types;
    for (const auto& w : words) {
      if (w.top != words[i].top || w.height != words[i].height) continue;
      if (auto v = word_type_height(w.text, w.height)) {
        ++same;
        ++types[std::lround(*v * 100)];
      }
    }
    size_t most = 0;
    for (const auto& [t, n] : types) most = std::max(most, n);
    if (same >= 3 && types.size() >= 2 && 3 * most < 2 * same) return 0.0;
  }
  return detail::median(hs);
}

}  // namespace orvanta::pagemind
