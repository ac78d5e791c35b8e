#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "orvanta/layout/library_loader.hpp"
#include "orvanta/preprocess/preprocess.hpp"
#include "page.hpp"

namespace pp = orvanta::preprocess;
using pp::testing::text_page;
using pp::testing::turned;

TEST(ProfileScore, SumsSquaredDifferencesOfRowSums) {
  cv::Mat copy = cv::Mat::zeros(5, 4, CV_8UC1);
  copy.row(2).setTo(1);  // profile 0 0 4 0 0
  EXPECT_DOUBLE_EQ(pp::_profile_score(copy, 0.0), 32.0);
  // A quarter turn of a square makes the row a column: every row sums to 1
  // except the edges, a flatter profile.
  cv::Mat square = cv::Mat::zeros(5, 5, CV_8UC1);
  square.row(2).setTo(1);
  EXPECT_LT(pp::_profile_score(square, 90.0), pp::_profile_score(square, 0.0));
}

TEST(EstimateSkew, TooLittleInkGivesZeroWithoutSearch) {
  cv::Mat white(600, 800, CV_8UC1, cv::Scalar(255));
  EXPECT_EQ(pp::estimate_skew(white), 0.0);
  EXPECT_EQ(pp::estimate_skew(cv::Mat()), 0.0);
  // 49 ink pixels on a slanted stroke: below the minimum, no search.
  cv::Mat few = white.clone();
  for (int i = 0; i < 49; ++i) few.at<uchar>(300 + i / 7, 100 + i * 5) = 0;
  EXPECT_EQ(pp::estimate_skew(few), 0.0);
}

TEST(EstimateSkew, StraightPageIsZero) {
  // Exactly horizontal bars: every turn blurs the profile, 0.0 wins.
  cv::Mat bars(1200, 1800, CV_8UC1, cv::Scalar(255));
  for (int y = 100; y < 1100; y += 60) bars.rowRange(y, y + 20).colRange(200, 1600).setTo(0);
  EXPECT_EQ(pp::estimate_skew(bars), 0.0);
  // Printed text may find a sharper profile a tenth of a degree away, well
  // below the window.
  EXPECT_EQ(pp::deskew_angle(text_page(1240, 1754)), 0.0);
}

TEST(EstimateSkew, ReturnsTheTurnThatStraightensThePage) {
  const cv::Mat page = text_page(1240, 1754);
  // Content turned counter-clockwise by a needs a clockwise turn: -a.
  for (double a : {2.0, -2.0, 4.5, -6.3, 1.2}) {
    SCOPED_TRACE(a);
    const double est = pp::estimate_skew(pp::_to_gray(turned(page, a)));
    EXPECT_NEAR(est, -a, 0.2);
  }
}

// A sheet photographed on a dark desk at a slant: its border leans the same
// way as its lines of print, but more. The surround is left out, so the few
// lines of print decide.
TEST(EstimateSkew, DarkSurroundBeyondTheSheetsEdgeDoesNotDecide) {
  cv::Mat page = turned(text_page(1240, 1754, 6), 1.5);
  const int w = page.cols, h = page.rows;
  const int rise = static_cast<int>(w * std::tan(4.0 * CV_PI / 180.0));
  const std::vector<std::vector<cv::Point>> desk{{{0, 0}, {w, 0}, {w, 40}, {0, 40 + rise}},
                                                 {{0, h - 40}, {w, h - 40 - rise}, {w, h}, {0, h}}};
  cv::fillPoly(page, desk, cv::Scalar(70, 65, 60));
  EXPECT_NEAR(pp::estimate_skew(pp::_to_gray(page)), -1.5, 0.2);
}

// Thin rules that run off the picture's edges, or into the dark surround
// beyond the sheet's edge, are print, not surround.
TEST(EstimateSkew, RulesRunningOffThePictureOrIntoTheSurroundStillCount) {
  for (const bool desk : {false, true}) {
    SCOPED_TRACE(desk);
    cv::Mat rules(1200, 1800, CV_8UC3, cv::Scalar::all(255));
    for (int y = 100; y < 1100; y += 80) cv::line(rules, {-200, y}, {2000, y}, cv::Scalar::all(0), 3);
    cv::Mat leaning = turned(rules, 2.0);
    if (desk) leaning.colRange(1650, 1800).setTo(cv::Scalar(70, 65, 60));
    EXPECT_NEAR(pp::estimate_skew(pp::_to_gray(leaning)), -2.0, 0.2);
  }
}

TEST(EstimateSkew, FinePassMayLeaveTheWindowAndIsThenNotApplied) {
  const cv::Mat page = turned(text_page(1240, 1754), -7.4);
  const double est = pp::estimate_skew(pp::_to_gray(page));
  EXPECT_GT(est, 7.0);
  EXPECT_LE(est, 7.5 + 1e-9);
  EXPECT_EQ(pp::deskew_angle(page), 0.0);
}

TEST(DeskewAngle, TwoDegreeSkewOfA300DpiPage) {
  const cv::Mat page = text_page();  // A4 at 300 dpi, 20 lines
  EXPECT_EQ(pp::deskew_angle(page), 0.0);
  const double truth = -2.0;
  EXPECT_NEAR(pp::deskew_angle(turned(page, 2.0)), truth, 0.2);
}

TEST(DeskewAngle, SmallSkewIsBelowTheWindow) {
  // A 0.2 degree slant is found by the fine pass but not applied.
  const cv::Mat page = turned(text_page(1240, 1754), 0.2);
  EXPECT_LE(std::fabs(pp::estimate_skew(pp::_to_gray(page))), 0.3 + 1e-9);
  EXPECT_EQ(pp::deskew_angle(page), 0.0);
}

TEST(PreprocessLibrary, LoadsByNameWithItsEntries) {
  const char* dir = std::getenv("ORVANTA_BIN_DIR");
  ASSERT_NE(dir, nullptr);
  const auto& api = orvanta::load_api<pp::PreprocessApi>("preprocess", dir);
  EXPECT_EQ(api.abi_version, 1);
  const cv::Mat page = text_page(1240, 1754);
  EXPECT_EQ(api.deskew_angle(turned(page, 3.0)), pp::deskew_angle(turned(page, 3.0)));
  EXPECT_EQ(api.preprocess(page, true, 0.0).type(), CV_8UC1);
}
