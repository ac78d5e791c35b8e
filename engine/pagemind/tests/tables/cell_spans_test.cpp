#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "../support/env_guard.hpp"
#include "tables/cell_spans.hpp"

namespace orvanta::pagemind {
namespace {

using testing::EnvGuard;

// A white page with the given grid drawn, except the inner rules listed as
// missing: vertical (row, inner column edge) and horizontal (inner row edge, column).
cv::Mat grid_page(const std::vector<int>& ys, const std::vector<int>& xs,
                  const std::vector<std::pair<int, int>>& no_v = {},
                  const std::vector<std::pair<int, int>>& no_h = {}) {
  cv::Mat page(ys.back() + 50, xs.back() + 50, CV_8UC3, cv::Scalar(255, 255, 255));
  for (size_t r = 0; r + 1 < ys.size(); ++r) {
    for (size_t c = 0; c < xs.size(); ++c) {
      if (std::find(no_v.begin(), no_v.end(), std::pair<int, int>(int(r), int(c))) != no_v.end()) continue;
      cv::line(page, {xs[c], ys[r]}, {xs[c], ys[r + 1]}, cv::Scalar(0, 0, 0), 2);
    }
  }
  for (size_t r = 0; r < ys.size(); ++r) {
    for (size_t c = 0; c + 1 < xs.size(); ++c) {
      if (std::find(no_h.begin(), no_h.end(), std::pair<int, int>(int(r), int(c))) != no_h.end()) continue;
      cv::line(page, {xs[c], ys[r]}, {xs[c + 1], ys[r]}, cv::Scalar(0, 0, 0), 2);
    }
  }
  return page;
}

TEST(CellSpans, Cases) {
  EnvGuard env("ORVANTA_NOCELLSPANS", std::nullopt);
  const std::vector<int> ys{20, 80, 140}, xs{20, 120, 220, 320};
  const cv::Mat full = grid_page(ys, xs);
  const cv::Mat header = grid_page(ys, xs, {{0, 1}, {0, 2}});
  auto none = _table_cell_spans(full, ys, xs, TableRows{{"a", "b", "c"}, {"d", "e", "f"}});
  EXPECT_TRUE(none.h_spans.empty() && none.v_spans.empty());
  auto h = _table_cell_spans(header, ys, xs, TableRows{{"Head", "", ""}, {"d", "e", "f"}});
  EXPECT_EQ(h.h_spans, (std::vector<Span>{{0, 0, 2}}));
  EXPECT_TRUE(h.v_spans.empty());
  // Text in the first two cells: no span in that row at all.
  EXPECT_TRUE(_table_cell_spans(header, ys, xs, TableRows{{"a", "b", ""}, {"d", "e", "f"}}).h_spans.empty());
  // Degenerate grids.
  EXPECT_TRUE(_table_cell_spans(full, {20}, xs).h_spans.empty());
  EXPECT_TRUE(_table_cell_spans(full, {20, 80}, {20, 120}, TableRows{{"a"}}).h_spans.empty());
  // 2 x 2 without inner rules, text top-left only.
  const std::vector<int> ys2{20, 80, 140}, xs2{20, 120, 220};
  const cv::Mat open = grid_page(ys2, xs2, {{0, 1}, {1, 1}}, {{1, 0}, {1, 1}});
  auto both = _table_cell_spans(open, ys2, xs2, TableRows{{"x", ""}, {"", ""}});
  EXPECT_EQ(both.h_spans, (std::vector<Span>{{0, 0, 1}, {1, 0, 1}}));
  EXPECT_EQ(both.v_spans, (std::vector<Span>{{0, 0, 1}, {1, 0, 1}}));
  {
    EnvGuard off("ORVANTA_NOCELLSPANS", "0");
    EXPECT_TRUE(_table_cell_spans(header, ys, xs, TableRows{{"Head", "", ""}, {"d", "e", "f"}}).h_spans.empty());
  }
  EnvGuard empty("ORVANTA_NOCELLSPANS", "");
  EXPECT_EQ(_table_cell_spans(header, ys, xs, TableRows{{"Head", "", ""}, {"d", "e", "f"}}).h_spans.size(), 1u);
}

// A total row whose one merged cell runs over the narrow first columns: the
// grid's column lines cut its words apart, at a word space or through a
// letter's stem, and the letter's stem is no rule. Two texts centred in
// cells whose rule is missing keep their padding and stay apart.
TEST(CellSpans, WordsAcrossAMergedCellAreOneText) {
  EnvGuard env("ORVANTA_NOCELLSPANS", std::nullopt);
  const std::vector<int> ys{20, 70, 120}, xs{20, 100, 300, 400};
  const auto font = cv::FONT_HERSHEY_SIMPLEX;
  auto width = [&](const std::string& t) { return cv::getTextSize(t, font, 1.0, 2, nullptr).width; };
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int>> words;  // text, left x
    TableRows row;
    TableRows joined;  // the row after the joins; empty: no span
  };
  const int tota = width("Tota"), stem = width("l") / 2;
  const std::vector<Case> cases{
      {"edge at a word space", {{"Total", 95 - width("Total")}, {"to pay", 106}},
       {{"Total", "to pay", ""}}, {{"Total to pay", "", ""}}},
      {"edge on a letter's stem", {{"Total", 100 - tota - stem}, {"to pay", 100 - tota - stem + width("Total ")}},
       {{"Total", "to pay", ""}}, {{"Total to pay", "", ""}}},
      {"centred texts, rule missing", {{"796", 60 - width("796") / 2}, {"pcs", 200 - width("pcs") / 2}},
       {{"796", "pcs", ""}}, {}},
  };
  for (const Case& c : cases) {
    cv::Mat page = grid_page(ys, xs, {{1, 1}, {1, 2}});
    for (const auto& [t, x] : c.words) cv::putText(page, t, {x, 106}, font, 1.0, cv::Scalar(0, 0, 0), 2);
    TableRows rows{{"a", "b", "c"}};
    rows.insert(rows.end(), c.row.begin(), c.row.end());
    const CellSpans s = _table_cell_spans(page, ys, xs, rows);
    if (c.joined.empty()) {
      EXPECT_TRUE(s.h_spans.empty() && s.joined.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(s.h_spans, (std::vector<Span>{{1, 0, 2}})) << c.what;
    apply_span_joins(rows, s);
    EXPECT_EQ(rows[1], c.joined[0]) << c.what;
  }
}

TEST(CellSpans, InkShareThresholdAndShortStretches) {
  EnvGuard env("ORVANTA_NOCELLSPANS", std::nullopt);
  // A rule inked along 7 of 20 rows is drawn, 6 of 20 is missing.
  for (int inked : {7, 6}) {
    cv::Mat page(100, 100, CV_8UC1, cv::Scalar(255));
    cv::line(page, {50, 40}, {50, 40 + inked - 1}, cv::Scalar(0), 1);
    auto s = _table_cell_spans(page, {40, 60}, {10, 50, 90}, TableRows{{"a", ""}});
    EXPECT_EQ(s.h_spans.size(), inked == 7 ? 0u : 1u) << inked;
  }
  // A row under 4 px: every vertical line counts as drawn.
  cv::Mat blank(100, 100, CV_8UC1, cv::Scalar(255));
  EXPECT_TRUE(_table_cell_spans(blank, {40, 43}, {10, 50, 90}, TableRows{{"a", ""}}).h_spans.empty());
  // Rows missing from `rows`: no horizontal span, vertical runs recorded.
  auto missing = _table_cell_spans(blank, {10, 40, 70}, {10, 50}, TableRows{{"a"}});
  EXPECT_TRUE(missing.h_spans.empty());
  EXPECT_EQ(missing.v_spans, (std::vector<Span>{{0, 0, 1}}));
  EXPECT_FALSE(_span_targets_empty(std::nullopt, 0, 0, 1));
  EXPECT_TRUE(_span_targets_empty(TableRows{{"a"}}, 0, 0, 3));
  EXPECT_FALSE(_span_targets_empty(TableRows{{"a", " ", "b"}}, 0, 0, 2));
}

TEST(CellSpans, RowMapPutsSpansOnTheKeptRows) {
  EnvGuard env("ORVANTA_NOCELLSPANS", std::nullopt);
  // Grid rows: 0 blank (dropped), 1 merged header, 2 data.
  const std::vector<int> ys{20, 80, 140, 200}, xs{20, 120, 220, 320};
  const cv::Mat page = grid_page(ys, xs, {{1, 1}, {1, 2}});
  const GridEdges grid{ys, xs};
  const TableRows rows{{"Head", "", ""}, {"d", "e", "f"}};
  const std::vector<int> row_map{1, 2};
  auto s = table_cell_spans_mapped(page, grid, rows, row_map);
  EXPECT_EQ(s.h_spans, (std::vector<Span>{{0, 0, 2}}));
  // Without the map the header's span would be looked for on grid row 0.
  EXPECT_TRUE(_table_cell_spans(page, ys, xs, rows).h_spans.empty());
  EXPECT_EQ(mapped_row_edges(ys, row_map), (std::vector<int>{80, 140, 200}));
  EXPECT_EQ(mapped_row_edges(ys, {0, 2}), (std::vector<int>{20, 140, 200}));
  // A vertical merge over a dropped row lands on the kept rows around it.
  const cv::Mat vpage = grid_page(ys, xs, {}, {{1, 0}, {2, 0}});
  auto v = table_cell_spans_mapped(vpage, grid, TableRows{{"top", "b", "c"}, {"", "y", "z"}}, {0, 2});
  EXPECT_EQ(v.v_spans, (std::vector<Span>{{0, 0, 1}}));
}

// Bank details: the account's cell is merged over the last two rows, whose
// rule the first column draws, and its number, set half way down, stands in
// the lower row; it belongs in the first. A column whose row rule is drawn
// nowhere (rows parted by the text alone), or whose run holds two texts,
// moves nothing.
TEST(CellSpans, TheOneTextOfACellMergedDownGoesToItsFirstRow) {
  EnvGuard env("ORVANTA_NOCELLSPANS", std::nullopt);
  const std::vector<int> ys{20, 80, 140, 200}, xs{20, 120, 220};
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> no_h;
    TableRows rows, after;
    std::vector<Span> v_spans;
  };
  const std::vector<Case> cases{
      {"merged cell, its text below", {{2, 1}}, {{"a", "b"}, {"c", ""}, {"d", "40702"}},
       {{"a", "b"}, {"c", "40702"}, {"d", ""}}, {{1, 1, 2}}},
      {"merged cell, its text in the first row", {{2, 1}}, {{"a", "b"}, {"c", "40702"}, {"d", ""}},
       {{"a", "b"}, {"c", "40702"}, {"d", ""}}, {{1, 1, 2}}},
      {"a row rule drawn nowhere", {{2, 0}, {2, 1}}, {{"a", "b"}, {"", ""}, {"d", "40702"}},
       {{"a", "b"}, {"", ""}, {"d", "40702"}}, {}},
      {"two texts in the run", {{2, 1}}, {{"a", "b"}, {"c", "x"}, {"d", "y"}}, {{"a", "b"}, {"c", "x"}, {"d", "y"}}, {}},
  };
  for (const Case& c : cases) {
    const cv::Mat page = grid_page(ys, xs, {}, c.no_h);
    const CellSpans s = _table_cell_spans(page, ys, xs, c.rows);
    EXPECT_EQ(s.v_spans, c.v_spans) << c.what;
    TableRows rows = c.rows;
    apply_span_joins(rows, s);
    EXPECT_EQ(rows, c.after) << c.what;
  }
  // The rows a fill kept: a blank first row of the span folds into the next
  // kept row, which takes the text.
  const std::vector<int> ys4{20, 80, 140, 200, 260};
  const cv::Mat page = grid_page(ys4, xs, {}, {{2, 1}, {3, 1}});
  const TableRows kept{{"a", "b"}, {"c", ""}, {"d", "40702"}};
  const CellSpans s = table_cell_spans_mapped(page, GridEdges{ys4, xs}, kept, {0, 2, 3});
  TableRows rows = kept;
  apply_span_joins(rows, s);
  EXPECT_EQ(rows, (TableRows{{"a", "b"}, {"c", "40702"}, {"d", ""}}));
}

}  // namespace
}  // namespace orvanta::pagemind
