/*
 * Checks that wavy table rules are painted out of the image meant for OCR while everything else
 * survives. Most tests draw a page, let _detect_bordered_grid find its grids and pass both to the
 * erasing functions; others build a RuledGrid by hand to fix the geometry. Where there is nothing
 * to erase the input Mat itself must come back, which the tests see from its data pointer.
 */
#include <gtest/gtest.h>

#include "../grids/test_pages.hpp"
#include "grids/grids.hpp"
#include "ocrclean/ocrclean.hpp"
#include "orvanta/preprocess/preprocess.hpp"

namespace orvanta::pagemind {
namespace {

cv::Mat grey_of(const cv::Mat& rgb) {
  cv::Mat g;
  cv::cvtColor(rgb, g, cv::COLOR_RGB2GRAY);
  return g;
}

// Dark pixels within `half` rows of the rules, away from the column rules.
int dark_near_rules(const cv::Mat& g, const testpages::Table& t, int half) {
  int n = 0;
  for (int y0 : t.rows)
    for (int y = y0 - half; y <= y0 + half; ++y)
      for (int x = t.cols.front() + 15; x < t.cols.back() - 15; ++x) {
        bool near_col = false;
        // Columns within 14 pixels of a column rule are skipped, or that rule's own ink would be
        // counted in every row band.
        for (int c : t.cols) near_col = near_col || std::abs(x - c) <= 14;
        // at<uchar> needs an 8-bit single-channel image and a position inside it; release builds
        // of OpenCV check neither.
        if (!near_col && g.at<uchar>(y, x) < 128) ++n;
      }
  return n;
}

TEST(OcrImage, WavyGridRulesArePaintedOutAndCellTextStays) {
  const testpages::Table t;
  const cv::Mat page = testpages::wavy_table_page(t);
  const auto grids = _detect_bordered_grid(page);
  ASSERT_EQ(grids.size(), 1u);
  ASSERT_TRUE(grids[0].wavy);
  const cv::Mat g = grey_of(page);
  const cv::Mat out = _erase_wavy_grids_for_ocr(g, grids);
  ASSERT_EQ(out.type(), CV_8UC1);
  const int before = dark_near_rules(g, t, 15), after = dark_near_rules(out, t, 15);
  // Enough rule ink must be there first, or the ratio below would prove little: from 5001 dark
  // pixels at most 99 may remain.
  ASSERT_GT(before, 5000);
  EXPECT_LT(after, before / 50);
  // The cell text lies outside the bands and is untouched.
  const cv::Rect cell_text(t.cols[1] + 15, t.rows[1] + 25, 200, 35);
  EXPECT_EQ(cv::norm(out(cell_text), g(cell_text), cv::NORM_INF), 0.0);
}

TEST(OcrImage, StraightGridsLeaveThePreprocessedImageItself) {
  const cv::Mat page = testpages::ruled_table_page();
  const auto grids = _detect_bordered_grid(page);
  ASSERT_FALSE(grids.empty());
  ASSERT_FALSE(grids[0].wavy);
  const cv::Mat g = grey_of(page);
  EXPECT_EQ(_erase_wavy_grids_for_ocr(g, grids).data, g.data);
  EXPECT_EQ(_erase_wavy_grids_for_ocr(g, {}).data, g.data);
  // This function heeds the wavy flag too: straight grids handed to it directly change nothing.
  EXPECT_EQ(_erase_grid_lines_for_ocr(g, grids).data, g.data);
  // A wavy grid whose bands hold no thin ink: nothing to erase.
  RuledGrid empty_area{{{50, 100, 150}, {50, 100, 150}}, {50, 50, 150, 150}, true};
  EXPECT_EQ(_erase_grid_lines_for_ocr(g, {empty_area}).data, g.data);
}

TEST(OcrImage, OcrImageIsThePreprocessedPageWithWavyRulesErased) {
  const testpages::Table t;
  const cv::Mat wavy = testpages::wavy_table_page(t);
  const auto grids = _detect_bordered_grid(wavy);
  ASSERT_TRUE(!grids.empty() && grids[0].wavy);
  const cv::Mat out = _ocr_image_for(wavy, true, 0.0, grids);
  ASSERT_EQ(out.type(), CV_8UC1);
  ASSERT_EQ(out.size(), wavy.size());
  const cv::Mat pre = preprocess::preprocess(wavy, true, 0.0);
  // The baseline is the preprocessed page, not the raw one, so the drop cannot be credited to
  // preprocessing.
  EXPECT_LT(dark_near_rules(out, t, 15), dark_near_rules(pre, t, 15) / 20);
  // Without preprocessing and without wavy grids the page itself comes back.
  const cv::Mat plain = testpages::ruled_table_page();
  EXPECT_EQ(_ocr_image_for(plain, false, 0.0, _detect_bordered_grid(plain)).data, plain.data);
}

TEST(OcrImage, PaintIsTheMedianPaperGrey) {
  // Left half 200, right half 201, equal counts: the median is 200.5, cut to 200.
  cv::Mat g(100, 200, CV_8UC1, cv::Scalar(200));
  g.colRange(100, 200).setTo(201);
  // The rule covers columns 10 to 189 and so takes 90 pixels from each half, which keeps the two
  // paper greys equal in number.
  g(cv::Rect(10, 50, 180, 1)).setTo(0);
  // Row positions come first, then columns, then the box. With a single row rule at 50 the box has
  // no height.
  RuledGrid grid{{{50}, {10, 189}}, {10, 50, 189, 50}, true};
  const cv::Mat out = _erase_grid_lines_for_ocr(g, {grid});
  EXPECT_EQ(out.at<uchar>(50, 50), 200);
  // One grey serves the whole image: here the paper around the rule is 201, yet the paint is 200.
  EXPECT_EQ(out.at<uchar>(50, 150), 200);
  EXPECT_EQ(out.at<uchar>(49, 150), 200);  // the one-pixel rim
  EXPECT_EQ(out.at<uchar>(20, 150), 201);  // outside the bands
}

TEST(OcrImage, ColourInputComesBackInItsOwnMode) {
  const cv::Mat page = testpages::wavy_table_page();
  const auto grids = _detect_bordered_grid(page);
  const cv::Mat out = _erase_grid_lines_for_ocr(page, grids);
  ASSERT_EQ(out.type(), CV_8UC3);
  std::vector<cv::Mat> ch;
  cv::split(out, ch);
  // Three channels come back but hold equal values, so the result is grey in the input's layout.
  EXPECT_EQ(cv::norm(ch[0], ch[1], cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(ch[1], ch[2], cv::NORM_INF), 0.0);
  cv::Mat deep;
  page.convertTo(deep, CV_16U, 257.0);
  // The 16-bit depth is kept as well, not reduced to 8 bits.
  EXPECT_EQ(_erase_grid_lines_for_ocr(deep, grids).type(), CV_16UC3);
}

TEST(OcrImage, BadImagesDoNotCrash) {
  RuledGrid grid{{{5, 20, 40}, {5, 20, 40}}, {5, 5, 40, 40}, true};
  cv::Mat rgba(60, 60, CV_8UC4, cv::Scalar(255, 255, 255, 255));
  // Puts ink on the grid's row rule at 20, so the four-channel case is more than a blank page.
  cv::line(rgba, {5, 20}, {40, 20}, cv::Scalar(0, 0, 0, 255));
  // The grid reaches to 40, far outside the one-pixel image, so rule positions beyond the image
  // must be tolerated.
  for (const cv::Mat& m : {cv::Mat(), cv::Mat(1, 1, CV_8UC1, cv::Scalar(0)), rgba}) {
    EXPECT_NO_THROW((void)_erase_grid_lines_for_ocr(m, {grid}));
  }
}

}  // namespace
}  // namespace orvanta::pagemind
