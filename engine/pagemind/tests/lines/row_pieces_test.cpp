#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace orvanta::pagemind
