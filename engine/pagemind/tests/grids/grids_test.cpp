#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "../support/env_guard.hpp"
#include "../tesseract/render_text.hpp"
#include "grids/grids.hpp"
#include "grids/merge_close.hpp"
#include "test_pages.hpp"

namespace orvanta::pagemind {
namespace {

using testpages::Table;
using bordered_grid::_clust;
using bordered_grid::_mask;
using bordered_grid::_wavy_axis;

TEST(MergeClose, RunningMeanAndTolerance) {
  EXPECT_EQ(_merge_close({100, 105, 112, 130}, 10), (std::vector<int>{107, 130}));
  EXPECT_EQ(_merge_close({299, 301, 304}, 10), (std::vector<int>{302}));
  EXPECT_EQ(_merge_close({100, 110}, 10), (std::vector<int>{105}));
  EXPECT_EQ(_merge_close({100, 111}, 10), (std::vector<int>{100, 111}));
  EXPECT_EQ(_merge_close({100, 112, 118, 124}, 12), (std::vector<int>{118}));
  EXPECT_EQ(_merge_close({100, 110, 118}, 12), (std::vector<int>{105, 118}));
  EXPECT_TRUE(_merge_close({}, 10).empty());
  EXPECT_EQ(_merge_close({5}, 10), (std::vector<int>{5}));
  EXPECT_EQ(_clust({112, 100, 105}, 10), (std::vector<int>{107}));
}

TEST(BorderedGrid, RuledTableGivesItsExactEdges) {
  const Table t;
  const auto grids = _detect_bordered_grid(testpages::ruled_table_page(t));
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_EQ(grids[0].edges.row_edges, t.rows);
  EXPECT_EQ(grids[0].edges.col_edges, t.cols);
  EXPECT_EQ(grids[0].box, (BoxI{200, 300, 1500, 700}));
  EXPECT_FALSE(grids[0].wavy);
}

TEST(BorderedGrid, GreyAndSixteenBitPagesGiveTheSameGrid) {
  const cv::Mat rgb = testpages::ruled_table_page();
  cv::Mat grey, rgba, deep;
  cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
  cv::cvtColor(rgb, rgba, cv::COLOR_RGB2RGBA);
  rgb.convertTo(deep, CV_16U, 257.0);
  for (const cv::Mat& m : {grey, rgba, deep}) {
    const auto grids = _detect_bordered_grid(m);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].edges.col_edges, Table{}.cols);
  }
}

TEST(BorderedGrid, BentTableIsFoundByTheBentLinePass) {
  const Table t;
  const cv::Mat page = testpages::wavy_table_page(t);
  const auto grids = _detect_bordered_grid(page);
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_TRUE(grids[0].wavy);
  ASSERT_EQ(grids[0].edges.row_edges.size(), t.rows.size());
  ASSERT_EQ(grids[0].edges.col_edges.size(), t.cols.size());
  for (size_t i = 0; i < t.rows.size(); ++i) EXPECT_NEAR(grids[0].edges.row_edges[i], t.rows[i], 4);
  for (size_t i = 0; i < t.cols.size(); ++i) EXPECT_NEAR(grids[0].edges.col_edges[i], t.cols[i], 2);
}

TEST(BorderedGrid, PageWithoutRulesHasNoGrid) {
  cv::Mat page = testpages::blank(1700, 2200);
  testpages::prose(page, 200, 1500, 200, 2000);
  EXPECT_TRUE(_detect_bordered_grid(page).empty());
}

