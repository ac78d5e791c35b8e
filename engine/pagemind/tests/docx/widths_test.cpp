// Fixed column widths and content-driven column widths.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "docx/blocks.hpp"
#include "test_support.hpp"

namespace orvanta::pagemind {
namespace {

using testing::ScopedEnv;

std::vector<long> grid_of(const docx::Table& t) {
  std::vector<long> out;
  for (auto g : t.tblGrid().children("w:gridCol")) out.push_back(g.attribute("w:w").as_llong());
  return out;
}

TEST(DocxColumnWidths, FixedWidthsRoundHalfToEvenAndFloorAt005) {
  docx::Document doc;
  struct Case {
    double in;
    long twips;
  } cases[] = {{0, 72},         {-1, 72},       {std::numeric_limits<double>::quiet_NaN(), 72},
               {0.05, 72},      {1, 1440},      {2.5, 3600},
               {0.7, 1008},     {0.078125, 112}, {0.109375, 158}};
  for (const auto& c : cases) {
    auto t = doc.add_table(2, 1);
    _apply_fixed_col_widths(t, {c.in});
    EXPECT_EQ(grid_of(t), std::vector<long>{c.twips}) << c.in;
    EXPECT_EQ(t.cell(1, 0).width_twips(), c.twips) << c.in;
  }
}

TEST(DocxColumnWidths, GridCellsAndOneFixedLayout) {
  docx::Document doc;
  auto t = doc.add_table(2, 3);
  docx::add_property(t.tblPr(), "w:tblLayout").append_attribute("w:type") = "autofit";
  _apply_fixed_col_widths(t, {1.0, 2.0, 0.5});
  EXPECT_EQ(grid_of(t), (std::vector<long>{1440, 2880, 720}));
  EXPECT_EQ(std::distance(t.tblPr().children("w:tblLayout").begin(), t.tblPr().children("w:tblLayout").end()), 1);
  EXPECT_STREQ(t.tblPr().child("w:tblLayout").attribute("w:type").value(), "fixed");
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(t.cell(r, 0).width_twips(), 1440);
    EXPECT_EQ(t.cell(r, 1).width_twips(), 2880);
    EXPECT_EQ(t.cell(r, 2).width_twips(), 720);
  }

