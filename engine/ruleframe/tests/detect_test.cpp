// Form grid detection: the gates, merged cells and side flags on segments,
// and the whole pipeline on fixture PDFs (full grid, merged cell, white
// underlays, even-odd rule pairs, a double rule).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "support.hpp"

using namespace orvanta::ruleframe;
using rf_test::EnvGuard;

namespace {

// Which minimal edges a fixture draws: h(i, j) for row line i over column
// band j, v(k, i) for column line k over row band i.
struct Ruling {
  std::vector<double> xs, ys;
  std::function<bool(int, int)> h = [](int, int) { return true; };
  std::function<bool(int, int)> v = [](int, int) { return true; };
};

std::pair<Segments, Segments> segments_of(const Ruling& r) {
  Segments H, V;
  for (size_t i = 0; i < r.ys.size(); ++i)
    for (size_t j = 0; j + 1 < r.xs.size(); ++j)
      if (r.h(int(i), int(j))) H.push_back({r.ys[i], r.xs[j], r.xs[j + 1]});
  for (size_t k = 0; k < r.xs.size(); ++k)
    for (size_t i = 0; i + 1 < r.ys.size(); ++i)
      if (r.v(int(k), int(i))) V.push_back({r.xs[k], r.ys[i], r.ys[i + 1]});
  return {H, V};
}

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// The same ruling as stroked lines of a PDF page (y flipped).
std::string content_of(const Ruling& r, double page_h) {
  auto [H, V] = segments_of(r);
  std::string s = "0 G 0.5 w\n";
  for (const auto& h : H) s += num(h.a) + " " + num(page_h - h.c) + " m " + num(h.b) + " " + num(page_h - h.c) + " l S\n";
  for (const auto& v : V) s += num(v.c) + " " + num(page_h - v.a) + " m " + num(v.c) + " " + num(page_h - v.b) + " l S\n";
  return s;
}

const std::vector<double> XS = {50, 150, 250, 350, 450};
const std::vector<double> YS = {100, 150, 200, 250, 300, 350, 400};
const orvanta::docbase::detail::Rect A4{0, 0, 595, 842};

std::vector<double> even(double from, double step, int n) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) out.push_back(from + step * i);
  return out;
}

void expect_full_grid(const GridGeometry& g, size_t ncol, size_t nrow) {
  ASSERT_EQ(g.cells.size(), ncol * nrow);
  for (size_t k = 0; k < g.cells.size(); ++k) {
    const GridCell& c = g.cells[k];
    EXPECT_EQ(c, (GridCell{int(k / ncol), int(k % ncol), int(k / ncol), int(k % ncol), true, true, true, true,
                           int(k)}))
        << k;
  }
}

void expect_levels(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.01) << i;
}

}  // namespace

TEST(DetectGrid, FullGridGivesOneCellPerMinimalCellInRowMajorOrder) {
  auto [H, V] = segments_of({XS, YS});
  auto g = _detect_grid_in(H, V, A4);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->xs, XS);
  EXPECT_EQ(g->ys, YS);
  expect_full_grid(*g, 4, 6);
}

TEST(DetectGrid, RefusesWithoutBothDirectionsOrBelowTheSizeGate) {
  auto [H, V] = segments_of({XS, YS});
  EXPECT_FALSE(_detect_grid_in(H, {}, A4));
  EXPECT_FALSE(_detect_grid_in({}, V, A4));
  // Three row lines: too few, whatever the size.
  auto [H3, V3] = segments_of({XS, {100, 300, 500}});
  EXPECT_FALSE(_detect_grid_in(H3, V3, A4));
  // Two column lines.
  auto [H2, V2] = segments_of({{50, 500}, even(100, 100, 6)});
  EXPECT_FALSE(_detect_grid_in(H2, V2, A4));
  // Four row lines and three column lines is the smallest grid.
  auto [Hs, Vs] = segments_of({{50, 300, 550}, {100, 300, 500, 700}});
  EXPECT_TRUE(_detect_grid_in(Hs, Vs, A4));
}