// The straight-line masks close gaps of a tenth of the page, which joins the
// strokes of large type into lines along each text line and down aligned
// stems; such a paragraph is no table. A scanned table whose rules came out
// broken and faint is still the same table.
TEST(BorderedGrid, LargeTypeIsNoGridWhileBrokenRulesStillAre) {
  {
    testing::TextCanvas canvas(2480, 3508, "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
    const char* lines[] = {"This is text that should be used", "for OCR processing. There could",
                           "be more or less text. Anyway,", "have fun with it. The lines are",
                           "set in large type, well apart."};
    int baseline = 2400;
    for (const char* l : lines) {
      canvas.draw(l, 250, baseline, 110);
      baseline += 118;
    }
    EXPECT_TRUE(_detect_bordered_grid(canvas.image()).empty());
  }
  const Table t;
  cv::Mat page = testpages::ruled_table_page(t);
  // Gaps of 9 px every 60 px along every rule (the corners kept whole), the
  // rules printed grey.
  const cv::Scalar paper(255, 255, 255), grey(140, 140, 140);
  for (int y : t.rows)
    for (int x = t.cols.front() + 40; x + 40 < t.cols.back(); x += 60)
      cv::rectangle(page, cv::Point(x, y - 3), cv::Point(x + 8, y + 3), paper, cv::FILLED);
  for (int x : t.cols)
    for (int y = t.rows.front() + 40; y + 40 < t.rows.back(); y += 60)
      cv::rectangle(page, cv::Point(x - 3, y), cv::Point(x + 3, y + 8), paper, cv::FILLED);
  cv::Mat dark;
  cv::inRange(page, cv::Scalar(0, 0, 0), cv::Scalar(30, 30, 30), dark);
  cv::Mat text_ink = dark.clone();
  for (int y : t.rows) text_ink(cv::Rect(0, y - 2, page.cols, 5)).setTo(0);
  for (int x : t.cols) text_ink(cv::Rect(x - 2, 0, 5, page.rows)).setTo(0);
  page.setTo(grey, dark & ~text_ink);
  const auto grids = _detect_bordered_grid(page);
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_FALSE(grids[0].wavy);
  ASSERT_EQ(grids[0].edges.row_edges.size(), t.rows.size());
  ASSERT_EQ(grids[0].edges.col_edges.size(), t.cols.size());
  for (size_t i = 0; i < t.rows.size(); ++i) EXPECT_NEAR(grids[0].edges.row_edges[i], t.rows[i], 2);
  for (size_t i = 0; i < t.cols.size(); ++i) EXPECT_NEAR(grids[0].edges.col_edges[i], t.cols[i], 2);
}

// A photographed two-column page (a header rule, a divider, a rule under the
// text, a rule between the columns) on a dark table top, its lower part left
// grey by the decoder: the sheet's edges and the grey area's border are long
// straight lines, but they only bound the surround, so they make no table
// with the rules. The same lines printed as a frame on a flat scan do.
TEST(BorderedGrid, TheSheetsEdgesAreNoRules) {
  const cv::Scalar ink(30, 30, 30);
  auto page = [&](bool photo) {
    cv::Mat m(3508, 2480, CV_8UC3, photo ? cv::Scalar(70, 75, 80) : cv::Scalar(235, 235, 235));
    const cv::Rect sheet(100, 80, 2280, 1420);
    m(sheet).setTo(cv::Scalar(205, 205, 205));
    if (photo) m(cv::Rect(0, 1500, 2480, 2008)).setTo(cv::Scalar(128, 128, 128));
    else cv::rectangle(m, sheet, ink, 3);
    for (const int y : {300, 850, 1400}) cv::line(m, {250, y}, {2230, y}, ink, 3);
    cv::line(m, {1240, 300}, {1240, 1400}, ink, 3);
    return m;
  };
  EXPECT_TRUE(_detect_bordered_grid(page(true)).empty());
  const auto framed = _detect_bordered_grid(page(false));
  ASSERT_EQ(framed.size(), 1u);
  EXPECT_EQ(framed[0].edges.col_edges.size(), 3u);
}

// A form's table keeps every column of its grid, however the page came to
// be: photographed on a desk with the light falling off into a dim corner
// (the table's right part as dark as the surround is on a bright part), seen
// at a slant (the verticals lean apart), under a frame whose sides stand in
// line with the table's, or printed beside a second table with its rules in
// line. Each case gives the tables' own columns and rows, one grid a table.
TEST(BorderedGrid, EveryTableKeepsItsOwnColumns) {
  const std::vector<int> rows{900, 1000, 1100, 1200, 1300, 1400};
  const std::vector<int> cols{300, 420, 800, 1000, 1300, 1550, 1800, 2100, 2400, 2700};
  auto ruled = [&](cv::Mat& m, const std::vector<int>& cs, int lean = 0) {
    for (int y : rows) testpages::hline(m, y, cs.front(), cs.back());
    const double mid = (cs.front() + cs.back()) / 2.0;
    for (int x : cs) {
      // Lean in proportion to the distance from the middle, `lean` px at the sides.
      const int d = static_cast<int>(std::lround(lean * (x - mid) / (cs.back() - mid)));
      cv::line(m, {x - d, rows.front()}, {x + d, rows.back()}, cv::Scalar(20, 20, 20), 3);
    }
    for (size_t r = 0; r + 1 < rows.size(); ++r)
      for (size_t c = 0; c + 1 < cs.size(); ++c) testpages::text(m, std::to_string(r * 10 + c), cs[c] + 15, rows[r] + 60);
  };
  struct Case {
    const char* name;
    std::function<cv::Mat()> page;
    std::vector<std::vector<int>> want_cols;
  };
  const std::vector<Case> cases = {
      {"dim corner of a photo",
       [&] {
         cv::Mat m = testpages::blank(3000, 2200, 70);
         const cv::Rect sheet(120, 100, 2760, 2000);
         m(sheet).setTo(cv::Scalar(230, 230, 230));
         ruled(m, cols);
         // The light falls to a third towards the right, sheet and desk alike.
         for (int x = 0; x < m.cols; ++x) m.col(x) *= 1.0 - 0.7 * std::pow(double(x) / m.cols, 2.0);
         return m;
       },
       {cols}},
      {"seen at a slant",
       [&] {
         cv::Mat m = testpages::blank(3000, 2200);
         ruled(m, cols, 14);
         return m;
       },
       {cols}},
      {"under a frame in line",
       [&] {
         cv::Mat m = testpages::blank(3000, 2200);
         cv::rectangle(m, cv::Point(cols.front(), 300), cv::Point(cols.back(), 800), cv::Scalar(20, 20, 20), 3);
         testpages::vline(m, 900, 300, 800);
         testpages::prose(m, 330, 880, 320, 780);
         testpages::prose(m, 930, 2680, 320, 780);
         ruled(m, cols);
         return m;
       },
       {cols}},
      {"beside a second table",
       [&] {
         cv::Mat m = testpages::blank(3000, 2200);
         ruled(m, {300, 420, 800, 1000, 1300});
         ruled(m, {1400, 1550, 1800, 2100, 2400, 2700});
         return m;
       },
       {{300, 420, 800, 1000, 1300}, {1400, 1550, 1800, 2100, 2400, 2700}}},
  };
  auto check = [&](const Case& c) {
    SCOPED_TRACE(c.name);
    auto grids = _detect_bordered_grid(c.page());
    std::sort(grids.begin(), grids.end(), [](const RuledGrid& a, const RuledGrid& b) { return a.box[0] < b.box[0]; });
    ASSERT_EQ(grids.size(), c.want_cols.size());
    for (size_t i = 0; i < grids.size(); ++i) {
      ASSERT_EQ(grids[i].edges.col_edges.size(), c.want_cols[i].size());
      for (size_t k = 0; k < c.want_cols[i].size(); ++k) EXPECT_NEAR(grids[i].edges.col_edges[k], c.want_cols[i][k], 3);
      ASSERT_EQ(grids[i].edges.row_edges.size(), rows.size());
      for (size_t k = 0; k < rows.size(); ++k) EXPECT_NEAR(grids[i].edges.row_edges[k], rows[k], 3);
    }
  };
  for (const Case& c : cases) check(c);
}

// A sheet photographed from nearer its foot: once deskewed, its top rule
// runs level, the lower rules slope more and more (the last by 2 degrees),
// and the side columns lean by 2 degrees, one each way. The grid keeps
// every rule, each at its middle; at half that slant the grid is the same.
TEST(BorderedGrid, RulesThatConvergeInAPhotoStillMakeTheGrid) {
  const std::vector<int> rows{600, 800, 1000, 1200, 1400, 1600, 1800};
  const std::vector<int> cols{300, 700, 1200, 1700, 2200, 2700};
  for (const int slant : {1, 2}) {
    SCOPED_TRACE(slant);
    cv::Mat m = testpages::blank(3000, 2200);
    const double mid = (cols.front() + cols.back()) / 2.0;
    const int fall = 90 * slant / 2, lean = 45 * slant / 2;  // the last rule's drop, the side columns' lean
    for (size_t k = 0; k < rows.size(); ++k) {
      const int d = static_cast<int>(fall * k / (rows.size() - 1));
      cv::line(m, {cols.front(), rows[k] - d / 2}, {cols.back(), rows[k] - d / 2 + d}, cv::Scalar(20, 20, 20), 3);
    }
    for (int x : cols) {
      const int d = static_cast<int>(std::lround(lean * (x - mid) / (cols.back() - mid)));
      cv::line(m, {x - d / 2, rows.front()}, {x - d / 2 + d, rows.back()}, cv::Scalar(20, 20, 20), 3);
    }
    for (size_t r = 0; r + 1 < rows.size(); ++r)
      for (size_t c = 0; c + 1 < cols.size(); ++c) testpages::text(m, std::to_string(r * 10 + c), cols[c] + 40, rows[r] + 110);
    const auto grids = _detect_bordered_grid(m);
    ASSERT_EQ(grids.size(), 1u);
    ASSERT_EQ(grids[0].edges.row_edges.size(), rows.size());
    for (size_t k = 0; k < rows.size(); ++k) EXPECT_NEAR(grids[0].edges.row_edges[k], rows[k], 4);
    ASSERT_EQ(grids[0].edges.col_edges.size(), cols.size());
    for (size_t k = 0; k < cols.size(); ++k) EXPECT_NEAR(grids[0].edges.col_edges[k], cols[k], 4);
  }
}

// Bank details above an invoice: the bank's name merged over two rows and
// two columns, the payee across the same two columns below, and between
// them one low row whose two cells (the taxpayer's numbers) a short rule
// parts, shorter than the verticals looked for. That rule runs from the row
// rule above it to the one below, so it is a column of the grid; a stroke
// as long that stops short of a row rule is none.
TEST(BorderedGrid, AShortRuleBetweenTwoCellsOfOneRowIsAColumn) {
  const std::vector<int> rows{300, 362, 424, 486, 548};
  const std::vector<int> cols{300, 1000, 1500, 1750, 2300};
  for (const bool closing : {true, false}) {
    SCOPED_TRACE(closing ? "rule to rule" : "short of the lower rule");
    cv::Mat m = testpages::blank(2480, 3508);
    testpages::hline(m, 300, 300, 2300);
    testpages::hline(m, 362, 1500, 2300);
    testpages::hline(m, 424, 300, 2300);
    testpages::hline(m, 486, 300, 1500);
    testpages::hline(m, 548, 300, 2300);
    for (int x : {300, 1500, 1750, 2300}) testpages::vline(m, x, 300, 548);
    testpages::vline(m, 1000, 424, closing ? 486 : 470);
    testpages::text(m, "Bank of the north", 320, 345);
    testpages::text(m, "TIN 1335535941", 320, 467);
    testpages::text(m, "KPP 133501001", 1020, 467);
    testpages::text(m, "Payee: Rostekhsnab", 320, 530);
    testpages::text(m, "40702810742343694226", 1770, 467);
    const auto grids = _detect_bordered_grid(m);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].edges.row_edges, rows);
    std::vector<int> want = cols;
    if (!closing) want.erase(want.begin() + 1);
    EXPECT_EQ(grids[0].edges.col_edges, want);
  }
}

