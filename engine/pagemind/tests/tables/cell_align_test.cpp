// Where the text of a recognised table's cells stands in them.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "../tesseract/render_text.hpp"
#include "tables/cell_align.hpp"

namespace orvanta::pagemind {
namespace {

constexpr const char* SERIF_BOLD = "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf";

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

// A borderless table's right edge is no rule: the table ends a little past
// the line reaching furthest right in its last column. That line is not set
// against the edge it made. A signature block's right half, its lines set at
// the left and ragged on the right, stays at the left; a column of figures
// set to the right shows it by its other lines ending there too, the
// furthest of them taking the column's alignment; in a ruled table the
// same signature lines end against a drawn edge and the name is set right.
TEST(CellAlign, TheLineThatMadeABorderlessTablesRightEdgeIsNotSetAgainstIt) {
  struct Line {
    double x0, x1;
  };
  struct Case {
    const char* what;
    bool borderless;
    std::vector<Line> right_column;  // one line a row, the head row first
    std::map<CellKey, std::string> want;
  };
  const std::vector<Case> cases = {
      {"a signature block's right half", true,
       {{860, 1060}, {860, 1440}, {860, 1040}, {1240, 1492}}, {}},
      {"figures set to the right", true,
       {{1050, 1150}, {1280, 1492}, {1330, 1492}, {1300, 1491}},
       {{{0, 1}, "center"}, {{1, 1}, "right"}, {{2, 1}, "right"}, {{3, 1}, "right"}}},
      {"the signature half in a ruled table", false,
       {{860, 1060}, {860, 1440}, {860, 1040}, {1240, 1492}},
       {{{1, 1}, "right"}, {{2, 1}, "right"}, {{3, 1}, "right"}}},
  };
  for (const auto& c : cases) {
    auto t = std::make_shared<Table>();
    t->rows = {{"Исполнитель:", "Заказчик:"}, {"ООО", "ООО"}, {"Директор", "Директор"}, {"Гарипов", "Кравец"}};
    t->col_edges = std::vector<double>{100, 700, 1500};
    t->row_edges = std::vector<double>{100, 160, 220, 280, 340};
    t->borderless = c.borderless;
    std::vector<TessWord> words;
    for (int r = 0; r < 4; ++r) {
      const int y = 115 + 60 * r;
      words.push_back(word("слово", 108, y, 400, y + 30));
      const Line& l = c.right_column[r];
      words.push_back(word("слово", int(l.x0), y, int(l.x1), y + 30));
    }
    _measure_cell_aligns({t}, words);
    EXPECT_EQ(t->cell_align.value_or(std::map<CellKey, std::string>{}), c.want) << c.what;
  }
}

// An invoice's head row printed at 300 dpi in bold 10 pt, every head
// centred in its cell, two of them over two lines ("Дата" over "поставки"),
// and one head whose first line stands at the left and whose second is
// centred. The page's pass reads each two-line head as one word as tall as
// both lines; such a word is no measure of the type's height, and its lines
// are judged one by one from the ink in it. The head whose lines disagree
// gets no alignment.
TEST(CellAlign, AHeadOverTwoLinesReadAsOneTallWordIsJudgedLineByLine) {
  constexpr int PX = 42;  // 10 pt at 300 dpi
  const std::vector<double> xs = {100, 240, 800, 1080, 1430, 1940};
  const std::vector<double> ys = {100, 240, 320};
  struct Head {
    std::vector<std::string> lines;
    bool first_at_left = false;
  };
  const std::vector<Head> heads = {{{"№"}},
                                   {{"Наименование товара"}},
                                   {{"Дата", "поставки"}},
                                   {{"ИНН", "поставщика"}},
                                   {{"Код", "товара по каталогу"}, true}};
  testing::TextCanvas page(2000, 400, SERIF_BOLD);
  std::vector<TessWord> words;
  for (size_t c = 0; c < heads.size(); ++c) {
    const Head& hd = heads[c];
    const int cell_l = static_cast<int>(xs[c]), cell_r = static_cast<int>(xs[c + 1]);
    const int first_base = hd.lines.size() == 1 ? 185 : 160;
    BoxI all{cell_r, 1000, cell_l, 0};
    for (size_t k = 0; k < hd.lines.size(); ++k) {
      const int w = page.measure(hd.lines[k], PX);
      const int x = k == 0 && hd.first_at_left ? cell_l + 12 : (cell_l + cell_r - w) / 2;
      const int base = first_base + static_cast<int>(k) * 50;
      page.draw(hd.lines[k], x, base, PX);
      all = {std::min(all[0], x), std::min(all[1], base - 30), std::max(all[2], x + w), std::max(all[3], base + 9)};
    }
    // One word per head: what the page's pass made of it.
    words.push_back(word(hd.lines.size() == 1 ? hd.lines[0] : "plore", all[0], all[1], all[2], all[3]));
  }
  // The row under the heads, one line per cell, each centred.
  const std::vector<std::string> row = {"1", "Бумага офисная", "28.08.2026", "7893287921", "00101"};
  for (size_t c = 0; c < row.size(); ++c) {
    const int w = page.measure(row[c], PX);
    const int x = static_cast<int>((xs[c] + xs[c + 1] - w) / 2);
    page.draw(row[c], x, 295, PX);
    words.push_back(word(row[c], x, 265, x + w, 304));
  }
  cv::Mat grey, ink;
  cv::cvtColor(page.image(), grey, cv::COLOR_BGR2GRAY);
  for (double x : xs) cv::line(grey, {int(x), 100}, {int(x), 320}, cv::Scalar(0), 3);
  for (double y : ys) cv::line(grey, {100, int(y)}, {1940, int(y)}, cv::Scalar(0), 3);
  cv::threshold(grey, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);

  auto t = std::make_shared<Table>();
  t->rows = {{"№", "Наименование товара", "Дата поставки", "ИНН поставщика", "Код товара по каталогу"}, row};
  t->col_edges = xs;
  t->row_edges = ys;
  _measure_cell_aligns({t}, words, ink);
  ASSERT_TRUE(t->cell_align);
  std::map<int, std::string> heads_placed;
  for (const auto& [key, align] : *t->cell_align)
    if (key.first == 0) heads_placed[key.second] = align;
  EXPECT_EQ(heads_placed, (std::map<int, std::string>{{0, "center"}, {1, "center"}, {2, "center"}, {3, "center"}}));
}

}  // namespace
}  // namespace orvanta::pagemind