TEST(DetectGrid, WritingRulesAloneMakeNoGridUnlessTheFilterIsOff) {
  // Writing lines, and short ticks of 7 pt that cross them.
  Segments H, V;
  for (double y : even(100, 40, 10)) H.push_back({y, 50, 550});
  for (double x : even(50, 100, 6)) V.push_back({x, 96, 103});
  {
    EnvGuard g("ORVANTA_NORULEFILTER", nullptr);
    EXPECT_FALSE(_detect_grid_in(H, V, {0, 0, 600, 800}));
  }
  {
    // Unfiltered, the lines and the ticks make a grid of 9 x 5 bands.
    EnvGuard g("ORVANTA_NORULEFILTER", "1");
    auto grid = _detect_grid_in(H, V, {0, 0, 600, 800});
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->nrow(), 9);
    EXPECT_EQ(grid->ncol(), 5);
  }
}

TEST(DetectGrid, PageShareGate) {
  EnvGuard g("ORVANTA_NORULEFILTER", nullptr);
  const orvanta::docbase::detail::Rect page{0, 0, 600, 800};
  struct Case {
    double w, h;
    int ncol;
    bool pass;
  };
  const std::vector<Case> cases = {
      {360, 200, 2, true},   // wide and a quarter of the height
      {360, 150, 8, true},   // wide with eight columns
      {360, 150, 7, false},  // 150 < 0.3 x 800
      {300, 240, 2, true},   // exactly 0.5 and 0.3
      {300, 239, 2, false},
  };
  for (const auto& c : cases) {
    std::vector<double> xs = even(100, c.w / c.ncol, c.ncol + 1);
    xs.back() = 100 + c.w;
    std::vector<double> ys = even(100, c.h / 3, 4);
    ys.back() = 100 + c.h;
    auto [H, V] = segments_of({xs, ys});
    EXPECT_EQ(bool(_detect_grid_in(H, V, page)), c.pass) << c.w << "x" << c.h << "/" << c.ncol;
  }
}

TEST(DetectGrid, MergedCellsAndSideFlags) {
  // Column line 2 is not drawn over rows 1 and 2, and row line 2 not over
  // columns 1 and 2: one 2 x 2 cell. Column line 1 is drawn over exactly
  // 0.55 of row 4 (stays apart), column line 3 over less (joins).
  Ruling r{XS, YS};
  r.v = [](int k, int i) { return !(k == 2 && (i == 1 || i == 2)); };
  r.h = [](int i, int j) { return !(i == 2 && (j == 1 || j == 2)); };
  auto [H, V] = segments_of(r);
  V.erase(std::remove_if(V.begin(), V.end(), [](const Segment& s) { return s.c == 150 || s.c == 350; }), V.end());
  V.push_back({150, 100, 300});
  V.push_back({150, 300, 327.5});  // 0.55 of row 4 (300..350)
  V.push_back({150, 350, 400});
  V.push_back({350, 100, 300});
  V.push_back({350, 300, 327.4});  // 0.548
  V.push_back({350, 350, 400});
  // The top rule covers less than 0.55 of column 0.
  H.erase(std::remove_if(H.begin(), H.end(), [](const Segment& s) { return s.c == 100 && s.a == 50; }), H.end());
  H.push_back({100, 50, 104});
  auto g = _detect_grid_in(H, V, A4);
  ASSERT_TRUE(g);
  auto find = [&](int r0, int c0) -> const GridCell& {
    for (const auto& c : g->cells)
      if (c.r0 == r0 && c.c0 == c0) return c;
    throw std::runtime_error("no cell");
  };
  const GridCell& merged = find(1, 1);
  EXPECT_EQ(merged.r1, 2);
  EXPECT_EQ(merged.c1, 2);
  EXPECT_TRUE(merged.top && merged.bottom && merged.left && merged.right);
  EXPECT_EQ(find(4, 1).c1, 1);  // exactly 0.55: apart
  EXPECT_EQ(find(4, 2).c1, 3);  // 0.548: joined
  EXPECT_FALSE(find(0, 0).top);
  EXPECT_TRUE(find(0, 1).top);
  EXPECT_EQ(g->cells.size(), 24u - 3 - 1);
  // Groups are numbered by their first cell in row-major order.
  int last = -1;
  for (const auto& c : g->cells) {
    EXPECT_LE(c.gid, last + 1);
    last = std::max(last, c.gid);
  }
}