// Two tables one above the other with their sides in line: the line masks
// bridge the white between them, and the bridged side covers too little of
// its length to be a rule, a scan's specks of noise in the white or not.
// Each table's own part of it is a rule, so each keeps its sides.
TEST(BorderedGrid, SidesOfTablesInLineAreEachTheirTablesRules) {
  const std::vector<int> rows_a{300, 380, 460}, cols_a{300, 800, 1300, 2200};
  const std::vector<int> rows_b{700, 780, 860, 940, 1020}, cols_b{300, 900, 1500, 2200};
  for (const bool specks : {false, true}) {
    SCOPED_TRACE(specks ? "specks between" : "white between");
    cv::Mat m = testpages::blank(2480, 3508);
    for (const auto& [rows, cols] : {std::pair{rows_a, cols_a}, std::pair{rows_b, cols_b}}) {
      for (int y : rows) testpages::hline(m, y, cols.front(), cols.back());
      for (int x : cols) testpages::vline(m, x, rows.front(), rows.back());
      for (size_t r = 0; r + 1 < rows.size(); ++r)
        for (size_t c = 0; c + 1 < cols.size(); ++c) testpages::text(m, std::to_string(r * 10 + c), cols[c] + 20, rows[r] + 55);
    }
    if (specks)
      for (int y = 475; y < 690; y += 25)
        for (int x : {300, 2200}) cv::rectangle(m, cv::Point(x - 1, y), cv::Point(x, y + 1), cv::Scalar(20, 20, 20), cv::FILLED);
    auto grids = _detect_bordered_grid(m);
    std::sort(grids.begin(), grids.end(), [](const RuledGrid& a, const RuledGrid& b) { return a.box[1] < b.box[1]; });
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(grids[0].edges.row_edges, rows_a);
    EXPECT_EQ(grids[0].edges.col_edges, cols_a);
    EXPECT_EQ(grids[1].edges.row_edges, rows_b);
    EXPECT_EQ(grids[1].edges.col_edges, cols_b);
  }
}

