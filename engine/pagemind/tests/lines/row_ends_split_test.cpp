#include <gtest/gtest.h>

#include "../support/word_line.hpp"
#include "lines/row_ends_split.hpp"

namespace orvanta::pagemind {
namespace {

// A clean scan's place and date read by Tesseract as one line with one space
// ("г. Тверь «12» марта 2026 г.") is cut into its two ends. A line that
// does not reach both text edges, a line of running text, a line whose
// white is a justified line's stretched spaces, and a line whose one end is
// more than half the text stay whole.
TEST(RowEndsSplit, PlaceAndDateReadAsOneLineAreCutIntoTheirTwoEnds) {
  using W = testing::WordSpan;
  auto line_at = [](int seq, int top, const std::vector<W>& ws, std::vector<TessWord>& words) {
    return testing::word_line(seq, top, 40, ws, words);
  };
  // Body lines fixing the text's edges at 300 and 2300.
  const std::vector<W> body{{"Общество", 300, 520}, {"с", 540, 560}, {"ограниченной", 580, 2300}};
  struct Case {
    const char* what;
    std::vector<W> ws;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"place and date",
       {{"г.", 298, 330}, {"Тверь", 345, 456}, {"«12»", 1919, 2010}, {"марта", 2025, 2150}, {"2026", 2165, 2250},
        {"г.", 2265, 2301}},
       {"г. Тверь", "«12» марта 2026 г."}},
      {"date short of the right edge",
       {{"г.", 298, 330}, {"Тверь", 345, 456}, {"«12»", 1619, 1710}, {"марта", 1725, 1850}, {"2026", 1865, 1950}},
       {"г. Тверь «12» марта 2026"}},
      {"stretched spaces of a justified line",
       {{"дальнейшем", 300, 900}, {"«Заказчик»,", 1200, 1700}, {"в", 1800, 1820}, {"лице", 1900, 2300}},
       {"дальнейшем «Заказчик», в лице"}},
      {"long left end",
       {{"Исполнитель", 300, 900}, {"обязуется", 920, 1400}, {"услуги", 2000, 2300}},
       {"Исполнитель обязуется услуги"}},
  };
  for (const Case& c : cases) {
    std::vector<TessWord> words;
    const std::vector<TessLine> lines{line_at(0, 500, c.ws, words), line_at(1, 600, body, words),
                                      line_at(2, 660, body, words)};
    int next_seq = 3;
    const std::vector<TessLine> out = _split_row_ends(lines, words, next_seq);
    std::vector<std::string> texts;
    for (const TessLine& l : out)
      if (l.seq != 1 && l.seq != 2) texts.push_back(l.text);
    EXPECT_EQ(texts, c.expected) << c.what;
    if (texts.size() == 2) {
      EXPECT_EQ(out[0].bbox, (BoxI{298, 500, 456, 540}));
      EXPECT_EQ(out[1].bbox, (BoxI{1919, 500, 2301, 540}));
      EXPECT_EQ(out[1].seq, 3);
      EXPECT_EQ(next_seq, 4);
    }
  }
}

}  // namespace
}  // namespace orvanta::pagemind
