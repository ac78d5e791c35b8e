// Cell lines with their format, and the lines of background frames.
#include <gtest/gtest.h>

#include "forms/background_lines.hpp"
#include "forms/cell_lines.hpp"
#include "forms/form_table.hpp"

using namespace orvanta;
using namespace orvanta::pagemind;
using docbase::TextDictSpan;

namespace {

TextRecord rec(double top, double left, double right, double bottom, std::vector<TextDictSpan> spans) {
  return TextRecord{top, left, right, bottom, std::move(spans)};
}
TextDictSpan sp(const std::string& t, double size = 10, const std::string& font = "Helvetica", int flags = 0) {
  return TextDictSpan{t, size, font, flags};
}
std::vector<const TextRecord*> ptrs(const std::vector<TextRecord>& v) {
  std::vector<const TextRecord*> out;
  for (const auto& r : v) out.push_back(&r);
  return out;
}

// One cell spanning columns 0..0 and rows 0..0 of a grid 100..300 x 100..200.
const std::vector<double> XS = {100, 300};
const std::vector<double> YS = {100, 200};
const ruleframe::GridCell CELL{0, 0, 0, 0, true, false, true, false, 3};

}  // namespace

TEST(CellLines, EmptyCellKeepsItsSpanAndSides) {
  const FormCell c = _form_cell_from_records(CELL, {}, XS, YS);
  EXPECT_EQ(c.text, "");
  EXPECT_EQ(c.font_name, "");
  EXPECT_TRUE(c.lines.empty());
  EXPECT_EQ(c.align, "left");
  EXPECT_EQ(c.font_pt, 10.0);
  EXPECT_FALSE(c.bold || c.italic);
  EXPECT_TRUE(c.top && c.bottom);
  EXPECT_FALSE(c.left || c.right);
}

TEST(CellLines, SpacesOnlyCellVotesItsFormatButHasNoLine) {
  const auto recs = std::vector<TextRecord>{rec(105, 110, 150, 115, {sp("   ", 14, "Courier", 16)})};
  const FormCell c = _form_cell_from_records(CELL, ptrs(recs), XS, YS);
  EXPECT_TRUE(c.lines.empty());
  EXPECT_EQ(c.text, "");
  EXPECT_EQ(c.align, "left");
  EXPECT_EQ(c.font_pt, 14.0);
  EXPECT_TRUE(c.bold);
  EXPECT_EQ(c.font_name, "Courier");
}

TEST(CellLines, SpaceBeforeIsTheGapToThePreviousLine) {
  const auto recs = std::vector<TextRecord>{
      rec(105, 110, 150, 115, {sp("one")}), rec(116, 110, 150, 119, {sp("  ")}), rec(120, 110, 150, 130, {sp("two")}),
      rec(129, 110, 150, 140, {sp("three")})};
  // Rows: [105,115], [116,119] (blank), [120,130], [129,140]? The last
  // overlaps the third by 1 < 0.45 x 11, so it is a row of its own.
  const FormCell c = _form_cell_from_records(CELL, ptrs(recs), XS, YS);
  ASSERT_EQ(c.lines.size(), 3u);
  EXPECT_DOUBLE_EQ(c.lines[0].space_before_pt, 5.0);
  EXPECT_DOUBLE_EQ(c.lines[1].space_before_pt, 5.0);  // measured from the line above the blank row
  EXPECT_DOUBLE_EQ(c.lines[2].space_before_pt, 0.0);  // overlaps: clamped
  EXPECT_EQ(c.text, "one\ntwo\nthree");
  // Above the cell's top line: clamped too.
  const auto high = std::vector<TextRecord>{rec(99.7, 110, 150, 110, {sp("x")})};
  EXPECT_DOUBLE_EQ(_form_cell_from_records(CELL, ptrs(high), XS, YS).lines[0].space_before_pt, 0.0);
}

TEST(CellLines, RowOfSeveralRecordsJoinsWithOneSpace) {
  const auto recs = std::vector<TextRecord>{rec(105, 200, 250, 115, {sp("T2", 12, "Times-Italic", 2)}),
                                            rec(105, 110, 150, 115, {sp("T1", 10, "Helvetica-Bold", 16)}),
                                            rec(105, 260, 290, 115, {sp(" ", 30, "Courier")})};
  const FormCell c = _form_cell_from_records(CELL, ptrs(recs), XS, YS);
  ASSERT_EQ(c.lines.size(), 1u);
  EXPECT_EQ(c.lines[0].text, "T1 T2");
  // The blank record does not vote, but widens the row: 10..190 of 200.
  EXPECT_EQ(c.lines[0].font_pt, 11.0);
  EXPECT_EQ(c.lines[0].font_name, "Helvetica-Bold");
  EXPECT_EQ(c.lines[0].align, "left");
  // The cell's own vote takes in every span of the cell, the blank one too.
  EXPECT_EQ(c.font_pt, 12.0);
}