TEST(LineMasks, StraightMaskKeepsLongRunsAndClosesShortGaps) {
  // W = 1000: k = 15, cl = 100 (even: the run comes out one pixel further along).
  cv::Mat bw = cv::Mat::zeros(200, 1000, CV_8UC1);
  bw(cv::Rect(100, 50, 300, 1)).setTo(255);  // columns 100..399
  bw(cv::Rect(600, 100, 14, 1)).setTo(255);  // too short
  bw(cv::Rect(100, 150, 200, 1)).setTo(255);
  bw(cv::Rect(385, 150, 200, 1)).setTo(255);  // gap of 85 closes
  const cv::Mat m = _mask(bw, true);
  EXPECT_EQ(cv::countNonZero(m.row(50)), 300);
  EXPECT_EQ(m.at<uchar>(50, 101), 255);
  EXPECT_EQ(m.at<uchar>(50, 400), 255);
  EXPECT_EQ(m.at<uchar>(50, 100), 0);
  EXPECT_EQ(cv::countNonZero(m.row(100)), 0);
  EXPECT_EQ(cv::countNonZero(m.row(150)), 485);
}

TEST(LineMasks, WavyAxisFindsStraightThinRuleAndTopRowOfABlock) {
  cv::Mat bw = cv::Mat::zeros(400, 1000, CV_8UC1);
  bw(cv::Rect(100, 100, 600, 3)).setTo(255);  // rows 100..102
  bw(cv::Rect(100, 300, 600, 8)).setTo(255);  // solid block, rows 300..307
  const auto segs = _wavy_axis(bw, true);
  ASSERT_EQ(segs.size(), 2u);
  std::vector<int> ys{segs[0][0], segs[1][0]};
  std::sort(ys.begin(), ys.end());
  EXPECT_NEAR(ys[0], 101, 1);
  EXPECT_EQ(ys[1], 300);
  EXPECT_TRUE(_wavy_axis(cv::Mat::zeros(400, 1000, CV_8UC1), true).empty());
}

