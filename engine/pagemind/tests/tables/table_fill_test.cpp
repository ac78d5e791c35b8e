#include <gtest/gtest.h>

#include "grids/merge_close.hpp"
#include "tables/table_fill.hpp"

namespace orvanta::pagemind {
namespace {

FillItem item(double x1, double y1, double x2, double y2, std::string t) { return {{x1, y1, x2, y2}, std::move(t)}; }

TEST(MergeClose, Cases) {
  using V = std::vector<int>;
  struct Case { V in; int tol; V out; };
  for (const auto& c : {Case{{}, 10, {}}, Case{{5}, 10, {5}}, Case{{100, 105, 112, 130}, 10, {107, 130}},
                        Case{{299, 301, 304}, 10, {302}}, Case{{0, 10}, 10, {5}}, Case{{0, 11}, 10, {0, 11}},
                        Case{{-5, 0}, 10, {-3}}}) {
    EXPECT_EQ(_merge_close(c.in, c.tol), c.out);
  }
}

TEST(FillTable, PlacesItemsByCentre) {
  const GridEdges grid{{100, 150, 200}, {10, 110, 210}};
  auto rows = _fill_table_from_lines(grid, {item(20, 110, 60, 130, "Name"), item(120, 110, 160, 130, "Qty"),
                                            item(20, 160, 60, 180, "Bolt"), item(130, 160, 150, 180, "4")});
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (TableRows{{"Name", "Qty"}, {"Bolt", "4"}}));

