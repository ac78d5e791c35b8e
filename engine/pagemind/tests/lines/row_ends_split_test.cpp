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

// Two labelled fields of a form's row read as one line ("Руководитель
// организации ____ Петров А. В.     Главный бухгалтер ____ Сидорова Е. Н.")
// are cut at the wide white between them, their blanks the page's fill-in
// strokes on the row or underscores read as words. A justified line whose
// blanks stand among stretched spaces, a line with one blank, fields parted
// by an ordinary space and a line whose strokes lie on the row below stay
// whole.
TEST(RowEndsSplit, TwoLabelledFieldsFarApartAreCutAtTheWhiteBetweenThem) {
  using W = testing::WordSpan;
  const std::vector<W> body{{"Общество", 300, 520}, {"с", 540, 560}, {"ограниченной", 580, 2300}};
  // Strokes at the words' foot, 540 (the line stands from 500, 40 high).
  auto strokes_at = [](int y, const std::vector<std::pair<int, int>>& spans) {
    std::vector<BoxI> out;
    for (const auto& [x0, x1] : spans) out.push_back({x0, y, x1, y});
    return out;
  };
  const std::vector<std::pair<int, int>> two_blanks{{730, 960}, {1590, 1820}};
  // A white of 100 px (2.5 word heights, over six of its 15 px spaces)
  // between "В." and "Главный".
  const std::vector<W> two_fields{{"Руководитель", 300, 520}, {"организации", 535, 720}, {"Петров", 975, 1080},
                                  {"А.", 1095, 1120},         {"В.", 1135, 1160},        {"Главный", 1260, 1400},
                                  {"бухгалтер", 1415, 1580},   {"Сидорова", 1835, 1990},  {"Е.", 2005, 2030},
                                  {"Н.", 2045, 2070}};
  std::vector<W> typed = two_fields;
  typed.insert(typed.begin() + 7, W{"____________", 1590, 1820});
  typed.insert(typed.begin() + 2, W{"____________", 730, 960});
  // The second field `by` px nearer, its blank too.
  auto nearer = [&](int by) {
    std::vector<W> ws = two_fields;
    for (size_t i = 5; i < ws.size(); ++i) ws[i].x0 -= by, ws[i].x1 -= by;
    return ws;
  };
  struct Case {
    const char* what;
    std::vector<W> ws;
    std::vector<BoxI> blanks;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"two fields, blanks as strokes",
       two_fields,
       strokes_at(538, two_blanks),
       {"Руководитель организации Петров А. В.", "Главный бухгалтер Сидорова Е. Н."}},
      {"two fields, blanks read as underscores",
       typed,
       {},
       {"Руководитель организации ____________ Петров А. В.", "Главный бухгалтер ____________ Сидорова Е. Н."}},
      // Its widest space (88 px) parts two labelled blanks and is over two
      // word heights, but no wider than its other stretched spaces.
      {"justified line, blanks among stretched spaces",
       {{"Я,", 300, 340}, {"паспорт", 780, 950}, {"выдан", 1380, 1500}, {"отделом", 1582, 1760},
        {"УФМС", 1838, 2000}, {"России", 2082, 2300}},
       strokes_at(538, {{420, 700}, {1038, 1300}}),
       {"Я, паспорт выдан отделом УФМС России"}},
      {"one blank",
       {{"Руководитель", 300, 520}, {"организации", 535, 720}, {"Петров", 975, 1080}, {"А.", 1095, 1120},
        {"В.", 1135, 1160}, {"(подпись)", 1260, 1450}},
       strokes_at(538, {{730, 960}}),
       {"Руководитель организации Петров А. В. (подпись)"}},
      {"fields parted by an ordinary space",
       nearer(82),
       strokes_at(538, {{730, 960}, {1508, 1738}}),
       {"Руководитель организации Петров А. В. Главный бухгалтер Сидорова Е. Н."}},
      // 52 px: wider than three of its spaces, short of one and a half of its heights.
      {"fields parted by a few spaces",
       nearer(48),
       strokes_at(538, {{730, 960}, {1542, 1772}}),
       {"Руководитель организации Петров А. В. Главный бухгалтер Сидорова Е. Н."}},
      {"strokes on the row below",
       two_fields,
       strokes_at(585, two_blanks),
       {"Руководитель организации Петров А. В. Главный бухгалтер Сидорова Е. Н."}},
  };
  for (const Case& c : cases) {
    std::vector<TessWord> words;
    const std::vector<TessLine> lines{testing::word_line(0, 500, 40, c.ws, words),
                                      testing::word_line(1, 600, 40, body, words),
                                      testing::word_line(2, 660, 40, body, words)};
    int next_seq = 3;
    const std::vector<TessLine> out = _split_row_ends(lines, words, next_seq, c.blanks);
    std::vector<std::string> texts;
    for (const TessLine& l : out)
      if (l.seq != 1 && l.seq != 2) texts.push_back(l.text);
    EXPECT_EQ(texts, c.expected) << c.what;
    if (texts.size() == 2) {
      EXPECT_EQ(out[0].bbox, (BoxI{300, 500, 1160, 540})) << c.what;
      EXPECT_EQ(out[1].bbox, (BoxI{1260, 500, 2070, 540})) << c.what;
      EXPECT_EQ(out[1].seq, 3) << c.what;
      EXPECT_EQ(next_seq, 4) << c.what;
    } else {
      EXPECT_EQ(next_seq, 3) << c.what;
    }
  }
}