TEST(AxialStrength, StraightTableCountsAboveTheSameTableTurned) {
  const cv::Mat straight = testpages::ruled_table_page();
  const auto [h0, v0] = _axial_grid_strength(straight);
  const auto [ha, va] = _axial_grid_strength(testpages::rotated(straight, 2.0));
  EXPECT_EQ(h0, 6);
  EXPECT_EQ(v0, 5);
  // The pipeline's test that the unrotated page is the straighter one.
  EXPECT_GE(h0 - ha, 2);
  EXPECT_GE((h0 + v0) - (ha + va), 3);
  EXPECT_EQ(_axial_grid_strength(testpages::blank(800, 600)), std::make_pair(0, 0));
}

TEST(FallbackGrid, FindsRuledTableOutsideClaimedBoxes) {
  const Table t;
  const cv::Mat page = testpages::ruled_table_page(t);
  const auto grids = _detect_grid_fallback(page, {});
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_EQ(grids[0].edges.row_edges, t.rows);
  EXPECT_EQ(grids[0].edges.col_edges, t.cols);
  // The box is the network's, reaching a little beyond the outer strokes.
  EXPECT_LE(grids[0].box[0], 199);
  EXPECT_GE(grids[0].box[2], 1501);
  EXPECT_FALSE(grids[0].wavy);
  // A claimed box holding the network's centre keeps it out.
  EXPECT_TRUE(_detect_grid_fallback(page, {BoxF{800, 450, 900, 550}}).empty());
  // One that only overlaps it does not.
  EXPECT_EQ(_detect_grid_fallback(page, {BoxF{0, 0, 300, 400}}).size(), 1u);
}

