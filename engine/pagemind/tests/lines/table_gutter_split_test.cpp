#include <gtest/gtest.h>

#include "../support/word_line.hpp"
#include "lines/table_gutter_split.hpp"

namespace orvanta::pagemind {
namespace {

// The titles of two tables side by side on a photo, read by Tesseract as
// one line "Остатки товаров Поступления за неделю": cut at the gutter, each
// title over its table. A line that is not over both (the page's title over
// the right one), a line far from the tables, a line of running text with
// no gutter in it, and the same titles over tables one below the other
// stay whole.
TEST(TableGutterSplit, TitlesReadAcrossTwoTablesAreCutAtTheGutter) {
  const BoxF left{172, 473, 1125, 812}, right{1200, 476, 2285, 809};
  using W = testing::WordSpan;
  auto line_at = [](int seq, int top, const std::vector<W>& ws, std::vector<TessWord>& words) {
    return testing::word_line(seq, top, 34, ws, words);
  };
  const std::vector<W> titles{{"Остатки", 177, 300}, {"товаров", 312, 396}, {"Поступления", 1200, 1400},
                              {"за", 1412, 1440}, {"неделю", 1452, 1575}};
  struct Case {
    const char* what;
    int top;
    std::vector<W> ws;
    std::vector<BoxF> tables;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"titles over both", 394, titles, {left, right}, {"Остатки товаров", "Поступления за неделю"}},
      {"notes under both", 830, titles, {left, right}, {"Остатки товаров", "Поступления за неделю"}},
      {"one table only", 394, titles, {left}, {"Остатки товаров Поступления за неделю"}},
      {"tables one below the other", 394, titles, {left, {172, 900, 1125, 1200}},
       {"Остатки товаров Поступления за неделю"}},
      {"far above the tables", 200, titles, {left, right}, {"Остатки товаров Поступления за неделю"}},
      {"over the right table only", 394, {{"Склад", 1250, 1350}, {"№", 1500, 1530}, {"2", 1560, 1580}},
       {left, right}, {"Склад № 2"}},
      {"running text across", 394,
       {{"Остатки", 177, 300}, {"товаров", 312, 396}, {"сверены", 408, 1150}, {"с", 1162, 1180},
        {"карточками", 1200, 1400}},
       {left, right}, {"Остатки товаров сверены с карточками"}},
  };
  for (const Case& c : cases) {
    std::vector<TessWord> words;
    const std::vector<TessLine> lines{line_at(0, c.top, c.ws, words)};
    const std::vector<TessLine> out = _split_lines_at_table_gutters(lines, words, c.tables);
    std::vector<std::string> texts;
    for (const TessLine& l : out) texts.push_back(l.text);
    EXPECT_EQ(texts, c.expected) << c.what;
    if (out.size() == 2) {
      EXPECT_EQ(out[0].seq, 0);
      EXPECT_EQ(out[1].seq, 1);
      EXPECT_EQ(out[0].bbox, (BoxI{177, c.top, 396, c.top + 34}));
      EXPECT_EQ(out[1].bbox, (BoxI{1200, c.top, 1575, c.top + 34}));
    }
  }
}


// A line Tesseract read on into a table beside it keeps only its words
// outside the table, whose cells hold the rest: a form's field ending in the
// code of the box at its right (kept whole it shows the code twice), a title
// whose middle falls in the table of numbers right of it (kept whole it was
// dropped with the table's words, the title lost), a line running on
// through a narrow table (two parts, the second with a new `seq`). Lines
// clear of the tables, a line wholly inside one (the table's own), and a
// line mostly inside one with its middle outside (a field's label left of
// the cell that holds the field) stay as they are; a line whose middle lies
// in a table keeps its words outside however few (a title read on into the
// box of its number) where the page's pass was sure of one of them, but not
// a bar that is the table's edge or its shade read as letters.
TEST(TableSideSplit, LinesReadIntoATableKeepTheirWordsOutsideIt) {
  const BoxF codes{1886, 700, 2153, 1000}, number{1160, 786, 1632, 899};
  using W = testing::WordSpan;
  struct Case {
    const char* what;
    std::vector<W> ws;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"field and its code", {{"Поставщик", 146, 272}, {"ООО", 294, 350}, {"по", 1764, 1800}, {"ОКПО", 1810, 1868},
                              {"0167481", 1964, 2074}},
       {"Поставщик ООО по ОКПО"}},
      {"title beside a table", {{"ТОВАРНАЯ", 744, 930}, {"НАКЛАДНАЯ", 945, 1143}, {"122", 1250, 1300},
                                {"01.02.2024", 1444, 1588}},
       {"ТОВАРНАЯ НАКЛАДНАЯ"}},
      {"through a narrow table", {{"Итого", 900, 1000}, {"200", 1200, 1260}, {"4000", 1700, 1800}},
       {"Итого", "4000"}},
      {"clear of the tables", {{"Основание", 145, 264}, {"Договор", 868, 956}}, {"Основание Договор"}},
      {"inside a table", {{"номер", 1300, 1360}, {"95", 1400, 1430}}, {"номер 95"}},
      {"label of the field in a cell", {{"Поставщик", 700, 1150}, {"ООО", 1200, 1250}, {"Альфа", 1260, 1400},
                                        {"Москва", 1410, 1500}},
       {"Поставщик ООО Альфа Москва"}},
      {"title read into the box of its number", {{"ТОВАРНАЯ", 900, 1080}, {"НАКЛАДНАЯ", 1090, 1150},
                                                 {"Ут000003124", 1200, 1420}, {"19.09.2016", 1440, 1600}},
       {"ТОВАРНАЯ НАКЛАДНАЯ"}},
      {"label, and the table's edge read as a bar", {{"Шифр", 1060, 1150}, {"номер", 1200, 1360}, {"95", 1400, 1430},
                                                    {"|", 1640, 1650}},
       {"Шифр"}},
      {"shade beside the table read as letters", {{"ee", 1100, 1150}, {"номер", 1200, 1360}, {"95", 1400, 1430}}, {}},
  };
  for (const Case& c : cases) {
    std::vector<TessWord> words;
    const std::vector<TessLine> lines{testing::word_line(0, 850, 30, c.ws, words)};
    const std::vector<TessLine> out = _split_lines_at_table_sides(lines, words, {codes, number});
    std::vector<std::string> texts;
    for (const TessLine& l : out) texts.push_back(l.text);
    EXPECT_EQ(texts, c.expected) << c.what;
    for (size_t k = 0; k < out.size(); ++k) EXPECT_EQ(out[k].seq, static_cast<int>(k)) << c.what;
  }
}

}  // namespace
}  // namespace orvanta::pagemind
