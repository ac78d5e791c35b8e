// Background-row cells, the acceptance filters and the re-basing of rows.
#include <gtest/gtest.h>

#include "forms/form_result.hpp"

using namespace orvanta;
using namespace orvanta::pagemind;

namespace {

FormLine fl(const std::string& text, double pt = 10, bool bold = false, const std::string& font = "F") {
  FormLine l;
  l.text = text;
  l.font_pt = pt;
  l.bold = bold;
  l.font_name = font;
  return l;
}

// A cell at (r0, c0)..(r1, c1) with `n` lines of `text`.
FormCell cell(int r0, int c0, int r1, int c1, int n, const std::string& text = "x") {
  FormCell c;
  c.r0 = r0;
  c.c0 = c0;
  c.r1 = r1;
  c.c1 = c1;
  std::vector<std::string> texts;
  for (int i = 0; i < n; ++i) {
    c.lines.push_back(fl(text));
    texts.push_back(text);
  }
  for (size_t i = 0; i < texts.size(); ++i) c.text += (i ? "\n" : "") + texts[i];
  return c;
}

}  // namespace

TEST(BackgroundRowCells, OverlappingPiecesJoinTouchingOnesDoNot) {
  BackgroundRows rows;
  rows.add(4, {3, 5, fl("B", 9)});
  rows.add(4, {2, 3, fl("A", 12, true, "Bold")});
  rows.add(1, {0, 0, fl("solo")});
  rows.add(4, {6, 6, fl("C")});
  const auto cells = _background_row_cells(rows);
  ASSERT_EQ(cells.size(), 3u);
  // Row 4 came first.
  EXPECT_EQ(cells[0].r0, 4);
  EXPECT_EQ(cells[0].r1, 4);
  EXPECT_EQ(cells[0].c0, 2);
  EXPECT_EQ(cells[0].c1, 5);
  EXPECT_EQ(cells[0].text, "A\nB");
  EXPECT_EQ(cells[0].font_pt, 12);
  EXPECT_TRUE(cells[0].bold);
  EXPECT_EQ(cells[0].font_name, "Bold");
  EXPECT_EQ(cells[0].lines.size(), 2u);
  EXPECT_EQ(cells[1].c0, 6);
  EXPECT_EQ(cells[1].text, "C");
  EXPECT_EQ(cells[2].r0, 1);
  for (const auto& c : cells) {
    EXPECT_FALSE(c.top || c.right || c.bottom || c.left);
    EXPECT_EQ(c.align, "left");
  }
  // Same first column: ordered by the last before merging.
  BackgroundRows same;
  same.add(0, {1, 4, fl("wide")});
  same.add(0, {1, 1, fl("narrow")});
  EXPECT_EQ(_background_row_cells(same)[0].text, "narrow\nwide");
}

TEST(BackgroundRowCells, LinesOfATallRowKeepReadingOrder) {
  // One grid row holding a heading over a wider line below it: by columns
  // the heading (columns 2..3) would follow the line (columns 0..5).
  BackgroundRows rows;
  rows.add(0, {0, 5, fl("Fill in the form below:"), 200, 60, 300, 212});
  rows.add(0, {2, 3, fl("QUESTIONNAIRE", 16, true), 100, 250, 350, 118});
  rows.add(0, {4, 5, fl("(page 1)"), 202, 320, 360, 212});
  const auto cells = _background_row_cells(rows);
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].text, "QUESTIONNAIRE\nFill in the form below:\n(page 1)");
  EXPECT_EQ(cells[0].font_pt, 16);
  EXPECT_TRUE(cells[0].bold);
}