// A photographed sheet's margins drift down the page: high on it the lines
// reach 2201 on the right, low on it they start at 392..410 on the left,
// while the page's outermost edges are 337 and 2244. A date's row high on
// the sheet, its number ending 49 px short of the outermost right, and a
// signature's row low on it, starting 66 px in from the outermost left, are
// cut into their ends: each end stands at the edge of the lines near it. A
// row set in from the lines near it, or ending short of them, stays whole.
TEST(RowEndsSplit, EndsAreMeasuredFromTheMarginsNearTheirRow) {
  using W = testing::WordSpan;
  struct Case {
    const char* what;
    int top;
    std::vector<W> ws;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"date's row high on the sheet", 500, {{"15.03.2026", 337, 542}, {"№", 2057, 2090}, {"45-к", 2105, 2195}},
       {"15.03.2026", "№ 45-к"}},
      {"signature's row low on the sheet",
       1600,
       {{"Генеральный", 403, 640}, {"директор", 655, 848}, {"С.", 1981, 2010}, {"В.", 2025, 2055},
        {"Лебедев", 2070, 2244}},
       {"Генеральный директор", "С. В. Лебедев"}},
      {"row set in from the lines near it",
       1600,
       {{"Генеральный", 560, 800}, {"директор", 815, 1000}, {"С.", 1981, 2010}, {"В.", 2025, 2055},
        {"Лебедев", 2070, 2244}},
       {"Генеральный директор С. В. Лебедев"}},
      {"row ending short of the lines near it", 500,
       {{"15.03.2026", 337, 542}, {"№", 1962, 1995}, {"45-к", 2010, 2100}}, {"15.03.2026 № 45-к"}},
  };
  for (const Case& c : cases) {
    std::vector<TessWord> words;
    const std::vector<TessLine> lines{
        testing::word_line(0, 600, 40, {{"безопасности»,", 349, 700}, {"Правилами", 720, 2201}}, words),
        testing::word_line(1, 660, 40, {{"утверждёнными", 351, 700}, {"постановлением", 720, 2206}}, words),
        testing::word_line(2, 1500, 40, {{"4.", 392, 430}, {"Контроль", 450, 2230}}, words),
        testing::word_line(3, 1700, 40, {{"С", 410, 430}, {"приказом", 450, 2244}}, words),
        testing::word_line(4, c.top, 40, c.ws, words)};
    int next_seq = 5;
    std::vector<std::string> texts;
    for (const TessLine& l : _split_row_ends(lines, words, next_seq))
      if (l.seq >= 4) texts.push_back(l.text);
    EXPECT_EQ(texts, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace orvanta::pagemind
