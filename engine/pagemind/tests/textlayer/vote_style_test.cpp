// The style vote over text-layer spans and the pictogram-character mapping.
#include <gtest/gtest.h>

#include "textlayer/normalize_symbol.hpp"
#include "textlayer/vote_style.hpp"

using namespace orvanta::pagemind;
using orvanta::docbase::TextDictSpan;

namespace {
TextDictSpan span(const std::string& text, double size, const std::string& font, int flags = 0) {
  return TextDictSpan{text, size, font, flags};
}
}  // namespace

TEST(VoteStyle, Cases) {
  struct Case {
    std::vector<TextDictSpan> spans;
    VotedStyle want;
  };
  const std::string forty(40, 'a');
  const std::vector<Case> cases = {
      {{}, {10.0, false, false, ""}},
      // Pictogram fonts give the size but no font, bold or italic.
      {{span("\uF0B7", 14, "Symbol", 16), span("x", 12, "Wingdings", 2)}, {13.0, false, false, ""}},
      // A bullet in Symbol does not become the line's font.
      {{span("\uF0B7", 14, "Symbol"), span(forty, 10, "Arial", 16)}, {12.0, true, false, "Arial"}},
      {{span("a", 10, "A"), span("b", 11, "A")}, {10.0, false, false, "A"}},    // median 10.5 -> 10
      {{span("a", 11, "A"), span("b", 12, "A")}, {12.0, false, false, "A"}},    // median 11.5 -> 12
      {{span("a", 9.6, "A")}, {10.0, false, false, "A"}},
      {{span("b", 7, "A"), span("a", 30, "A"), span("c", 9, "A")}, {9.0, false, false, "A"}},
      // Exactly half bold is not bold; one character more is.
      {{span("0123456789", 10, "A", 16), span("0123456789", 10, "A", 0)}, {10.0, false, false, "A"}},
      {{span("0123456789a", 10, "A", 16), span("0123456789", 10, "A", 0)}, {10.0, true, false, "A"}},
      {{span("abc", 10, "A", 2), span("de", 10, "B", 18)}, {10.0, false, true, "A"}},
      // Equal weights: the font met first.
      {{span("abc", 10, "Times"), span("xyz", 10, "Arial")}, {10.0, false, false, "Times"}},
      // Weights count characters, not bytes.
      {{span("Счёт", 10, "Cyr"), span("abcde", 10, "Lat")}, {10.0, false, false, "Lat"}},
      {{span("Счёт-ф", 10, "Cyr"), span("abcde", 10, "Lat")}, {10.0, false, false, "Cyr"}},
      // The only non-pictogram span has empty text: its font still wins.
      {{span("\uF0B7", 12, "SymbolMT"), span("", 0, "Arial", 16)}, {12.0, false, false, "Arial"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(_vote_style(cases[i].spans), cases[i].want) << i;
}

TEST(VoteStyle, PictogramFontNames) {
  for (const char* yes : {"SymbolMT", "ABCDEF+Wingdings-Regular", "Webdings", "Marlett", "ZapfDingbats"})
    EXPECT_TRUE(_is_symbol_font(yes)) << yes;
  for (const char* no : {"Arial", "", "LiberationSerif-Bold"}) EXPECT_FALSE(_is_symbol_font(no)) << no;
}

TEST(NormalizeSymbolText, MapsPrivateUseMarks) {
  EXPECT_EQ(_normalize_symbol_text(""), "");
  EXPECT_EQ(_normalize_symbol_text("\uF0B7 Item"), "\u2022 Item");
  EXPECT_EQ(_normalize_symbol_text("\uF0D8"), "\u2022");
  EXPECT_EQ(_normalize_symbol_text("\uF0A7\uF06C\uF02D\uF0FC\uF0E0"), "\u25AA\u2022\u2013\u2713\u2192");
  EXPECT_EQ(_normalize_symbol_text("Товарная накладная \uF0FC"), "Товарная накладная \u2713");
  EXPECT_EQ(_normalize_symbol_text("\uF0B8 stays"), "\uF0B8 stays");
}