using ::orvanta::pagemind::testing::EnvGuard;

std::vector<TessWord> ruled_rows_words(const std::vector<int>& rules) {
  std::vector<TessWord> words;
  for (size_t i = 0; i + 1 < rules.size(); ++i) {
    const int top = rules[i] + 30, bottom = rules[i] + 60;
    for (auto [x0, x1] : {std::pair{220, 400}, std::pair{700, 900}, std::pair{1200, 1400}})
      words.push_back(TessWord{{x0, top, x1, bottom}, "cell", 0.9, {1, 1, int(i)}});
  }
  return words;
}

TEST(RuledRows, ColumnsFromSharedWhiteGaps) {
  const std::vector<int> rules{300, 400, 500, 600};
  cv::Mat page = testpages::blank(1700, 2200);
  for (int y : rules) testpages::hline(page, y, 200, 1500);
  const auto words = ruled_rows_words(rules);
  {
    EnvGuard off("ORVANTA_RULEDROWS", nullptr);
    EXPECT_TRUE(_detect_ruled_rows_grid(page, words, 30).empty());
  }
  EnvGuard on("ORVANTA_RULEDROWS", "0");
  const auto grids = _detect_ruled_rows_grid(page, words, 30);
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_EQ(grids[0].edges.row_edges, rules);
  // The opening element is 28 px long (even), which moves a rule one pixel
  // to the right: the rules cover columns 201..1501, sampled every 10 px.
  EXPECT_EQ(grids[0].edges.col_edges, (std::vector<int>{201, 551, 1051, 1502}));
  EXPECT_EQ(grids[0].box, (BoxI{201, 300, 1502, 600}));
  EXPECT_FALSE(grids[0].wavy);
  EXPECT_TRUE(_detect_ruled_rows_grid(page, {}, 30).empty());
  // Only two rules: no table.
  cv::Mat two = testpages::blank(1700, 2200);
  testpages::hline(two, 300, 200, 1500);
  testpages::hline(two, 400, 200, 1500);
  EXPECT_TRUE(_detect_ruled_rows_grid(two, words, 30).empty());
}

TEST(DrawnGrid, VerticalRulesDecide) {
  const cv::Mat page = testpages::ruled_table_page();
  EXPECT_TRUE(_table_has_drawn_grid(page, {190, 290, 1510, 710}, 4));
  // Text columns without rules.
  EXPECT_FALSE(_table_has_drawn_grid(page, {190, 790, 1510, 1210}, 3));
  struct Case {
    BoxF box;
    int ncols;
    bool want;
  };
  cv::Mat frame = testpages::blank(1000, 800);
  testpages::vline(frame, 100, 100, 400);
  testpages::vline(frame, 900, 100, 400);
  testpages::hline(frame, 100, 100, 900);
  testpages::hline(frame, 400, 100, 900);
  const Case cases[] = {
      {{90, 90, 910, 410}, 3, true},     // outer frame only, three columns
      {{90, 90, 910, 410}, 4, false},    // four columns need an inner rule
      {{90, 90, 910, 410}, 0, true},     // need 2 for few columns
      {{500, 500, 519, 700}, 5, true},   // 19 px wide: too small to judge
      {{-50, 90, 910, 410}, 2, true},    // clamped at the left edge
      {{1000, 0, 1200, 300}, 3, true},   // wholly right of the page
      {{150, 90, 850, 410}, 2, false},   // only horizontal rules inside
  };
  for (const Case& c : cases) EXPECT_EQ(_table_has_drawn_grid(frame, c.box, c.ncols), c.want) << c.box[0] << "," << c.ncols;
}