  // _set_col_widths writes the grid too (in fixed layout the word
  // processors size the columns by it); a cell over columns 1 and 2 ends
  // with the width of the right-most.
  auto u = doc.add_table(2, 3);
  u.merge(u.cell(0, 1), u.cell(0, 2));
  _set_col_widths(u, {1.0, 2.0, 0.5});
  EXPECT_EQ(grid_of(u), (std::vector<long>{1440, 2880, 720}));
  EXPECT_EQ(u.cell(1, 1).width_twips(), 2880);
  EXPECT_EQ(u.cell(0, 1).width_twips(), 720);
  EXPECT_STREQ(u.tblPr().child("w:tblLayout").attribute("w:type").value(), "fixed");
  // A list longer than the grid is an error.
  EXPECT_THROW(_set_col_widths(u, {1, 1, 1, 1}), docx::DocxError);
}

TEST(DocxColumnWidths, PositionedTableWidthsFromEdgesOrBox) {
  docx::Document doc;
  Table two;
  two.rows = {{"a", "b"}};
  two.col_edges = std::vector<double>{100, 400, 1000};
  auto t = doc.add_table(1, 2);
  _apply_table_widths(t, two, 300);
  EXPECT_EQ(t.cell(0, 0).width_twips(), 1440);
  EXPECT_EQ(t.cell(0, 1).width_twips(), 2880);

  Table three;
  three.rows = {{"a", "b", "c"}};
  three.col_edges = std::vector<double>{100, 400, 700};  // one too few
  three.bbox = BoxI{100, 50, 1000, 400};
  auto t3 = doc.add_table(1, 3);
  _apply_table_widths(t3, three, 300);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(t3.cell(0, c).width_twips(), 1440);

  three.bbox.reset();
  auto t4 = doc.add_table(1, 3);
  const std::string xml = testing::xml_of(t4.node());
  _apply_table_widths(t4, three, 300);
  EXPECT_EQ(testing::xml_of(t4.node()), xml);
  EXPECT_FALSE(t4.tblPr().child("w:tblLayout"));
}

// Words measured with the character estimate: at a body size of 2 / 0.52
// points every character is 2 points wide.
ExportContext two_point_chars() {
  ExportContext ctx;
  ctx.body_pt_for_styles = 2.0 / 0.52;
  return ctx;
}

TEST(DocxContentWidths, WorkedCases) {
  ScopedEnv nofont("ORVANTA_NOFONT", "1");
  const ExportContext ctx = two_point_chars();
  {
    // Longest words of 36, 100 and 50 points; edges give 0.3, 0.1, 0.6 shares.
    Table t;
    t.rows = {{std::string(18, 'a'), std::string(50, 'b'), std::string(25, 'c')}};
    t.col_edges = std::vector<double>{100, 400, 500, 1100};
    t.borderless = true;  // no rules to leave room for
    const auto mins = _table_col_mins_in(t, ctx.body_pt_for_styles, 3.312);
    EXPECT_NEAR(mins[0], 0.66, 1e-4);
    EXPECT_NEAR(mins[1], 1.5489, 1e-4);
    EXPECT_NEAR(mins[2], 0.8544, 1e-4);
    const auto w = _table_widths_in(ctx, t, 6.0);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_NEAR(w[0], 1.5216, 1e-4);
    EXPECT_NEAR(w[1], 1.5489, 1e-4);
    EXPECT_NEAR(w[2], 2.9295, 1e-4);
    // Whole cells, margins in them: the columns fill the text width.
    EXPECT_NEAR(w[0] + w[1] + w[2], 6.0, 1e-9);
  }
  struct Case {
    std::vector<std::vector<std::string>> rows;
    std::optional<std::vector<double>> edges;
    double text_width;
    std::vector<double> want;
  } cases[] = {
      {{{"any text at all"}}, std::nullopt, 6.0, {6.0}},
      {{{"", "", ""}}, std::nullopt, 6.0, {2.0, 2.0, 2.0}},
      {{{"", "", ""}}, std::nullopt, 0.5, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
      // Words of 300 points: minimums capped at 3.6, scaled down to 1.5.
      {{{std::string(150, 'x'), std::string(150, 'x'), std::string(150, 'x'), std::string(150, 'x')}},
       std::nullopt, 6.0, {1.5, 1.5, 1.5, 1.5}},
      // Edges out of order inside.
      {{{"", "", ""}}, std::vector<double>{0, 400, 300, 1000}, 6.0, {2.1098, 0.22, 3.6702}},
      // Edges with a count that does not fit, or not increasing: text decides.
      {{{"aa", "aaaaaa"}}, std::vector<double>{0, 10}, 2.0, {0.5, 1.5}},
      {{{"aa", "aaaaaa"}}, std::vector<double>{10, 5, 0}, 2.0, {0.5, 1.5}},
  };
  for (const auto& c : cases) {
    Table t;
    t.rows = c.rows;
    t.col_edges = c.edges;
    const auto w = _table_widths_in(ctx, t, c.text_width);
    ASSERT_EQ(w.size(), c.want.size());
    for (size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], c.want[i], 1e-4) << i;
  }
}

TEST(DocxContentWidths, WordsCellsAndMeasures) {
  ScopedEnv nofont("ORVANTA_NOFONT", "1");
  const double b = 2.0 / 0.52;
  Table t;
  // Hyphens and slashes stay in their word; the no-break space splits; a
  // line feed is a space; a short row has empty cells.
  t.rows = {{"abc-def/gh", "ab\xc2\xa0" "cd", "  "}, {"x\ny"}};
  const auto mins = _table_col_mins_in(t, b, 10.0);
  // A ruled table's column also leaves room for its two half-point rules.
  EXPECT_NEAR(mins[0], 20.0 / 72 + 0.16 + 1.0 / 72, 1e-9);
  EXPECT_NEAR(mins[1], 5.0 / 72 + 0.16, 1e-9);
  EXPECT_NEAR(mins[2], 0.22, 1e-9);
  Table bare = t;
  bare.borderless = true;
  EXPECT_NEAR(_table_col_mins_in(bare, b, 10.0)[0], 20.0 / 72 + 0.16, 1e-9);
  EXPECT_NEAR(_table_col_mins_in(bare, b, 10.0)[1], 0.22, 1e-9);  // 4 / 72 + 0.16 is below the floor
  const auto vol = _table_col_volume_in(t, b);
  EXPECT_NEAR(vol[0], (20.0 + 6.0) / 72, 1e-9);  // "x y" counts its space
  EXPECT_NEAR(vol[1], 10.0 / 72, 1e-9);
  EXPECT_EQ(vol[2], 0.0);
  // The cap wins over the floor.
  EXPECT_NEAR(_table_col_mins_in(t, b, 0.1)[2], 0.1, 1e-12);
  // A body size below 1 point measures nothing.
  EXPECT_NEAR(_table_col_mins_in(t, 0.5, 10.0)[0], 0.22, 1e-12);
  Table none;
  EXPECT_THROW(_table_widths_in(ExportContext{}, none, 6.0), std::invalid_argument);
  EXPECT_TRUE(_table_col_mins_in(none, 12, 1).empty());
}

// A number set with blanks between its digit groups is one word: its column
// holds it on one line. Other words beside digits stay apart.
TEST(DocxContentWidths, ANumbersDigitGroupsStayTogether) {
  ScopedEnv nofont("ORVANTA_NOFONT", "1");
  const double b = 2.0 / 0.52;  // two points a character
  const struct {
    const char* cell;
    int chars;  // of the widest word
  } cases[] = {
      {"12 499,00", 9},     {"1 634 317,25", 12}, {"-2 310", 6},   {"1 234.5", 7},
      {"12 шт", 2},         {"2026 г.", 4},       {"12 4990", 4},  {"123 456 7", 7},
      {"40 12 499,00", 9},  {"5 000 руб.", 5},
  };
  for (const auto& c : cases) {
    Table t;
    t.borderless = true;
    t.rows = {{c.cell}};
    EXPECT_NEAR(_table_col_mins_in(t, b, 10.0)[0], std::max(0.22, 2.0 * c.chars / 72 + 0.16), 1e-9) << c.cell;
  }
}

TEST(DocxContentWidths, BodySizeComesFromTheExport) {
  // With the real face: a larger body size makes the long word's column wider.
  Table t;
  t.rows = {{"Несокрушимость", "и"}, {"a", "b"}};
  ExportContext small, large;
  small.body_pt_for_styles = 10.5;
  large.body_pt_for_styles = 20.0;
  const double m_small = _table_col_mins_in(t, small.body_pt_for_styles, 10)[0];
  const double m_large = _table_col_mins_in(t, large.body_pt_for_styles, 10)[0];
  EXPECT_GT(m_large, m_small * 1.5);
  // 10.5 points measure with the 10-pixel face, its widths grown to 10.5:
  // the word set at 10.5 points must fit its column.
  const double pads = 2 * detail::TABLE_CELL_PAD_IN + detail::TABLE_RULES_IN;
  EXPECT_NEAR(m_small - pads, (_table_col_mins_in(t, 10.0, 10)[0] - pads) * 1.05, 1e-9);
}

}  // namespace
}  // namespace orvanta::pagemind