TEST(CellLines, AlignmentWithinTheCell) {
  struct Case {
    double left, right;
    const char* align;
  };
  for (const Case& k : {Case{130, 270, "center"}, Case{160, 295, "right"}, Case{102, 180, "left"}}) {
    const auto recs = std::vector<TextRecord>{rec(105, k.left, k.right, 115, {sp("x")})};
    EXPECT_EQ(_form_cell_from_records(CELL, ptrs(recs), XS, YS).lines[0].align, k.align) << k.left;
  }
  // The cell's align is that of its first line.
  const auto recs = std::vector<TextRecord>{rec(105, 160, 295, 115, {sp("r")}), rec(130, 102, 180, 140, {sp("l")})};
  const FormCell c = _form_cell_from_records(CELL, ptrs(recs), XS, YS);
  EXPECT_EQ(c.align, "right");
  EXPECT_EQ(c.lines[1].align, "left");
  // A column 0.7 wide still has a width of 1.
  const FormCell narrow = _form_cell_from_records(CELL, ptrs(recs), {100, 100.7}, YS);
  EXPECT_EQ(narrow.lines.size(), 2u);
}

TEST(CellLines, PictogramCharactersAreMappedThenTrimmed) {
  const auto recs = std::vector<TextRecord>{rec(105, 110, 150, 115, {sp("\uF0B7", 10, "Symbol"), sp(" Item ")})};
  const FormCell c = _form_cell_from_records(CELL, ptrs(recs), XS, YS);
  EXPECT_EQ(c.text, "\u2022 Item");
  EXPECT_EQ(c.font_name, "Helvetica");
}

TEST(BackgroundLines, ColumnsFromTheEndsWithHalfPointInsets) {
  const std::vector<double> xs = {0, 100, 200, 300};
  const std::vector<double> ys = {0, 50, 100};
  struct Case {
    double left, right;
    int first, last, centre;
  };
  const std::vector<Case> cases = {
      {99.6, 150, 1, 1, 1}, {99.4, 150, 0, 1, 1}, {120, 200.4, 1, 1, 1}, {120, 200.5, 1, 2, 1},
      {199.8, 200.4, 2, 2, 2},   // narrower than a point across an edge
      {-20, 400, 0, 2, 1},       // beyond the grid: clamped
      {99.6, 100.05, 1, 1, 0},   // centre left of the first column
  };
  for (const auto& k : cases) {
    const auto recs = std::vector<TextRecord>{rec(10, k.left, k.right, 20, {sp("x")})};
    const auto lines = _background_lines(7, ptrs(recs), xs, ys);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first_col, k.first) << k.left << ".." << k.right;
    EXPECT_EQ(lines[0].last_col, k.last) << k.left << ".." << k.right;
    EXPECT_EQ(lines[0].centre_col, k.centre) << k.left << ".." << k.right;
    EXPECT_EQ(lines[0].row, 0);
    EXPECT_EQ(lines[0].cell, 7);
  }
  // Blank records give nothing; rows are clamped.
  const auto recs = std::vector<TextRecord>{rec(10, 0, 50, 20, {sp(" \u00A0")}), rec(300, 0, 50, 320, {sp("low")})};
  const auto lines = _background_lines(0, ptrs(recs), xs, ys);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].row, 1);
  EXPECT_EQ(lines[0].text, "low");
}

TEST(BackgroundLines, EntryWidensOverItsOwnCellOnly) {
  // Row 7 of a grid with 8 columns: the background cell 0 owns columns 0..4,
  // cell 1 owns column 5 onwards.
  ruleframe::GridGeometry geo;
  for (int k = 0; k <= 8; ++k) geo.xs.push_back(k * 10.0);
  for (int k = 0; k <= 9; ++k) geo.ys.push_back(k * 10.0);
  geo.cells = {ruleframe::GridCell{0, 0, 8, 4, true, true, true, true, 0},
               ruleframe::GridCell{0, 5, 8, 7, true, true, true, true, 1}};
  const FormGridPrep prep = _form_grid_prep(geo, std::nullopt);
  BackgroundRows rows;
  BackgroundLine a;
  a.cell = 0;
  a.text = "A";
  a.row = 7;
  a.first_col = 2;
  a.last_col = 5;
  a.centre_col = 3;
  _file_background_line(a, prep, rows);
  BackgroundLine b = a;
  b.text = "B";
  b.first_col = 2;
  b.last_col = 3;
  b.centre_col = 1;  // a line narrower than a point: starts at its centre
  _file_background_line(b, prep, rows);
  BackgroundLine c = a;
  c.row = 2;
  c.text = "C";
  _file_background_line(c, prep, rows);
  ASSERT_EQ(rows.rows.size(), 2u);
  EXPECT_EQ(rows.rows[0].first, 7);
  ASSERT_EQ(rows.rows[0].second.size(), 2u);
  EXPECT_EQ(rows.rows[0].second[0].c0, 2);
  EXPECT_EQ(rows.rows[0].second[0].c1, 4);
  EXPECT_EQ(rows.rows[0].second[0].line.text, "A");
  EXPECT_EQ(rows.rows[0].second[0].line.align, "left");
  EXPECT_EQ(rows.rows[0].second[1].c0, 1);
  EXPECT_EQ(rows.rows[0].second[1].c1, 3);
  EXPECT_EQ(rows.rows[1].first, 2);
}
