// Tables: cells behind merged areas, rectangle merges and refused merges.
#include <gtest/gtest.h>

#include "orvanta/docx/docx.hpp"

namespace orvanta::docx {
namespace {

std::string grid_picture(const Table& t) {
  // One letter per grid position naming the cell shown there.
  std::string out;
  std::vector<pugi::xml_node> seen;
  for (int r = 0; r < t.row_count(); ++r) {
    for (int c = 0; c < t.column_count(); ++c) {
      const auto n = t.cell(r, c).node();
      auto it = std::find(seen.begin(), seen.end(), n);
      if (it == seen.end()) seen.push_back(n), it = seen.end() - 1;
      out.push_back(static_cast<char>('a' + (it - seen.begin())));
    }
    out.push_back('/');
  }
  return out;
}

TEST(DocxTables, NewTableHasEqualGridAndOneEmptyParagraphPerCell) {
  Document doc;
  auto t = doc.add_table(2, 3);
  EXPECT_EQ(t.row_count(), 2);
  EXPECT_EQ(t.column_count(), 3);
  for (const auto& row : t.rows()) {
    for (const auto& cell : row.cells()) {
      ASSERT_EQ(cell.paragraphs().size(), 1u);
      EXPECT_FALSE(cell.paragraphs()[0].has_runs());
      // The body's text width (A4 less 2 x 1138 twips) in equal shares.
      EXPECT_EQ(cell.width_twips(), (11906 - 2 * 1138) / 3);
    }
  }
  EXPECT_EQ(grid_picture(t), "abc/def/");
  EXPECT_THROW(t.cell(2, 0), DocxError);
  EXPECT_THROW(t.cell(0, 3), DocxError);
}

TEST(DocxTables, MergedCellAnswersForEveryPositionItCovers) {
  Document doc;
  auto t = doc.add_table(3, 3);
  t.cell(0, 0).set_text("A");
  t.cell(1, 1).set_text("B");
  t.cell(2, 2).set_text("C");
  auto m = t.merge(t.cell(0, 0), t.cell(1, 1));
  EXPECT_EQ(grid_picture(t), "aab/aac/def/");
  EXPECT_EQ(t.extent(m), (std::array<int, 4>{0, 0, 1, 1}));
  // The swallowed text moved into the merged cell.
  EXPECT_EQ(m.text(), "A\nB");
  auto tc_top = t.row(0).cells()[0];
  EXPECT_STREQ(tc_top.tcPr().child("w:gridSpan").attribute("w:val").value(), "2");
  EXPECT_STREQ(tc_top.tcPr().child("w:vMerge").attribute("w:val").value(), "restart");
  auto tc_below = t.row(1).cells()[0];
  EXPECT_STREQ(tc_below.tcPr().child("w:vMerge").attribute("w:val").value(), "continue");
  EXPECT_EQ(tc_below.paragraphs().size(), 1u);
  // Widths of the swallowed cells add up; properties keep schema order.
  EXPECT_EQ(tc_top.width_twips(), 2 * ((11906 - 2 * 1138) / 3));
  EXPECT_EQ(std::string(tc_top.tcPr().first_child().name()), "w:tcW");
  // Column access shows the merged cell once per row.
  const auto col1 = t.column_cells(1);
  ASSERT_EQ(col1.size(), 3u);
  EXPECT_EQ(col1[0], m);
  EXPECT_EQ(col1[1], m);

  // Growing the merged cell by a column of its own height works...
  auto m2 = t.merge(m, t.cell(1, 2));
  EXPECT_EQ(grid_picture(t), "aaa/aaa/bcd/");
  EXPECT_EQ(m2.text(), "A\nB");
  // ...and merging a cell with itself changes nothing.
  EXPECT_EQ(t.merge(t.cell(2, 0), t.cell(2, 0)), t.cell(2, 0));
  EXPECT_EQ(grid_picture(t), "aaa/aaa/bcd/");
}

TEST(DocxTables, ImpossibleMergeIsRefusedAndLeavesTheTableAlone) {
  Document doc;
  auto t = doc.add_table(3, 3);
  t.merge(t.cell(1, 0), t.cell(1, 1));  // row 1: one cell over columns 0-1
  const std::string before = grid_picture(t);
  EXPECT_EQ(before, "abc/dde/fgh/");
  // Column 1 down all rows would cut the wide cell in two.
  EXPECT_THROW(t.merge(t.cell(0, 1), t.cell(2, 1)), MergeError);
  // A rectangle that would cut a vertically merged cell is refused too.
  Document doc2;
  auto t2 = doc2.add_table(3, 3);
  t2.merge(t2.cell(0, 2), t2.cell(1, 2));  // column 2: one cell over rows 0-1
  EXPECT_THROW(t2.merge(t2.cell(1, 0), t2.cell(2, 2)), MergeError);
  EXPECT_EQ(grid_picture(t2), "abc/dec/fgh/");
  EXPECT_EQ(grid_picture(t), before);
  // A rectangle that holds the wide cell whole is fine.
  auto ok = t.merge(t.cell(0, 0), t.cell(2, 1));
  EXPECT_EQ(t.extent(ok), (std::array<int, 4>{0, 0, 2, 1}));
  EXPECT_EQ(grid_picture(t), "aab/aac/aad/");
  // Cells of another table are refused.
  auto other = doc.add_table(1, 1);
  EXPECT_THROW(t.merge(t.cell(0, 2), other.cell(0, 0)), MergeError);
}

TEST(DocxTables, StyleAlignmentLayoutAndRowHeight) {
  Document doc;
  auto t = doc.add_table(1, 2);
  t.set_autofit(false);
  t.set_alignment("left");
  t.set_style("Table Grid");
  std::vector<std::string> names;
  for (auto c = t.tblPr().first_child(); c; c = c.next_sibling()) names.emplace_back(c.name());
  EXPECT_EQ(names, (std::vector<std::string>{"w:tblStyle", "w:tblW", "w:jc", "w:tblLayout", "w:tblLook"}));
  EXPECT_THROW(t.set_style("Light Shading"), StyleNotFound);
  t.set_autofit(true);
  EXPECT_FALSE(t.tblPr().child("w:tblLayout"));
  auto row = t.row(0);
  row.set_height_twips(360, "exact");
  row.set_height_twips(400, "atLeast");
  EXPECT_EQ(std::distance(row.trPr().children("w:trHeight").begin(), row.trPr().children("w:trHeight").end()), 1);
  EXPECT_STREQ(row.trPr().child("w:trHeight").attribute("w:hRule").value(), "atLeast");
  EXPECT_EQ(std::string(row.node().first_child().name()), "w:trPr");
  // Nested tables take the cell's width.
  auto cell = t.cell(0, 1);
  cell.set_width_twips(2000);
  auto inner = cell.add_table(1, 2);
  EXPECT_EQ(inner.cell(0, 0).width_twips(), 1000);
  cell.set_vertical_alignment("top");
  names.clear();
  for (auto c = cell.tcPr().first_child(); c; c = c.next_sibling()) names.emplace_back(c.name());
  EXPECT_EQ(names, (std::vector<std::string>{"w:tcW", "w:vAlign"}));
}

}  // namespace
}  // namespace orvanta::docx
