/*
 * Reduces a line's spans to one style with two separate votes. The size is a median in which each
 * span with text counts once, pictogram fonts included; weight, slant and font name are counted by
 * characters, with pictogram spans left out.
 */
#include "textlayer/vote_style.hpp"

#include <algorithm>
#include <cmath>

#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

bool _is_symbol_font(std::string_view name) {
  if (name.empty()) return false;
  const std::string low = text::lower(name);
  // A substring match, so a subset name such as "ABCDEF+Wingdings-Regular" is found through
  // "wingding".
  for (std::string_view hint : detail::SYMBOL_FONT_HINTS) {
    if (low.find(hint) != std::string::npos) return true;
  }
  return false;
}

VotedStyle _vote_style(const std::vector<docbase::TextDictSpan>& spans) {
  std::vector<double> sizes;
  for (const auto& s : spans) {
    if (!s.text.empty()) sizes.push_back(s.size);
  }

  std::vector<std::pair<std::string, size_t>> weights;  // in order of first occurrence
  size_t total = 0, bold = 0, italic = 0;
  for (const auto& s : spans) {
    if (_is_symbol_font(s.font)) continue;
    const size_t n = text::length(s.text);
    auto it = std::find_if(weights.begin(), weights.end(), [&](const auto& w) { return w.first == s.font; });
    if (it == weights.end()) {
      weights.push_back({s.font, n});
    } else {
      it->second += n;
    }
    total += n;
    if (s.flags & docbase::TEXT_FLAG_BOLD) bold += n;
    if (s.flags & docbase::TEXT_FLAG_ITALIC) italic += n;
  }

  VotedStyle out;
  if (!sizes.empty()) {
    std::sort(sizes.begin(), sizes.end());
    const size_t m = sizes.size() / 2;
    // Sizes 10 and 11 give 10.5, which rounds to 10; 11 and 12 give 11.5, which rounds to 12.
    const double median = sizes.size() % 2 ? sizes[m] : (sizes[m - 1] + sizes[m]) / 2.0;
    out.font_pt = round_half_even(median);
  }
  // A strict majority: 5 bold characters of 10 are not enough, 6 are.
  out.bold = total > 0 && 2 * bold > total;
  out.italic = total > 0 && 2 * italic > total;
  size_t best = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    // Strictly greater, so a tie keeps the earlier font. If all spans are in pictogram fonts, the
    // name stays empty.
    if (i == 0 || weights[i].second > best) {
      out.font_name = weights[i].first;
      best = weights[i].second;
    }
  }
  return out;
}

}  // namespace orvanta::pagemind
