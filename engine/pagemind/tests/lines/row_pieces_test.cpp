#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lines/row_fragments.hpp"

namespace orvanta::pagemind {
namespace {

TessLine piece(int left, int top, int right, const std::string& text) {
  TessLine ln;
  ln.bbox = {left, top, right, top + 40};
  ln.text = text;
  ln.h = 32;
  ln.conf = 95;
  return ln;
}

// A leaning row that Tesseract read as two lines, the cut falling inside a
// word ("Пет" | "рович,"): the touching pieces give the word back whole.
// Pieces a word space apart, or whose second piece opens a new sentence or
// with no letter, are joined by a space.
TEST(RowPieces, AWordCutWhereALeaningRowPartsIsOneWord) {
  struct Case {
    const char* what;
    int second_left;
    const char* second;
    const char* joined;
  };
  const std::vector<Case> cases = {
      {"word cut", 1785, "рович, именуемый в", "Алексей Петрович, именуемый в"},
      {"word space", 1797, "рович, именуемый в", "Алексей Пет рович, именуемый в"},
      {"new sentence", 1785, "Иван, именуемый", "Алексей Пет Иван, именуемый"},
      {"bracket", 1785, "(рович)", "Алексей Пет (рович)"},
  };
  for (const Case& c : cases) {
    const auto out = _join_row_pieces({piece(1517, 660, 1783, "Алексей Пет"), piece(c.second_left, 668, 2213, c.second)});
    ASSERT_EQ(out.size(), 1u) << c.what;
    EXPECT_EQ(out[0].text, c.joined) << c.what;
  }
}


// A photographed justified line that Tesseract read as two lines, cut at one
// of its stretched spaces ("…с одной стороны," | "и гражданка…"): the gap
// is as wide as the line's other blanks, wider than a plain word space, and
// the pieces are one line. Where the line's own blanks are narrow, the same
// gap is a gutter between columns and keeps them apart; without the words
// nothing tells, and the pieces stay apart.
TEST(RowPieces, PiecesAsFarApartAsTheLinesOwnBlanksAreOneLine) {
  for (const int blank : {41, 18}) {
    std::vector<TessWord> words;
    auto add_words = [&](int left, int top, int h, const std::vector<std::string>& texts) {
      int x = left;
      for (const std::string& t : texts) {
        const int w = 24 * static_cast<int>(t.size() / 2);
        words.push_back({{x, top, x + w, top + h}, t, 0.95, {}});
        x += w + blank;
      }
      return x - blank;
    };
    TessLine a = piece(370, 716, 0, "дальнейшем «Наймодатель», с одной стороны,");
    a.bbox[2] = add_words(370, 716, 52, {"дальнейшем", "«Наймодатель»,", "с", "одной", "стороны,"});
    a.bbox[3] = 768;
    TessLine b = piece(a.bbox[2] + 42, 736, 0, "и гражданка Российской Федерации");
    b.bbox[2] = add_words(b.bbox[0], 736, 46, {"и", "гражданка", "Российской", "Федерации"});
    b.bbox[3] = 782;
    EXPECT_EQ(_join_row_pieces({a, b}, 0.6, words).size(), blank == 41 ? 1u : 2u) << blank;
    EXPECT_EQ(_join_row_pieces({a, b}).size(), 2u) << blank;
  }
}

}  // namespace
}  // namespace orvanta::pagemind