TEST(DetectGrid, LShapedGroupGivesTwoCellsWithOneGid) {
  // Cells (0,0), (0,1) and (1,0) join: column line 1 missing over row 0,
  // row line 1 missing over column 0.
  Ruling r{XS, YS};
  r.v = [](int k, int i) { return !(k == 1 && i == 0); };
  r.h = [](int i, int j) { return !(i == 1 && j == 0); };
  auto [H, V] = segments_of(r);
  auto g = _detect_grid_in(H, V, A4);
  ASSERT_TRUE(g);
  ASSERT_GE(g->cells.size(), 3u);
  EXPECT_EQ(g->cells[0], (GridCell{0, 0, 0, 1, true, true, false, true, 0}));
  // (0, 2) is the next cell in order, then the L's lower part at (1, 0).
  EXPECT_EQ(g->cells[1].r0, 0);
  EXPECT_EQ(g->cells[1].c0, 2);
  const GridCell& lower = g->cells[3];
  EXPECT_EQ(lower, (GridCell{1, 0, 1, 0, false, true, true, true, 0}));
  // A merged top that is drawn over only one of its two columns is not drawn.
  Ruling r2{XS, YS};
  r2.v = [](int k, int i) { return !(k == 1 && i == 0); };
  r2.h = [](int i, int j) { return !(i == 0 && j == 0); };
  auto [H2, V2] = segments_of(r2);
  auto g2 = _detect_grid_in(H2, V2, A4);
  ASSERT_TRUE(g2);
  EXPECT_EQ(g2->cells[0].c1, 1);
  EXPECT_FALSE(g2->cells[0].top);
}

TEST(DetectGridPdf, FullGrid) {
  auto doc = rf_test::pdf_page(content_of({XS, YS}, 842));
  auto g = detect_form_grid(doc->page(0));
  ASSERT_TRUE(g);
  expect_levels(g->xs, XS);
  expect_levels(g->ys, YS);
  expect_full_grid(*g, 4, 6);
}

TEST(DetectGridPdf, NoDrawingsNoGrid) {
  auto doc = rf_test::pdf_page("q Q\n");
  EXPECT_FALSE(detect_form_grid(doc->page(0)));
}

TEST(DetectGridPdf, MergedCell) {
  Ruling r{XS, YS};
  r.v = [](int k, int i) { return !(k == 2 && (i == 1 || i == 2)); };
  r.h = [](int i, int j) { return !(i == 2 && (j == 1 || j == 2)); };
  auto doc = rf_test::pdf_page(content_of(r, 842));
  auto g = detect_form_grid(doc->page(0));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->cells.size(), 21u);
  const auto it = std::find_if(g->cells.begin(), g->cells.end(), [](const GridCell& c) { return c.r0 == 1 && c.c0 == 1; });
  ASSERT_NE(it, g->cells.end());
  EXPECT_EQ(it->r1, 2);
  EXPECT_EQ(it->c1, 2);
  EXPECT_TRUE(it->top && it->right && it->bottom && it->left);
  EXPECT_EQ(it->gid, 5);  // after the four cells of row 0 and (1, 0)
}

