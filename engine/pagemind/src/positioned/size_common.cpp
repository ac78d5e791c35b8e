/*
 * Holds the text tests and size votes that the sizing passes build on. Text is decoded to code
 * points before white space is judged, so a multi-byte space counts as one character. The
 * paragraph lists hand out pointers to the page's own paragraphs, and a size written through them
 * changes the page.
 */
#include "positioned/size_common.hpp"

#include <algorithm>
#include <cmath>

#include "docx/blocks.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind::detail {

std::string strip_white(std::string_view text) {
  const auto u = text::to_u32(text);
  size_t a = 0, b = u.size();
  while (a < b && is_text_space(u[a])) ++a;
  while (b > a && is_text_space(u[b - 1])) --b;
  if (a == 0 && b == u.size()) return std::string(text);
  return text::to_utf8(std::u32string_view(u).substr(a, b - a));
}

size_t word_count(std::string_view text) {
  size_t n = 0;
  bool in_word = false;
  for (char32_t c : text::to_u32(text)) {
    const bool white = is_text_space(c);
    // Counts a word at its first character, so leading, trailing and repeated spaces add nothing.
    if (!white && !in_word) ++n;
    in_word = !white;
  }
  return n;
}

ParagraphPtr text_paragraph(const Element& el) {
  auto p = element_as<Paragraph>(el);
  if (!p || p->kind != "paragraph") return nullptr;
  for (char32_t c : text::to_u32(p->text)) {
    // One visible character is enough; a blank paragraph falls through to nullptr and stays out of
    // line counts and medians.
    if (!is_text_space(c)) return p;
  }
  return nullptr;
}

std::vector<ParagraphPtr> text_paragraphs(const LayoutPage& page) {
  std::vector<ParagraphPtr> out;
  for (const auto& el : page.elements) {
    if (auto p = text_paragraph(el)) out.push_back(std::move(p));
  }
  return out;
}

std::vector<std::pair<size_t, ParagraphPtr>> indexed_text_paragraphs(const LayoutPage& page) {
  std::vector<std::pair<size_t, ParagraphPtr>> out;
  for (size_t i = 0; i < page.elements.size(); ++i) {
    if (auto p = text_paragraph(page.elements[i])) out.emplace_back(i, std::move(p));
  }
  return out;
}

// `keyed` must hold at least one pair, as there is no key to return otherwise. Sizes 12, 10.4 and
// 9.6 of equal weight give 10, since the last two share that key.
double dominant_size(const std::vector<std::pair<double, double>>& keyed) {
  // Keys in order of first appearance with their summed weights.
  std::vector<std::pair<double, double>> sums;
  for (const auto& [size, weight] : keyed) {
    // Halves go to the even point: 10.5 counts as 10, 11.5 as 12.
    const double key = round_half_even(size);
    auto it = std::find_if(sums.begin(), sums.end(), [&](const auto& s) { return s.first == key; });
    if (it == sums.end()) {
      sums.emplace_back(key, weight);
    } else {
      it->second += weight;
    }
  }
  const auto best = std::max_element(sums.begin(), sums.end(), [](const auto& a, const auto& b) {
    return a.second < b.second;  // the first of equal maxima wins
  });
  return best->first;
}

double writable_pt(double pt) { return std::max(pt, 1.0); }

}  // namespace orvanta::pagemind::detail
