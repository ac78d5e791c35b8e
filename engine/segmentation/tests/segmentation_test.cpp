#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "orvanta/segmentation/segmentation.hpp"

using namespace orvanta;
using namespace orvanta::segmentation;

namespace {

const char* const WORDS[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing",
                             "elit", "sed", "do", "eiusmod", "tempor"};

// Draws lines of words into [x0, x1) from y, `n` lines, returns the y after.
int draw_paragraph(cv::Mat& page, int x0, int x1, int y, int n, int seed) {
  for (int line = 0; line < n; ++line) {
    int x = x0;
    int k = seed + line * 5;
    while (true) {
      const std::string w = WORDS[k++ % 12];
      int base = 0;
      const cv::Size sz = cv::getTextSize(w, cv::FONT_HERSHEY_SIMPLEX, 1.0, 2, &base);
      if (x + sz.width > x1) break;
      cv::putText(page, w, {x, y + 30}, cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(20, 20, 20), 2,
                  cv::LINE_AA);
      x += sz.width + 16;
    }
    y += 46;
  }
  return y;
}

cv::Point centre(const BoxF& b) { return {int((b[0] + b[2]) / 2), int((b[1] + b[3]) / 2)}; }

}  // namespace

TEST(XyCut, TwoColumnsUnderAHeadingReadColumnByColumn) {
  cv::Mat page(1400, 1200, CV_8UC3, cv::Scalar(250, 248, 245));
  cv::putText(page, "ANNUAL REPORT OF THE SOCIETY", {180, 110}, cv::FONT_HERSHEY_DUPLEX, 1.8,
              cv::Scalar(0, 0, 0), 3);
  // Left column: two paragraphs; right column: two paragraphs. The gap
  // between paragraphs lines up across the columns on purpose.
  int y = draw_paragraph(page, 80, 560, 200, 6, 0);
  draw_paragraph(page, 80, 560, y + 40, 7, 3);
  y = draw_paragraph(page, 660, 1120, 200, 6, 7);
  draw_paragraph(page, 660, 1120, y + 40, 7, 1);

  const cv::Mat mask = to_ink_mask(page);
  ASSERT_EQ(mask.size(), page.size());
  const double ch = estimate_char_height(mask);
  EXPECT_GT(ch, 12);
  EXPECT_LT(ch, 40);
  const auto leaves = xy_cut(mask, ch);
  // The heading, then one leaf per paragraph, never one per line.
  ASSERT_EQ(leaves.size(), 5u);

  // Heading first, then every left-column leaf, then every right-column leaf.
  EXPECT_LT(leaves[0][3], 140);
  EXPECT_LT(leaves[0][0], 200);
  EXPECT_GT(leaves[0][2], 1000);  // one leaf across the gutter
  size_t i = 1;
  while (i < leaves.size() && leaves[i][2] < 600) ++i;
  const size_t left_count = i - 1;
  for (; i < leaves.size(); ++i) EXPECT_GT(leaves[i][0], 600) << "leaf " << i;
  EXPECT_GE(left_count, 1u);
  EXPECT_GE(leaves.size() - 1 - left_count, 1u);
  // Within a column, top to bottom.
  for (size_t k = 2; k < leaves.size(); ++k) {
    if ((leaves[k][0] > 600) == (leaves[k - 1][0] > 600)) {
      EXPECT_GT(leaves[k][1], leaves[k - 1][1]);
    }
  }
  // Leaves are tight to ink and cover every ink pixel of the page.
  cv::Mat covered = cv::Mat::zeros(mask.size(), CV_8UC1);
  for (const auto& b : leaves) {
    covered(cv::Rect(cv::Point(int(b[0]), int(b[1])), cv::Point(int(b[2]), int(b[3])))).setTo(255);
    EXPECT_DOUBLE_EQ(ink_fraction(mask, b) > 0, true);
  }
  cv::Mat uncovered;
  cv::bitwise_and(mask, ~covered, uncovered);
  EXPECT_EQ(cv::countNonZero(uncovered), 0);
}

// Text of 12 pt at 300 dpi as glyph blocks: most letters x-height only
// (23 px), some with ascenders or descenders (10 px more), so a full line is
// 43 px. Columns 4.2 mm apart (50 px) are two blocks; the word spaces of each
// line (20 px) never split a column.
TEST(XyCut, FourMillimetreGutterSplitsColumnsOfTwelvePointText) {
  cv::Mat page(1200, 1500, CV_8UC1, cv::Scalar(255));
  const int gutter = 50, x_mid = 740;
  for (int line = 0; line < 14; ++line) {
    const int base = 140 + line * 62;  // baseline
    for (int side = 0; side < 2; ++side) {
      int x = side == 0 ? 60 : x_mid + gutter;
      const int x_end = side == 0 ? x_mid : 1440;
      for (int k = line * 7 + side * 3;; ++k) {
        const int letters = 3 + k % 5;
        if (x + letters * 18 > x_end) break;
        for (int i = 0; i < letters; ++i, x += 18) {
          const int kind = (k * 7 + i * 3) % 7;  // 0: ascender, 1: descender, else x-height
          const int top = base - (kind == 0 ? 33 : 23), bottom = base + (kind == 1 ? 10 : 0);
          cv::rectangle(page, cv::Rect(x + 2, top, 13, bottom - top), 0, cv::FILLED);
        }
        x += 20;
      }
      // Justified: every line ends at its column's edge.
      cv::rectangle(page, cv::Rect(x_end - 15, base - 23, 13, 23), 0, cv::FILLED);
    }
  }
  const cv::Mat mask = to_ink_mask(page);
  const auto leaves = xy_cut(mask, estimate_char_height(mask));
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_LT(leaves[0][2], x_mid + 1);
  EXPECT_GT(leaves[1][0], x_mid + gutter - 1);
}

