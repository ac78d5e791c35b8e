// Where the text of a recognised table's cells stands in them.
#include <gtest/gtest.h>

#include "tables/cell_align.hpp"

namespace orvanta::pagemind {
namespace {

TessWord word(const std::string& text, int x0, int y0, int x1, int y1) {
  TessWord w;
  w.box = {x0, y0, x1, y1};
  w.text = text;
  return w;
}

// A line 30 px high in a cell from x 100 to 400.
TEST(CellAlign, ALineStandsWhereItsRoomOnEitherSideSays) {
  struct Case {
    const char* what;
    double x0, x1;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"a figure in the middle", 230, 270, "center"},
      {"a name centred a little off", 160, 330, "center"},
      {"a total against the right edge", 300, 392, "right"},
      {"a header at the left", 106, 220, "left"},
      {"a line filling the cell", 108, 390, std::nullopt},
      {"a line between the left and the middle", 150, 220, std::nullopt},
      {"a word reaching past the cell", 90, 200, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(_line_place_in_cell(c.x0, c.x1, 100, 400, 30), c.want) << c.what;
}

// A goods table as a form prints it: headers at the left, figures centred
// (a name over two centred lines among them), the total's caption set right
// in a cell across the first two columns (its left rule read as "|"). A
// cell whose two lines disagree gets no alignment; one with no word read (a
// name re-read from its crop, an empty cell) or whose word fills it (a code
// in a narrow column) stands as its column's other cells below the head do,
// where they agree. A table measured before keeps its own.
TEST(CellAlign, AFormsGoodsTableGetsItsCellsAlignments) {
  auto t = std::make_shared<Table>();
  t->rows = {{"Товар", "Количество", "Сумма", "Код"},
             {"Бумага офисная А4", "5", "3000,00", "00101"},
             {"Итого", "", "3000,00", "1"},
             {"Папка", "Скрепки мелкие", "", "00102"}};
  t->col_edges = std::vector<double>{100, 600, 900, 1300, 1400};
  t->row_edges = std::vector<double>{100, 150, 250, 300, 400};
  t->h_spans = std::vector<Span>{{2, 0, 1}};
  const std::vector<TessWord> words = {
      word("Товар", 106, 110, 200, 140),     word("Количество", 606, 110, 780, 140),
      word("Сумма", 906, 110, 1010, 140),
      word("Бумага", 300, 160, 400, 190),    word("офисная", 260, 200, 380, 230), word("А4", 390, 200, 440, 230),
      word("5", 740, 160, 760, 190),         word("3000,00", 1040, 160, 1160, 190),
      word("Итого", 790, 260, 892, 290),     word("|", 102, 260, 108, 290),  // the rule beside it, read
      word("3000,00", 1040, 260, 1160, 290),
      word("Скрепки", 606, 310, 720, 340),   word("мелкие", 690, 350, 810, 380),  // left, then centred
      word("00101", 1306, 160, 1392, 190),   word("1", 1345, 260, 1355, 290),     word("00102", 1306, 310, 1392, 340),
  };
  auto measured = std::make_shared<Table>(*t);
  measured->cell_align = std::map<CellKey, std::string>{{{0, 0}, "right"}};
  _measure_cell_aligns({t, measured}, words);
  ASSERT_TRUE(t->cell_align);
  EXPECT_EQ(*t->cell_align, (std::map<CellKey, std::string>{{{1, 0}, "center"},
                                                           {{1, 1}, "center"},
                                                           {{1, 2}, "center"},
                                                           {{1, 3}, "center"},
                                                           {{2, 0}, "right"},
                                                           {{2, 2}, "center"},
                                                           {{2, 3}, "center"},
                                                           {{3, 0}, "center"},
                                                           {{3, 2}, "center"},
                                                           {{3, 3}, "center"}}));
  EXPECT_EQ(*measured->cell_align, (std::map<CellKey, std::string>{{{0, 0}, "right"}}));

  // A grid that does not match the rows tells nothing.
  auto loose = std::make_shared<Table>(*t);
  loose->cell_align.reset();
  loose->row_edges = std::vector<double>{100, 400};
  _measure_cell_aligns({loose}, words);
  EXPECT_FALSE(loose->cell_align);
}

}  // namespace
}  // namespace orvanta::pagemind
