// The column that numbers a table's rows: its cells read as nothing or as
// letters get the number the run of numbers about them gives; so do the
// cells of the row that numbers a table's columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "../tesseract/render_text.hpp"
#include "orvanta/segmentation/segmentation.hpp"
#include "ruled_grid.hpp"
#include "tables/row_numbers.hpp"

namespace orvanta::pagemind {
namespace {

constexpr int TYPE_PX = 42;
constexpr int ROW_H = 70;

// A ruled table of a head, `numbers` goods rows numbered from one and a
// totals row whose first cell is blank, its numbers set right in the first
// column and a price beside each.
struct Numbered {
  cv::Mat grey;
  GridEdges grid;
  std::vector<std::string> printed;  // the first column, row by row
};

Numbered numbered_table(int numbers) {
  Numbered t;
  t.printed.push_back("№");
  for (int i = 1; i <= numbers; ++i) t.printed.push_back(std::to_string(i));
  t.printed.push_back("");
  const int top = 100;
  t.grid.col_edges = {100, 220, 520};
  for (size_t r = 0; r <= t.printed.size(); ++r) t.grid.row_edges.push_back(top + ROW_H * static_cast<int>(r));
  testing::TextCanvas canvas(t.grid.col_edges.back() + 100, t.grid.row_edges.back() + 100);
  for (size_t r = 0; r < t.printed.size(); ++r) {
    const std::string price = r == 0 ? "Цена" : r + 1 == t.printed.size() ? "Итого" : "12,50";
    const std::string first = t.printed[r];
    if (!first.empty()) canvas.draw(first, 220 - 14 - canvas.measure(first, TYPE_PX), t.grid.row_edges[r] + 50, TYPE_PX);
    canvas.draw(price, 520 - 14 - canvas.measure(price, TYPE_PX), t.grid.row_edges[r] + 50, TYPE_PX);
  }
  t.grey = testing::ruled_grey(canvas.image(), t.grid, 0.7);
  return t;
}

TEST(RowNumbers, ACellOfTheRunReadAsNothingOrLettersTakesItsNumber) {
  struct Case {
    const char* what;
    int numbers;
    std::vector<std::string> read;  // the first column as read, head and totals row too
    std::vector<std::string> expected;
  } cases[] = {
      {"a lone 1 dropped as a bar", 5, {"№", "", "2", "3", "4", "5", ""}, {"№", "1", "2", "3", "4", "5", ""}},
      {"3 read as a letter, 8 as a speck and a letter", 8,
       {"№", "1", "2", "з", "4", "5", "6", "7", ": т", ""}, {"№", "1", "2", "3", "4", "5", "6", "7", "8", ""}},
      {"the last one left out", 4, {"№", "1", "2", "3", "", ""}, {"№", "1", "2", "3", "4", ""}},
      {"a digit misread as a digit stays", 5, {"№", "1", "2", "9", "4", "5", ""}, {"№", "1", "2", "9", "4", "5", ""}},
      {"a dash stays", 5, {"№", "1", "2", "-", "4", "5", ""}, {"№", "1", "2", "-", "4", "5", ""}},
      {"too short a run", 3, {"Код", "1", "", "3", ""}, {"Код", "1", "", "3", ""}},
      {"two under a head of numbers", 3, {"№", "1", "2", "З", ""}, {"№", "1", "2", "3", ""}},
      {"two under another head", 3, {"Код", "1", "2", "З", ""}, {"Код", "1", "2", "З", ""}},
      {"two under a head of numbers read as letters", 3, {"М Q", "1", "2", "а |", ""}, {"М Q", "1", "2", "3", ""}},
      {"two under a head of two letters", 3, {"Ед", "1", "2", "З", ""}, {"Ед", "1", "2", "З", ""}},
      {"numbers that do not count from one", 4, {"№", "", "12", "13", "14", ""}, {"№", "", "12", "13", "14", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Numbered t = numbered_table(c.numbers);
    ASSERT_EQ(c.read.size(), t.printed.size());
    const cv::Mat ink = segmentation::to_ink_mask(t.grey);
    GridCells cells;
    for (size_t r = 0; r < c.read.size(); ++r) {
      const bool last = r + 1 == c.read.size();
      cells.push_back({{c.read[r], 0.9, {}}, {r == 0 ? "Цена" : last ? "Итого" : "12,50", 0.9, {}}});
    }
    _number_rows(cells, t.grid, ink, TYPE_PX * 0.7, 300);
    for (size_t r = 0; r < cells.size(); ++r) EXPECT_EQ(cells[r][0].text, c.expected[r]) << "row " << r;
  }
}

// A ruled head of six columns over the row that numbers them, "1" to "6".
struct Headed {
  cv::Mat grey;
  GridEdges grid;
};

Headed numbered_columns() {
  const std::vector<std::vector<std::string>> printed = {{"№", "Товар", "Ед.", "Кол.", "Цена", "Сумма"},
                                                         {"1", "2", "3", "4", "5", "6"}};
  Headed t;
  t.grid.col_edges = {100, 260, 420, 580, 740, 900, 1060};
  t.grid.row_edges = {100, 100 + ROW_H, 100 + 2 * ROW_H};
  testing::TextCanvas canvas(t.grid.col_edges.back() + 100, t.grid.row_edges.back() + 100);
  for (size_t r = 0; r < printed.size(); ++r)
    for (size_t c = 0; c < printed[r].size(); ++c)
      canvas.draw(printed[r][c], t.grid.col_edges[c + 1] - 14 - canvas.measure(printed[r][c], TYPE_PX),
                  t.grid.row_edges[r] + 50, TYPE_PX);
  t.grey = testing::ruled_grey(canvas.image(), t.grid, 0.7);
  return t;
}

// The row that numbers the columns holds nothing but its count: a cell of
// it read as nothing, as letters or as another number takes its column's
// number. A row with anything else in it, or too short a count, or one that
// does not count from one, stays as read.
TEST(RowNumbers, ACellOfTheRowOfColumnNumbersTakesItsNumber) {
  struct Case {
    const char* what;
    std::vector<std::string> read, expected;
  } cases[] = {
      {"a digit misread as another", {"1", "2", "9", "4", "5", "6"}, {"1", "2", "3", "4", "5", "6"}},
      {"the first read as a letter and a number", {"т", "2", "3", "4", "5", "6"}, {"1", "2", "3", "4", "5", "6"}},
      {"the first misread as a number", {"4", "2", "3", "4", "5", "6"}, {"1", "2", "3", "4", "5", "6"}},
      {"a lone 1 dropped", {"", "2", "3", "4", "5", "6"}, {"1", "2", "3", "4", "5", "6"}},
      {"a number read with a bracket", {"1", "2", "3", "4", "5)", "6"}, {"1", "2", "3", "4", "5", "6"}},
      {"a number read with a speck", {"1", "2 .", "3", "4", "5", "6"}, {"1", "2", "3", "4", "5", "6"}},
      {"a number read with a bar, another misread", {"|1", "2", "9", "4", "5", "6"}, {"1", "2", "3", "4", "5", "6"}},
      {"a number with a unit", {"1", "2 шт", "9", "4", "5", "6"}, {"1", "2 шт", "9", "4", "5", "6"}},
      {"a number with a percent", {"1", "2", "9", "4", "5", "6 %"}, {"1", "2", "9", "4", "5", "6 %"}},
      {"a word in the row", {"1", "2", "9", "4", "5", "Итого"}, {"1", "2", "9", "4", "5", "Итого"}},
      {"too short a count", {"1", "2", "9", "", "7", "8"}, {"1", "2", "9", "", "7", "8"}},
      {"not from one", {"", "", "7", "8", "9", "10"}, {"", "", "7", "8", "9", "10"}},
  };
  const Headed t = numbered_columns();
  const cv::Mat ink = segmentation::to_ink_mask(t.grey);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GridCells cells(2);
    for (const char* head : {"№", "Товар", "Ед.", "Кол.", "Цена", "Сумма"}) cells[0].push_back({head, 0.9, {}});
    for (const std::string& text : c.read) cells[1].push_back({text, 0.9, {}});
    _number_rows(cells, t.grid, ink, TYPE_PX * 0.7, 300);
    for (size_t col = 0; col < cells[1].size(); ++col) EXPECT_EQ(cells[1][col].text, c.expected[col]) << "col " << col;
  }
}

}  // namespace
}  // namespace orvanta::pagemind