TEST(GridFinders, BadImagesDoNotCrash) {
  cv::Mat rgba(300, 300, CV_8UC4, cv::Scalar(255, 255, 255, 0));
  const std::vector<cv::Mat> images{cv::Mat(), cv::Mat(1, 1, CV_8UC3, cv::Scalar(0, 0, 0)),
                                    cv::Mat(300, 300, CV_8UC1, cv::Scalar(128)), rgba,
                                    cv::Mat(300, 300, CV_16UC3, cv::Scalar(65535, 0, 0))};
  EnvGuard on("ORVANTA_RULEDROWS", "1");
  const std::vector<TessWord> words{TessWord{{0, 0, 1, 1}, "x", 1.0, {}}};
  for (const cv::Mat& m : images) {
    EXPECT_NO_THROW({
      EXPECT_TRUE(_detect_bordered_grid(m).empty());
      (void)_axial_grid_strength(m);
      EXPECT_TRUE(_detect_grid_fallback(m, {}).empty());
      EXPECT_TRUE(_detect_ruled_rows_grid(m, words, 20).empty());
      (void)_table_has_drawn_grid(m, {0, 0, 300, 300}, 3);
    });
  }
}

}  // namespace
}  // namespace orvanta::pagemind

namespace orvanta::pagemind {
namespace {

// The photographed sheet within its table top: a sheet seen at a slant (its
// sides lean, its top narrower than its foot) comes out as its median sides;
// a scan with a dark banner printed to its top edge, or a plain scan, has no
// sheet within it.
TEST(SheetOutline, TheSheetWithinItsSurround) {
  const cv::Scalar desk(60, 55, 50), paper(225, 225, 225), ink(30, 30, 30);
  auto outline = [](const cv::Mat& bgr) {
    cv::Mat gray;
    cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
    return bordered_grid::_sheet_outline(bordered_grid::_dark_surround(gray));
  };
  cv::Mat photo(3508, 2480, CV_8UC3, desk);
  const std::vector<cv::Point> quad{{140, 170}, {2330, 150}, {2370, 3330}, {100, 3350}};
  cv::fillConvexPoly(photo, quad, paper);
  for (int y = 400; y < 3100; y += 70) cv::line(photo, {300, y}, {2100, y}, ink, 8);
  const auto sheet = outline(photo);
  ASSERT_TRUE(sheet.has_value());
  const BoxI want{120, 160, 2350, 3340};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR((*sheet)[i], want[i], 8) << i;

  // Its corners where its leaning sides meet its top and foot, the light
  // falling off towards its lower right corner as far as the desk's grey
  // there (so that the outline's box misses that corner).
  const QuadI want_corners{{{140, 170}, {2330, 150}, {2370, 3330}, {100, 3350}}};
  auto corners = [](const cv::Mat& bgr) -> std::optional<QuadI> {
    cv::Mat gray;
    cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
    const auto box = bordered_grid::_sheet_outline(bordered_grid::_dark_surround(gray));
    if (!box) return std::nullopt;
    return bordered_grid::_sheet_corners(gray, *box);
  };
  cv::Mat dim = photo.clone();
  for (int y = 0; y < dim.rows; ++y)
    for (int x = 0; x < dim.cols; ++x) {
      const double t = (double(x) / dim.cols + double(y) / dim.rows) / 2.0;
      dim.at<cv::Vec3b>(y, x) *= 1.0 - 0.55 * t * t;
    }
  for (const cv::Mat& p : {photo, dim}) {
    const auto q = corners(p);
    ASSERT_TRUE(q.has_value());
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 2; ++k) EXPECT_NEAR((*q)[i][k], want_corners[i][k], 6) << i << "," << k;
  }

  cv::Mat banner(3508, 2480, CV_8UC3, paper);
  banner(cv::Rect(0, 0, 2480, 400)).setTo(desk);
  for (int y = 600; y < 3100; y += 70) cv::line(banner, {300, y}, {2100, y}, ink, 8);
  EXPECT_FALSE(outline(banner).has_value());
  banner(cv::Rect(0, 0, 2480, 400)).setTo(paper);
  EXPECT_FALSE(outline(banner).has_value());
}

}  // namespace
}  // namespace orvanta::pagemind