TEST(FormRefusal, DominantAndLongCells) {
  struct Case {
    std::vector<FormCell> cells;
    bool refused;
  };
  auto fill = [](int big, int rest_cells, int rest_lines) {
    std::vector<FormCell> cs = {cell(0, 0, 0, 0, big)};
    for (int i = 0; i < rest_cells; ++i) cs.push_back(cell(1 + i, 0, 1 + i, 0, rest_lines));
    return cs;
  };
  const std::vector<Case> cases = {
      {{}, false},
      {fill(10, 6, 1), true},    // 10 of 16 lines, no other multi-line cell
      {fill(10, 7, 1), false},   // 10 of 17: 10 < 10.2
      {fill(40, 20, 2), true},   // 40 of 80
      {fill(40, 41, 1), false},  // 40 of 81; the dominant test spares it too
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(_form_refused(cases[i].cells, 4), cases[i].refused) << i;
  // Three multi-line cells spare a dominant cell.
  auto cs = fill(10, 3, 1);
  for (int i = 0; i < 3; ++i) cs.push_back(cell(10 + i, 0, 10 + i, 0, 2));
  EXPECT_FALSE(_form_refused(cs, 4));
}

TEST(FormRefusal, ProseInWideCellsOfAnIrregularGrid) {
  const std::string prose = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod";
  ASSERT_EQ(prose.size(), 71u);  // 11 words
  // A wide prose cell over rows of three short cells that are too wide to be
  // data cells; `rows` such rows.
  auto page = [&](int rows) {
    std::vector<FormCell> cs = {cell(0, 0, 0, 9, 1, prose)};
    for (int r = 1; r <= rows; ++r)
      for (int c = 0; c < 3; ++c) cs.push_back(cell(r, 0, r, 3, 1, "zz"));
    return cs;
  };
  // 4 occupied rows of which 3 are data rows: irregular, refused.
  EXPECT_TRUE(_form_refused(page(3), 10));
  // 5 occupied rows of which 4 are data rows: regular (4 >= 3.0), kept.
  EXPECT_FALSE(_form_refused(page(4), 10));

  // Narrow short cells are data cells: with at least 0.3 of the filled cells
  // being data cells the page is kept.
  std::vector<FormCell> labels = {cell(0, 0, 0, 9, 1, prose), cell(1, 0, 1, 0, 1, "a"), cell(2, 0, 2, 0, 1, "b")};
  EXPECT_FALSE(_form_refused(labels, 10));
  // A text of 39 characters in a narrow cell is a data cell, one of 40 is not.
  labels[1].text = labels[2].text = std::string(39, 'd');
  EXPECT_FALSE(_form_refused(labels, 10));
  labels[1].text = labels[2].text = std::string(40, 'd');
  EXPECT_TRUE(_form_refused(labels, 10));

  // A 59-character text is no prose cell; 60 characters in 8 or more words is.
  EXPECT_FALSE(_form_refused({cell(0, 0, 0, 9, 1, prose.substr(0, 59))}, 10));
  EXPECT_TRUE(_form_refused({cell(0, 0, 0, 9, 1, prose.substr(0, 60))}, 10));
  // Spanning less than 0.6 of the columns: no prose cell.
  EXPECT_FALSE(_form_refused({cell(0, 0, 0, 4, 1, prose)}, 10));
  EXPECT_TRUE(_form_refused({cell(0, 0, 0, 5, 1, prose)}, 10));
  // Blank texts skip the prose test; so does a grid without columns.
  EXPECT_FALSE(_form_refused({cell(0, 0, 0, 9, 1, " \u00A0 ")}, 10));
  EXPECT_FALSE(_form_refused({cell(0, 0, 0, 9, 1, prose)}, 0));
}

TEST(RebaseRows, CutsToTheRowsOfTheCells) {
  std::vector<double> ys;
  for (int i = 0; i <= 30; ++i) ys.push_back(i * 10.0);
  std::vector<FormCell> cells = {cell(5, 0, 7, 0, 0), cell(8, 1, 12, 1, 0)};
  const auto kept = _rebase_rows(cells, ys, RowBand{6, 10});
  ASSERT_EQ(kept.size(), 9u);
  EXPECT_EQ(kept.front(), 50.0);
  EXPECT_EQ(kept.back(), 130.0);
  EXPECT_EQ(cells[0].r0, 0);
  EXPECT_EQ(cells[0].r1, 2);
  EXPECT_EQ(cells[1].r0, 3);
  EXPECT_EQ(cells[1].r1, 7);
  // Without a band, or without cells, nothing changes.
  std::vector<FormCell> same = {cell(5, 0, 7, 0, 0)};
  EXPECT_EQ(_rebase_rows(same, ys, std::nullopt), ys);
  EXPECT_EQ(same[0].r0, 5);
  std::vector<FormCell> none;
  EXPECT_EQ(_rebase_rows(none, ys, RowBand{6, 10}), ys);
}
