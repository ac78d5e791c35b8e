// The garbled-text test of a page's text layer and the word tests it counts.
#include <gtest/gtest.h>

#include <string>

#include "orvanta/layout/text.hpp"
#include "textlayer/garbled.hpp"

using namespace orvanta;
using namespace orvanta::pagemind;

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// n clean Russian words of five letters each.
std::string words(int n) { return repeat("слово ", n); }

std::u32string u(const std::string& s) { return text::to_u32(s); }

}  // namespace

TEST(GarbledLayer, CharacterShares) {
  struct Case {
    std::string text;
    bool want;
    const char* why;
  };
  const std::string a50 = repeat("a", 50);
  const Case cases[] = {
      {"", false, "empty"},
      {repeat("a", 49), false, "fewer than 50 letters"},
      // An unmapped font's traces count whatever the length of the layer.
      {"\"7+%-\uFFFD\uFFFD", true, "a short page of unmapped glyphs"},
      {repeat("a", 49) + "\uFFFD", true, "one replacement among 49 letters"},
      {repeat("\uE000", 80), true, "private code points only"},
      {"\"7+%-\n\n", true, "text without a single letter"},
      {" \n\t", false, "white space only"},
      {"Итого: 5\uF0B7", true, "one private-use glyph on a short page"},
      {repeat("a", 29) + repeat("\u0250", 20), false, "phonetic letters need 50 letters in all"},
      {a50 + "\uFFFD", true, "one replacement per 50 letters is 0.02"},
      {repeat("a", 51) + "\uFFFD", false, "1/51 is below 0.02"},
      {repeat("a", 49) + "\u0250", true, "one phonetic letter among 50 letters"},
      {repeat("a", 100) + repeat("|", 7), false, "seven bars never count"},
      {repeat("a", 400) + repeat("|", 8), true, "eight bars among 400 letters"},
      {repeat("a", 401) + repeat("|", 8), false, "eight bars among 401 letters"},
  };
  for (const auto& c : cases) EXPECT_EQ(_textlayer_looks_garbled(c.text), c.want) << c.why;
}

TEST(GarbledLayer, WordShares) {
  // Fewer than 20 words never decide, however bad they are.
  EXPECT_FALSE(_textlayer_looks_garbled(repeat("сл!ово ", 19)));
  // 1 junk word of 25 reaches 0.04; of 26 it does not.
  EXPECT_TRUE(_textlayer_looks_garbled(words(24) + "сл!ово"));
  EXPECT_FALSE(_textlayer_looks_garbled(words(25) + "сл!ово"));
  // Case breaks: 3 of 20 reach 0.15, 2 of 20 do not.
  EXPECT_TRUE(_textlayer_looks_garbled(words(17) + "aBc aBc aBc"));
  EXPECT_FALSE(_textlayer_looks_garbled(words(18) + "aBc aBc"));
  // Mixed script: 2 of 25 reach 0.08 ("о" Latin in a Cyrillic word).
  EXPECT_TRUE(_textlayer_looks_garbled(words(23) + "слoво слoво"));
  EXPECT_FALSE(_textlayer_looks_garbled(words(24) + "слoво"));
  // Digit breaks: 1 of 25.
  EXPECT_TRUE(_textlayer_looks_garbled(words(24) + "сл0во"));
  // Numbers, dashes and numero signs are no words and do not reach 20.
  EXPECT_FALSE(_textlayer_looks_garbled(words(18) + "2024 — № 17 сл!ово"));
  // A clean Russian page.
  EXPECT_FALSE(_textlayer_looks_garbled(
      repeat("Настоящим письмом сообщаем, что поставка товаров (по договору № 17) будет выполнена в срок! ", 4)));
}

TEST(GarbledLayer, WordTests) {
  EXPECT_FALSE(_has_embedded_junk(u("слово!")));  // the edge set removes it before the test
  EXPECT_TRUE(_has_embedded_junk(u("сл!ово")));
  EXPECT_TRUE(_has_embedded_junk(u("a|b")));
  EXPECT_TRUE(_has_embedded_junk(u("a~b")));
  EXPECT_FALSE(_has_embedded_junk(u("!ab")));
  EXPECT_TRUE(_has_embedded_junk(u("$abc")));
  EXPECT_FALSE(_has_embedded_junk(u("$100")));

  EXPECT_FALSE(_has_mixed_script_run(u("PDF-файл")));
  EXPECT_TRUE(_has_mixed_script_run(u("PDFфайл")));
  EXPECT_TRUE(_has_mixed_script_run(u("cлово")));  // Latin "c" look-alike
  EXPECT_FALSE(_has_mixed_script_run(u("abc1где")));

  EXPECT_TRUE(_has_latin_upper_after_lower(u("aжжB")));  // Cyrillic leaves the flag alone
  EXPECT_FALSE(_has_latin_upper_after_lower(u("Word")));
  EXPECT_FALSE(_has_latin_upper_after_lower(u("ГОСТ")));
  EXPECT_FALSE(_has_latin_upper_after_lower(u("ABC")));

  EXPECT_TRUE(_has_digit_break(u("a1B")));
  EXPECT_TRUE(_has_digit_break(u("A12b")));
  EXPECT_TRUE(_has_digit_break(u("ж3Ж")));
  EXPECT_FALSE(_has_digit_break(u("A1B")));
  EXPECT_FALSE(_has_digit_break(u("a12")));
  EXPECT_FALSE(_has_digit_break(u("12ab")));
  EXPECT_TRUE(_has_digit_break(u("\u00B23b")));  // superscript two is a run character
}

TEST(GarbledLayer, Whitespace) {
  EXPECT_TRUE(_layer_is_space(U' '));
  EXPECT_TRUE(_layer_is_space(U'\n'));
  EXPECT_TRUE(_layer_is_space(0x00A0));
  EXPECT_TRUE(_layer_is_space(0x2029));
  EXPECT_TRUE(_layer_is_space(0x001F));
  EXPECT_FALSE(_layer_is_space(U'a'));
  EXPECT_EQ(_layer_strip(U"\u00A0 ab c\n\t"), U"ab c");
}
