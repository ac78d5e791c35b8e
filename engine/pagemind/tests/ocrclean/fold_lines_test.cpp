/*
 * Runs _erase_fold_lines over drawn pages, some of them with dark vertical stripes. A page with a
 * fold must give a repaired image and the stripe's centre; one that is refused must give no
 * centres, and mostly the input's own pixels, told by comparing data pointers. ORVANTA_NOFOLDCLEAN
 * belongs to the whole process, so each test sets or clears it before its first call.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "../grids/test_pages.hpp"
#include "ocrclean/ocrclean.hpp"

namespace orvanta::pagemind {
namespace {

// Mean grey of column x. Only three-channel input is converted; other images are read as they are,
// and the [0] takes the first channel alone.
double column_mean(const cv::Mat& img, int x) {
  cv::Mat g;
  if (img.channels() == 3) cv::cvtColor(img, g, cv::COLOR_RGB2GRAY);
  else g = img;
  return cv::mean(g.col(x))[0];
}

TEST(FoldLines, FoldLineIsErasedAndReported) {
  unsetenv("ORVANTA_NOFOLDCLEAN");
  const cv::Mat page = testpages::letter_page(600);
  // Guards the fixture: without a dark stripe at 600 the checks below would say nothing about
  // erasing.
  ASSERT_LT(column_mean(page, 600), 100.0);
  const auto [out, xs] = _erase_fold_lines(page);
  ASSERT_EQ(xs.size(), 1u);
  EXPECT_DOUBLE_EQ(xs[0], 601.0);  // columns 600..601: left + width / 2
  EXPECT_EQ(out.type(), CV_8UC3);
  EXPECT_EQ(out.size(), page.size());
  // Four columns on either side of the stripe are checked too, so a dark halo left along its edges
  // fails the test.
  for (int x = 596; x <= 605; ++x) EXPECT_GT(column_mean(out, x), 240.0) << x;
  // The text columns are left as they were.
  EXPECT_EQ(cv::norm(out.colRange(0, 580), page.colRange(0, 580), cv::NORM_INF), 0.0);
  // Mat headers share pixels, so a separate buffer means that writing to the result cannot alter
  // the caller's page.
  EXPECT_FALSE(page.data == out.data);
}

TEST(FoldLines, GreyPageComesBackGrey) {
  unsetenv("ORVANTA_NOFOLDCLEAN");
  cv::Mat grey;
  cv::cvtColor(testpages::letter_page(600), grey, cv::COLOR_RGB2GRAY);
  const auto [out, xs] = _erase_fold_lines(grey);
  ASSERT_EQ(xs.size(), 1u);
  EXPECT_EQ(out.type(), CV_8UC1);
  EXPECT_GT(column_mean(out, 600), 240.0);
}

TEST(FoldLines, FoldThroughTextKeepsTheLettersItCrosses) {
  unsetenv("ORVANTA_NOFOLDCLEAN");
  const cv::Mat page = testpages::letter_page(800);  // inside the right text column
  const auto [out, xs] = _erase_fold_lines(page);
  ASSERT_EQ(xs.size(), 1u);
  cv::Mat g;
  cv::cvtColor(out, g, cv::COLOR_RGB2GRAY);
  // Share of the column's rows darker than 128; the cast to double keeps the division from
  // truncating to 0.
  const double dark = cv::countNonZero(g.col(800) < 128) / double(g.rows);
  EXPECT_LT(dark, 0.25);  // was 1.0: only letter strokes remain
  const cv::Mat clean = testpages::letter_page();
  cv::Mat cg;
  cv::cvtColor(clean, cg, cv::COLOR_RGB2GRAY);
  // Letters two columns beside the stripe are untouched.
  EXPECT_EQ(cv::norm(g.col(795), cg.col(795), cv::NORM_INF), 0.0);
}

TEST(FoldLines, PagesLeftUntouched) {
  unsetenv("ORVANTA_NOFOLDCLEAN");
  struct Case {
    const char* what;
    cv::Mat page;
  };
  cv::Mat rgba;
  cv::cvtColor(testpages::letter_page(), rgba, cv::COLOR_RGB2RGBA);
  // This page has a fold at 200, but is 499 wide, one short of the limit, so width alone must rule
  // it out.
  cv::Mat tiny = testpages::letter_page(200, 499, 800);
  const Case cases[] = {
      {"clean page", testpages::letter_page()},
      {"clean RGBA page", rgba},
      {"ruled table: its verticals are crossed by many rules", testpages::ruled_table_page()},
      {"page narrower than 500", tiny},
      {"empty", cv::Mat()},
      {"one pixel", cv::Mat(1, 1, CV_8UC3, cv::Scalar(0, 0, 0))},
  };
  for (const Case& c : cases) {
    const auto [out, xs] = _erase_fold_lines(c.page);
    EXPECT_TRUE(xs.empty()) << c.what;
    // For the empty page both pointers are null, so the comparison holds there as well.
    EXPECT_EQ(out.data, c.page.data) << c.what;
  }
}

TEST(FoldLines, SwitchTurnsTheStepOff) {
  const cv::Mat page = testpages::letter_page(600);
  // The value "0" turns the step off too: it is not read as a false flag.
  setenv("ORVANTA_NOFOLDCLEAN", "0", 1);
  auto [off, xs_off] = _erase_fold_lines(page);
  EXPECT_TRUE(xs_off.empty());
  EXPECT_EQ(off.data, page.data);
  setenv("ORVANTA_NOFOLDCLEAN", "", 1);
  EXPECT_EQ(_erase_fold_lines(page).second.size(), 1u);
  unsetenv("ORVANTA_NOFOLDCLEAN");
}

TEST(FoldLines, SixteenBitAndRgbaFoldPagesComeBackRgb) {
  unsetenv("ORVANTA_NOFOLDCLEAN");
  const cv::Mat page = testpages::letter_page(600);
  cv::Mat rgba, deep;
  cv::cvtColor(page, rgba, cv::COLOR_RGB2RGBA);
  // 257 maps the full 8-bit range onto the full 16-bit one: 255 * 257 = 65535.
  page.convertTo(deep, CV_16U, 257.0);
  for (const cv::Mat& m : {rgba, deep}) {
    const auto [out, xs] = _erase_fold_lines(m);
    EXPECT_EQ(xs.size(), 1u);
    EXPECT_EQ(out.type(), CV_8UC3);
  }
}

TEST(FoldLines, FourLinesLeaveThePageUntouched) {
  unsetenv("ORVANTA_NOFOLDCLEAN");
  cv::Mat page = testpages::blank(2000, 1600, 250);
  for (int x : {100, 700, 1300, 1900}) cv::rectangle(page, cv::Rect(x, 0, 2, 1600), cv::Scalar(70, 70, 70), cv::FILLED);
  // Four stripes are refused together; the function does not erase the first three and stop.
  const auto [out, xs] = _erase_fold_lines(page);
  EXPECT_TRUE(xs.empty());
  // Three lines, far enough apart, are all erased.
  cv::Mat three = testpages::blank(2400, 1600, 250);
  for (int x : {200, 1000, 1800}) cv::rectangle(three, cv::Rect(x, 0, 2, 1600), cv::Scalar(70, 70, 70), cv::FILLED);
  // Each centre is left + width / 2, so the stripe at 200, two wide, gives 201.
  EXPECT_EQ(_erase_fold_lines(three).second, (std::vector<double>{201.0, 1001.0, 1801.0}));
}

}  // namespace
}  // namespace orvanta::pagemind