  struct Case {
    const char* name;
    std::vector<FillItem> items;
    bool clamp;
    std::optional<TableRows> want;
  };
  const Case cases[] = {
      {"same baseline, right listed first", {item(60, 110, 100, 130, "sum"), item(20, 110, 55, 130, "Total")},
       false, TableRows{{"Total sum", ""}}},
      {"centre on the last edges: dropped, clamp too", {item(200, 190, 220, 210, "x")}, true, std::nullopt},
      {"5 px right of the grid", {item(210, 110, 220, 130, "r")}, false, std::nullopt},
      {"5 px right of the grid, clamped", {item(210, 110, 220, 130, "r")}, true, TableRows{{"", "r"}}},
      {"centre on an inner edge goes right/down", {item(100, 140, 120, 160, "e")}, false, TableRows{{"", "e"}}},
      {"empty text skipped", {item(20, 110, 60, 130, "")}, false, std::nullopt},
      {"blank text placed, row then dropped", {item(20, 110, 60, 130, "   ")}, false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(_fill_table_from_lines(grid, c.items, false, c.clamp), c.want) << c.name;
  EXPECT_FALSE(_fill_table_from_lines({{100}, {10, 20}}, {item(12, 100, 14, 102, "x")}));
}

TEST(FillTable, ReadingOrderInsideACell) {
  // Median item height 20 -> tol 12.
  EXPECT_EQ(_join_reading_order({{100, 50, "b"}, {130, 10, "c"}, {100, 10, "a"}}, 12), "a b c");
  EXPECT_EQ(_join_reading_order({{100, 50, "x"}, {110, 10, "y"}, {120, 30, "z"}}, 12), "y z x");
  EXPECT_EQ(_join_reading_order({{100, 0, " a "}, {100, 10, "b"}}, 12), "a  b");
  EXPECT_EQ(_band({100, 150, 200}, 150.0), 1);
  EXPECT_EQ(_band({100, 150, 200}, 200.0), -1);
  EXPECT_EQ(_band({100}, 100.0), -1);
  // Heights 10, 20, 30, 40: median 25, tol 15 -> centres 0 and 15 one row.
  const GridEdges grid{{0, 500}, {0, 500}};
  auto rows = _fill_table_from_lines(grid, {item(50, 95, 60, 105, "r"), item(10, 100, 20, 120, "l"),
                                            item(0, 300, 5, 330, "q"), item(0, 400, 5, 440, "z")});
  EXPECT_EQ((*rows)[0][0], "l r q z");
}

TEST(FillTable, RowMapKeepsGridRows) {
  const GridEdges grid{{0, 100, 200, 300}, {0, 100}};
  const std::vector<FillItem> items{item(10, 10, 20, 20, "top"), item(10, 210, 20, 220, "bottom")};
  auto dropped = fill_table_mapped(grid, items);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->rows, (TableRows{{"top"}, {"bottom"}}));
  EXPECT_EQ(dropped->row_map, (std::vector<int>{0, 2}));
  auto kept = fill_table_mapped(grid, items, true);
  EXPECT_EQ(kept->rows, (TableRows{{"top"}, {""}, {"bottom"}}));
  EXPECT_EQ(kept->row_map, (std::vector<int>{0, 1, 2}));
}

// The last line of a signature block on a photographed page slopes: its
// left half ("Р. И. Гарипов") stands lower than its right ("Н. А. Кравец"),
// and the row edge laid level between the lines above runs between them.
// The halves share a line (each one's middle within the other's height), so
// the edge goes; lines a line apart, a word as tall as two lines beside the
// next row's word, or a word outside the grid keep it.
TEST(FillTable, RowEdgesThroughASlopingLineGo) {
  const std::vector<FillItem> rows_above{item(100, 10, 300, 48, "Исполнитель:"), item(600, 10, 800, 48, "Заказчик:"),
                                         item(100, 70, 300, 108, "Директор"), item(600, 70, 800, 108, "Директор")};
  auto with = [&](std::vector<FillItem> more) {
    more.insert(more.begin(), rows_above.begin(), rows_above.end());
    return more;
  };
  struct Case {
    const char* name;
    std::vector<FillItem> items;
    std::vector<int> row_edges;
  };
  const std::vector<Case> cases = {
      {"a line's halves on either side of an edge",
       with({item(100, 137, 300, 175, "Гарипов"), item(600, 120, 800, 158, "Кравец")}), {0, 60, 120, 200}},
      {"two lines a line apart",
       with({item(100, 125, 300, 145, "Гарипов"), item(600, 160, 800, 195, "Кравец")}), {0, 60, 120, 150, 200}},
      {"a word as tall as two lines beside the next row's",
       with({item(100, 62, 300, 146, "plore"), item(600, 152, 800, 190, "Кравец")}), {0, 60, 120, 150, 200}},
      {"a word outside the grid",
       with({item(1100, 137, 1300, 175, "Гарипов"), item(600, 120, 800, 158, "Кравец")}), {0, 60, 120, 150, 200}},
  };
  for (const auto& c : cases) {
    GridEdges grid{{0, 60, 120, 150, 200}, {0, 500, 1000}};
    _join_rows_through_lines(grid, c.items);
    EXPECT_EQ(grid.row_edges, c.row_edges) << c.name;
    EXPECT_EQ(grid.col_edges, (std::vector<int>{0, 500, 1000})) << c.name;
  }
}

// A cell merged over two rows sets its one line of text half way down, on
// the grid line between them: the middles of its words stand a little above
// or below that line, and the line goes whole to the row that holds its own
// middle. Words of two rows that do not share a line, and a word of another
// column at the same height, keep their rows.
TEST(FillTable, ALineOfWordsStaysInOneRow) {
  const GridEdges grid{{100, 150, 200}, {0, 200, 400}};
  struct Case {
    const char* name;
    std::vector<FillItem> items;
    TableRows want;
  };
  const std::vector<Case> cases = {
      {"line across the edge, its middle above it",
       {item(10, 140, 60, 166, "Сч."), item(70, 128, 100, 158, "№")}, {{"Сч. №", ""}, {"", ""}}},
      {"line across the edge, its middle below it",
       {item(10, 140, 60, 170, "Сч."), item(70, 136, 100, 160, "№")}, {{"", ""}, {"Сч. №", ""}}},
      {"a line in each row",
       {item(10, 120, 60, 145, "top"), item(70, 155, 100, 180, "low")}, {{"top", ""}, {"low", ""}}},
      {"the same height in the next column",
       {item(10, 140, 60, 166, "Сч."), item(210, 128, 260, 158, "x")}, {{"", "x"}, {"Сч.", ""}}},
      {"a mark three times a word's height",
       {item(10, 100, 30, 190, "|"), item(70, 152, 100, 178, "4")}, {{"|", ""}, {"4", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(_fill_table_from_lines(grid, c.items, true), c.want) << c.name;
}

}  // namespace
}  // namespace orvanta::pagemind
