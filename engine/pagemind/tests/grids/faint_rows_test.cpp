// Row rules too faint for the line masks: the pale hairlines an office
// program draws between a table's rows, worn by a scan's blur and grain.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "../tesseract/render_text.hpp"
#include "grids/grids.hpp"

namespace orvanta::pagemind {
namespace {

constexpr int TYPE_PX = 40;

// A table framed and column-ruled in black, its five rows of text parted by
// hairlines of `hairline` grey (none at 255), blurred and grained as a scan;
// the grid its line masks found: the frame alone, rows unseen. A row of two
// lines of text with no rule between them stands last. With `drift` the
// hairlines slope by that many pixels from the table's left side to its
// right, as a photo taken nearer one end of the sheet shows them once it is
// deskewed; the page is `width` by `height`.
struct Sheet {
  cv::Mat grey;
  GridEdges grid;
  std::vector<BoxF> words;
  std::vector<int> hairlines;
};

Sheet sheet(int hairline, int drift = 0, int width = 1400, int height = 900) {
  testing::TextCanvas canvas(width, height);
  const std::vector<int> cols{100, 300, 900, 1300};
  const int top = 100, row_h = 110;
  Sheet s;
  const char* texts[] = {"Бумага офисная", "Папка-регистратор", "Ручка шариковая", "Степлер настольный"};
  for (int r = 0; r < 4; ++r) {
    const int base = top + r * row_h + 70;
    canvas.draw(std::to_string(r + 1), 130, base, TYPE_PX);
    canvas.draw(texts[r], 330, base, TYPE_PX);
    canvas.draw("1 234,50", 1000, base, TYPE_PX);
    for (const int x : {130, 330, 1000}) s.words.push_back({double(x), double(base - 30), double(x + 200), double(base + 10)});
    if (r > 0) s.hairlines.push_back(top + r * row_h + drift / 2);
  }
  // The last row: two lines in its name cell, nothing between them.
  const int last = top + 4 * row_h;
  canvas.draw("Калькулятор", 330, last + 55, TYPE_PX);
  canvas.draw("бухгалтерский", 330, last + 105, TYPE_PX);
  s.words.push_back({330, double(last + 25), 600, double(last + 65)});
  s.words.push_back({330, double(last + 75), 650, double(last + 115)});
  s.hairlines.push_back(last + drift / 2);
  const int bottom = last + 140;
  cv::Mat page;
  cv::cvtColor(canvas.image(), page, cv::COLOR_RGB2GRAY);
  if (hairline < 255)
    for (int y : s.hairlines)
      cv::line(page, {cols.front(), y - drift / 2}, {cols.back(), y - drift / 2 + drift}, cv::Scalar(hairline), 1);
  cv::rectangle(page, cv::Point(cols.front(), top), cv::Point(cols.back(), bottom), cv::Scalar(0), 3);
  for (int x : cols) cv::line(page, {x, top}, {x, bottom}, cv::Scalar(0), 3);
  cv::GaussianBlur(page, page, cv::Size(0, 0), 0.9);
  cv::Mat grain(page.size(), CV_16SC1);
  cv::randn(grain, 0, 6);
  page.convertTo(page, CV_16SC1);
  page += grain;
  page.convertTo(s.grey, CV_8UC1);
  s.grid = {{top, bottom}, cols};
  return s;
}

TEST(FaintRows, APaleHairlineBetweenRowsIsARowRuleAndTextIsNone) {
  Sheet s = sheet(215);
  GridEdges grid = s.grid;
  const std::vector<LineSeg> added = _add_faint_row_rules(grid, s.grey, s.words, 30);
  ASSERT_EQ(added.size(), s.hairlines.size());
  for (size_t i = 0; i < added.size(); ++i) {
    EXPECT_NEAR(added[i][0], s.hairlines[i], 2);
    EXPECT_EQ(added[i][1], s.grid.col_edges.front());
    EXPECT_EQ(added[i][2], s.grid.col_edges.back());
  }
  EXPECT_EQ(grid.row_edges.size(), s.hairlines.size() + 2);
  // No hairline at all: the lines of text, their tops and feet included,
  // give no rule.
  Sheet none = sheet(255);
  GridEdges bare = none.grid;
  EXPECT_TRUE(_add_faint_row_rules(bare, none.grey, none.words, 30).empty());
  EXPECT_EQ(bare.row_edges.size(), 2u);
  // The cell sides they close are told on the page too.
  EXPECT_TRUE(_faint_rule_at(s.grey, s.hairlines[0], 320, 880, 4, true));
  EXPECT_FALSE(_faint_rule_at(none.grey, none.hairlines[0], 320, 880, 4, true));
}

// Hairlines that slope across the table are found along their slope, a word
// they pass close to at one end notwithstanding, and so is a hairline across
// a stretch of the column rule that the reader took for a letter three rows
// tall; on a whole page the grid of a table whose frame and columns alone
// the masks see is cut into its rows.
TEST(FaintRows, SlopingHairlinesOfAPhotoCutTheTableIntoRows) {
  struct Case {
    const char* name;
    int drift;
  };
  for (const Case& c : {Case{"level", 0}, Case{"falling", 40}, Case{"rising", -40}}) {
    SCOPED_TRACE(c.name);
    Sheet s = sheet(215, c.drift);
    s.words.push_back({296, 110, 306, 430});
    GridEdges grid = s.grid;
    const std::vector<LineSeg> added = _add_faint_row_rules(grid, s.grey, s.words, 30);
    ASSERT_EQ(added.size(), s.hairlines.size());
    for (size_t i = 0; i < added.size(); ++i) EXPECT_NEAR(added[i][0], s.hairlines[i], 2);

    // The same table on a page of a sheet's size.
    Sheet page = sheet(215, c.drift, 2480, 3508);
    cv::Mat colour;
    cv::cvtColor(page.grey, colour, cv::COLOR_GRAY2RGB);
    const std::vector<RuledGrid> grids = _detect_bordered_grid(colour);
    ASSERT_EQ(grids.size(), 1u);
    const std::vector<int>& rows = grids[0].edges.row_edges;
    ASSERT_EQ(rows.size(), page.hairlines.size() + 2);
    for (size_t i = 0; i < page.hairlines.size(); ++i) EXPECT_NEAR(rows[i + 1], page.hairlines[i], 3);
    EXPECT_EQ(grids[0].edges.col_edges.size(), 4u);
  }
  // Without hairlines the frame holds lines of text, and is no table.
  Sheet none = sheet(255, 0, 2480, 3508);
  cv::Mat colour;
  cv::cvtColor(none.grey, colour, cv::COLOR_GRAY2RGB);
  std::vector<BoxI> frames;
  EXPECT_TRUE(_detect_bordered_grid(colour, &frames).empty());
  EXPECT_EQ(frames.size(), 1u);
}

// A rule is followed along the slope it is drawn at, from an edge a few
// pixels off it: its two ends are where it runs at the table's sides. The
// tops and feet of the lines of text near an edge without one are no rule.
// A column's rule is followed as a row's is: the sheet turned on its side.
TEST(FaintRows, ARuleIsFollowedAlongItsSlope) {
  for (const bool horiz : {true, false})
    for (const int drift : {0, 40, -40, 50}) {
      SCOPED_TRACE(std::to_string(horiz) + " " + std::to_string(drift));
      auto turned = [&](const cv::Mat& grey) {
        if (horiz) return grey;
        cv::Mat t;
        cv::transpose(grey, t);
        return t;
      };
      const Sheet s = sheet(215, drift);
      for (const int hairline : s.hairlines) {
        const auto ends = _rule_slant(turned(s.grey), hairline + 4, s.grid.col_edges.front(),
                                      s.grid.col_edges.back(), 6, horiz);
        ASSERT_TRUE(ends.has_value());
        EXPECT_NEAR((*ends)[0], hairline - drift / 2, 3);
        EXPECT_NEAR((*ends)[1], hairline - drift / 2 + drift, 3);
      }
      const Sheet none = sheet(255, drift);
      for (const int hairline : none.hairlines)
        EXPECT_FALSE(_rule_slant(turned(none.grey), hairline, none.grid.col_edges.front(),
                                 none.grid.col_edges.back(), 6, horiz));
    }
}

// A bank's details: its name in a cell merged over two rows on the left, the
// code and the account on the right parted by a pale hairline under those
// columns only; below, a row of two lines with no rule between them. The
// hairline is a row rule where it runs, given at the grid's middle where the
// photo leans it; the lines of text, their feet and tops included, are none,
// and a bit of a column rule the reader took for a letter blocks nothing. A
// name of two lines beside it, which its row edge would cut, leaves the rows
// whole.
TEST(FaintRows, AHairlineUnderSomeColumnsOnlyPartsTheirRows) {
  struct Case {
    const char* name;
    int drift;  // over the table's width
  };
  for (const Case& c : {Case{"level", 0}, Case{"falling", 40}, Case{"rising", -40}}) {
    SCOPED_TRACE(c.name);
    // The name in one line, or in two that the rule's row edge would cut
    // apart (a two-level header's title beside its lower level): only the
    // first is parted.
    // A line over no text above it (the row's own rule where a bent sheet
    // bows it into the row) parts nothing either.
    for (const int mode : {0, 1, 2, 3}) {
      const bool drawn = mode != 1, two_lines = mode == 2, empty_above = mode == 3;
      SCOPED_TRACE(mode == 0 ? "hairline" : mode == 1 ? "none" : mode == 2 ? "two lines beside" : "no text above");
      testing::TextCanvas canvas(1600, 700);
      const std::vector<int> cols{100, 300, 800, 1000, 1500};
      const int top = 100, mid = 210, bottom = 320, last = 540;
      std::vector<BoxF> words;
      auto text = [&](const char* t, int x, int base, int w) {
        canvas.draw(t, x, base, TYPE_PX);
        words.push_back({double(x), double(base - 30), double(x + w), double(base + 10)});
      };
      if (two_lines) {
        text("№", 130, 225, 40);
        text("Банк", 330, 195, 120);
        text("получателя", 330, 240, 300);
      } else {
        text("Банк получателя", 330, 230, 420);
      }
      if (!empty_above) {
        text("БИК", 830, 175, 110);
        text("044525225", 1030, 175, 260);
      }
      text("Сч. №", 830, 285, 140);
      text("30101810400000000225", 1030, 285, 440);
      text("Получатель платежа", 130, 400, 500);
      text("ооо ромашка", 130, 470, 330);
      words.push_back({995, 175, 1006, 245});  // a column rule's stretch read as "|"
      cv::Mat page;
      cv::cvtColor(canvas.image(), page, cv::COLOR_RGB2GRAY);
      // Where a rule through row `y` at the table's middle runs at column x.
      auto lean = [&](int y, int x) { return y + c.drift * (x - 800) / 1400; };
      if (drawn) cv::line(page, {cols[2], lean(mid, cols[2])}, {cols[4], lean(mid, cols[4])}, cv::Scalar(215), 1);
      for (const int y : {top, bottom, last})
        cv::line(page, {cols.front(), lean(y, cols.front())}, {cols.back(), lean(y, cols.back())}, cv::Scalar(0), 3);
      for (const int x : cols) cv::line(page, {x, lean(top, x)}, {x, lean(last, x)}, cv::Scalar(0), 3);
      cv::GaussianBlur(page, page, cv::Size(0, 0), 0.9);
      GridEdges grid{{top, bottom, last}, cols};
      const std::vector<LineSeg> added = _add_faint_row_rules(grid, page, words, 30);
      if (!drawn || two_lines || empty_above) {
        EXPECT_TRUE(added.empty());
        EXPECT_EQ(grid.row_edges.size(), 3u);
        continue;
      }
      ASSERT_EQ(added.size(), 1u);
      EXPECT_NEAR(added[0][0], lean(mid, (cols[2] + cols[4]) / 2), 3);
      EXPECT_GE(added[0][1], cols[2] - 1);
      EXPECT_LE(added[0][1], cols[3] + 1);
      EXPECT_EQ(added[0][2], cols[4]);
      ASSERT_EQ(grid.row_edges.size(), 4u);
      EXPECT_NEAR(grid.row_edges[1], mid, 3);
      // Drawn into the ink mask where it runs, not across the merged cell.
      cv::Mat ink = cv::Mat::zeros(page.size(), CV_8UC1);
      _draw_row_rules(ink, added);
      EXPECT_EQ(cv::countNonZero(ink(cv::Rect(cols[0] + 10, 0, cols[2] - cols[0] - 20, ink.rows))), 0);
      EXPECT_GT(cv::countNonZero(ink(cv::Rect(cols[3] + 10, 0, cols[4] - cols[3] - 20, ink.rows))), 0);
    }
  }
}

}  // namespace
}  // namespace orvanta::pagemind
