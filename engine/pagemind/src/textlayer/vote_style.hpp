// The style of a set of text-layer spans, voted by character count.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "orvanta/docbase/pdf.hpp"

namespace orvanta::pagemind {

namespace detail {
// Name parts of pictogram fonts (lower case).
inline constexpr std::array<std::string_view, 5> SYMBOL_FONT_HINTS = {"symbol", "wingding", "webding", "marlett",
                                                                       "dingbat"};
}  // namespace detail

struct VotedStyle {
  double font_pt = 10.0;  // a whole number of points
  bool bold = false;
  bool italic = false;
  std::string font_name;
  bool operator==(const VotedStyle&) const = default;
};

// True when the name (any case, any prefix or suffix) is that of a pictogram
// font; false for an empty name.
bool _is_symbol_font(std::string_view name);

// Size: the median of the sizes of the spans with text, rounded half to even
// (10 without such spans). Bold, italic and the font: the majority of the
// characters of the spans outside pictogram fonts; of equally weighted fonts
// the one met first.
VotedStyle _vote_style(const std::vector<docbase::TextDictSpan>& spans);

}  // namespace orvanta::pagemind