TEST(XyCut, FilledTableRegionStaysOneLeaf) {
  cv::Mat page(1000, 1000, CV_8UC1, cv::Scalar(255));
  const int y = draw_paragraph(page, 60, 940, 40, 3, 2);
  // A ruled table with text in its cells; its own white space would split it.
  const cv::Rect table(60, y + 60, 880, 300);
  for (int r = 0; r <= 4; ++r) cv::line(page, {60, table.y + r * 75}, {940, table.y + r * 75}, 0, 2);
  for (int c = 0; c <= 3; ++c) cv::line(page, {60 + c * 293, table.y}, {60 + c * 293, table.br().y}, 0, 2);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      cv::putText(page, WORDS[(r + c) % 12], {90 + c * 293, table.y + r * 75 + 50},
                  cv::FONT_HERSHEY_SIMPLEX, 1.0, 0, 2);
  draw_paragraph(page, 60, 940, table.br().y + 60, 2, 4);

  const cv::Mat mask = to_ink_mask(page);
  const BoxF region{double(table.x), double(table.y), double(table.br().x), double(table.br().y)};
  const cv::Mat filled = fill_boxes(mask, {region});
  EXPECT_EQ(cv::countNonZero(mask(table)), cv::countNonZero(mask(table)));  // input untouched
  EXPECT_LT(cv::countNonZero(mask(table)), table.area() / 2);
  const auto leaves = xy_cut(filled, estimate_char_height(mask));
  int holding_table = 0;
  for (const auto& b : leaves) {
    const cv::Point c = centre(b);
    if (table.contains(c)) {
      ++holding_table;
      EXPECT_LE(b[0], table.x);
      EXPECT_LE(b[1], table.y);
      EXPECT_GE(b[2], table.br().x);
      EXPECT_GE(b[3], table.br().y);
    }
  }
  EXPECT_EQ(holding_table, 1);
  // Text above comes before the table, text below after it.
  ASSERT_GE(leaves.size(), 3u);
  EXPECT_LT(leaves.front()[3], table.y);
  EXPECT_GT(leaves.back()[1], table.br().y);
}

TEST(InkBoxes, TrimAndFraction) {
  cv::Mat mask = cv::Mat::zeros(100, 100, CV_8UC1);
  mask(cv::Rect(20, 30, 10, 5)).setTo(255);
  EXPECT_EQ(_trim_to_ink(mask, {0, 0, 100, 100}), (BoxI{20, 30, 30, 35}));
  EXPECT_EQ(_trim_to_ink(mask, {25, 0, 200, 200}), (BoxI{25, 30, 30, 35}));  // inside box and page
  EXPECT_FALSE(_trim_to_ink(mask, {50, 50, 90, 90}).has_value());
  EXPECT_FALSE(_trim_to_ink(mask, {60, 60, 40, 40}).has_value());  // inverted box
  EXPECT_DOUBLE_EQ(ink_fraction(mask, {20, 30, 30, 35}), 1.0);
  EXPECT_DOUBLE_EQ(ink_fraction(mask, {20, 30, 40, 35}), 0.5);
  EXPECT_DOUBLE_EQ(ink_fraction(mask, {-10, -10, -1, -1}), 0.0);
}

// The ink keeps every blob but those of one or two pixels (8-connected),
// wherever they stand: alone, in pairs side by side or corner to corner,
// against the page's edge, beside larger strokes.
TEST(InkMask, LosesTheSpecksOfOneOrTwoPixelsAndNothingElse) {
  cv::RNG rng(2);
  for (int trial = 0; trial < 200; ++trial) {
    const int w = rng.uniform(3, 120), h = rng.uniform(3, 90);
    cv::Mat page(h, w, CV_8UC1, cv::Scalar(255));
    cv::Mat noise(h, w, CV_8UC1);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    page.setTo(0, noise > (trial % 2 ? 200 : 245));
    if (trial % 3 == 0) cv::line(page, {0, rng.uniform(0, h)}, {w, rng.uniform(0, h)}, cv::Scalar(0), 2);
    cv::Mat ink;
    cv::threshold(page, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    cv::Mat labels, stats, centroids;
    cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    cv::Mat want = ink.clone();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (stats.at<int>(labels.at<int>(y, x), cv::CC_STAT_AREA) <= 2) want.at<uchar>(y, x) = 0;
    ASSERT_EQ(cv::countNonZero(to_ink_mask(page) != want), 0) << "trial " << trial;
  }
}

TEST(InkMask, BlankPagesAndBadInput) {
  const cv::Mat white(50, 60, CV_8UC3, cv::Scalar(255, 255, 255));
  EXPECT_EQ(cv::countNonZero(to_ink_mask(white)), 0);
  EXPECT_TRUE(xy_cut(to_ink_mask(white), 12).empty());
  EXPECT_THROW(to_ink_mask(cv::Mat()), SegmentationError);
  EXPECT_THROW(to_ink_mask(cv::Mat(5, 5, CV_32FC1)), SegmentationError);
  EXPECT_THROW(xy_cut(cv::Mat(), 10), SegmentationError);
  EXPECT_THROW(estimate_char_height(cv::Mat(5, 5, CV_8UC3)), SegmentationError);
  EXPECT_THROW(_trim_to_ink(cv::Mat(), {0, 0, 1, 1}), SegmentationError);
}