TEST(DetectGridPdf, WhiteUnderlaysAddNoColumns) {
  EnvGuard g1("ORVANTA_NOBLANKFILL", nullptr);
  std::string content = content_of({XS, YS}, 842);
  // A white fill under the text of every cell, 5 pt inside its rules, and a
  // white band over the whole first row from rule to rule.
  content += "1 1 1 rg\n";
  for (size_t i = 0; i + 1 < YS.size(); ++i)
    for (size_t j = 0; j + 1 < XS.size(); ++j)
      content += num(XS[j] + 5) + " " + num(842 - YS[i + 1] + 5) + " " + num(XS[j + 1] - XS[j] - 10) + " " +
                 num(YS[i + 1] - YS[i] - 10) + " re f\n";
  content += num(XS.front()) + " " + num(842 - YS[1]) + " " + num(XS.back() - XS.front()) + " " +
             num(YS[1] - YS[0]) + " re f\n";
  auto doc = rf_test::pdf_page(content);
  auto g = detect_form_grid(doc->page(0));
  ASSERT_TRUE(g);
  expect_levels(g->xs, XS);
  expect_levels(g->ys, YS);
  expect_full_grid(*g, 4, 6);

  EnvGuard g2("ORVANTA_NOBLANKFILL", "1");
  auto kept = detect_form_grid(doc->page(0));
  ASSERT_TRUE(kept);
  EXPECT_GT(kept->xs.size(), XS.size());
}

TEST(DetectGridPdf, EvenOddRulePairsBecomeSingleRules) {
  EnvGuard g1("ORVANTA_NOBANDPAIRS", nullptr);
  // Every row line is drawn as an even-odd pair: an outer rectangle reaching
  // 20 pt above the rule and an inner one 1 pt shorter at the bottom, so that
  // only a 1 pt strip shows. Column lines are plain strokes.
  Ruling cols{XS, YS};
  cols.h = [](int, int) { return false; };
  std::string content = content_of(cols, 842) + "0 g\n";
  for (double y : YS) {
    const double pdf_bottom = 842 - (y + 0.5);
    content += num(XS.front()) + " " + num(pdf_bottom) + " " + num(XS.back() - XS.front()) + " 20.5 re " +
               num(XS.front()) + " " + num(pdf_bottom + 1) + " " + num(XS.back() - XS.front()) + " 19.5 re f*\n";
  }
  auto doc = rf_test::pdf_page(content);
  auto g = detect_form_grid(doc->page(0));
  ASSERT_TRUE(g);
  expect_levels(g->xs, XS);
  expect_levels(g->ys, YS);
  expect_full_grid(*g, 4, 6);

  // Taken as plain rectangles, the shared top sides 20 pt above each rule
  // become row lines of their own.
  EnvGuard g2("ORVANTA_NOBANDPAIRS", "1");
  auto plain = detect_form_grid(doc->page(0));
  ASSERT_TRUE(plain);
  EXPECT_GT(plain->ys.size(), YS.size());
}

TEST(DetectGridPdf, DoubleRuleLeavesNoSliverRow) {
  EnvGuard g1("ORVANTA_NOSLIVERROWS", nullptr);
  // Row line 3 (y = 250) is a double rule: a second rule 5 pt below; the
  // interior column lines stop at the upper rule and start again at the lower.
  std::vector<double> ys = YS;
  ys.insert(ys.begin() + 4, 255);
  Ruling r{XS, ys};
  r.v = [](int k, int i) { return !(i == 3 && k > 0 && k < 4); };
  auto doc = rf_test::pdf_page(content_of(r, 842));
  auto g = detect_form_grid(doc->page(0));
  ASSERT_TRUE(g);
  expect_levels(g->ys, YS);
  expect_full_grid(*g, 4, 6);

  EnvGuard g2("ORVANTA_NOSLIVERROWS", "1");
  auto kept = detect_form_grid(doc->page(0));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->nrow(), 7);
  // The strip becomes one cell across all columns.
  const auto it = std::find_if(kept->cells.begin(), kept->cells.end(), [](const GridCell& c) { return c.r0 == 3; });
  ASSERT_NE(it, kept->cells.end());
  EXPECT_EQ(it->c0, 0);
  EXPECT_EQ(it->c1, 3);
}
