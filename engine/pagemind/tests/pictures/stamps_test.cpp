#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "../grids/test_pages.hpp"
#include "pictures/pictures.hpp"

namespace orvanta::pagemind {
namespace {

ParagraphPtr para(const std::string& text, int l, int t, int r, int b) {
  auto p = std::make_shared<Paragraph>();
  p->text = text;
  p->left = l;
  p->top = t;
  p->right = r;
  p->bottom = b;
  return p;
}

TEST(RoundStamps, RedSealOverTextIsFound) {
  const cv::Mat page = testpages::sealed_page({1000, 1200}, 150);
  const auto stamps = _detect_round_stamps(page, 300);
  ASSERT_EQ(stamps.size(), 1u);
  EXPECT_NEAR(stamps[0][0], 1000, 5);
  EXPECT_NEAR(stamps[0][1], 1200, 5);
  EXPECT_NEAR(stamps[0][2], 150, 5);
  // The resolution plays no part.
  EXPECT_EQ(_detect_round_stamps(page, 72), stamps);
  // RGBA input: the same circle.
  cv::Mat rgba;
  cv::cvtColor(page, rgba, cv::COLOR_RGB2RGBA);
  EXPECT_EQ(_detect_round_stamps(rgba, 300), stamps);
}

TEST(RoundStamps, GreyAndBlackCirclesAreNoStamps) {
  cv::Mat black = testpages::blank(1700, 2200);
  testpages::prose(black, 200, 1500, 900, 1500);
  cv::circle(black, {1000, 1200}, 150, cv::Scalar(20, 20, 20), 6, cv::LINE_AA);
  EXPECT_TRUE(_detect_round_stamps(black, 300).empty());
  cv::Mat grey;
  cv::cvtColor(testpages::sealed_page(), grey, cv::COLOR_RGB2GRAY);
  EXPECT_TRUE(_detect_round_stamps(grey, 300).empty());
  EXPECT_TRUE(_detect_round_stamps(testpages::blank(199, 400), 300).empty());
}

// A full A4 page of text around a stamp: the circle search sees the stamp's
// coloured strokes, not the black letters beside it.
TEST(RoundStamps, StampOnAFullPageOfTextIsFound) {
  cv::Mat page = testpages::blank(2480, 3508);
  testpages::prose(page, 150, 2330, 150, 3400, 50);
  const cv::Scalar red(200, 30, 40);
  cv::circle(page, {1700, 2900}, 220, red, 8, cv::LINE_AA);
  cv::putText(page, "STAMP", {1520, 2920}, cv::FONT_HERSHEY_SIMPLEX, 2.4, red, 6, cv::LINE_AA);
  const auto stamps = _detect_round_stamps(page, 300);
  ASSERT_EQ(stamps.size(), 1u);
  EXPECT_NEAR(stamps[0][0], 1700, 5);
  EXPECT_NEAR(stamps[0][1], 2900, 5);
  EXPECT_NEAR(stamps[0][2], 220, 8);
}

// Black letters whose colour channels are out of register (a common scanner
// fault) give every letter a coloured fringe: the whole page is one coloured
// area, and no stamp.
TEST(RoundStamps, ColourFringesOfBlackTextAreNoStamp) {
  cv::Mat page = testpages::blank(2480, 3508);
  testpages::prose(page, 150, 2330, 150, 3400, 50);
  cv::circle(page, {1200, 1700}, 200, cv::Scalar(20, 20, 20), 6, cv::LINE_AA);
  std::vector<cv::Mat> ch;
  cv::split(page, ch);
  for (int c : {0, 2}) {
    const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, c == 0 ? 2 : -2, 0, 1, 0);
    cv::warpAffine(ch[size_t(c)], ch[size_t(c)], shift, page.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  }
  cv::merge(ch, page);
  EXPECT_TRUE(_detect_round_stamps(page, 300).empty());
}

// A crop with more edges than the budget is searched at a reduced scale; the
// circles come back in full-resolution pixels.
TEST(RoundStamps, ReducedSearchGivesFullResolutionCircles) {
  cv::Mat crop(1300, 1100, CV_8UC1, cv::Scalar(255));
  cv::circle(crop, {620, 700}, 260, cv::Scalar(60), 9, cv::LINE_AA);
  const int w = 2480, rmin = int(0.045 * w), rmax = int(0.13 * w);
  cv::Mat edges;
  cv::Canny(crop, edges, 60, 120);
  const int n = cv::countNonZero(edges);
  for (int k : {1, 2, 3, 5}) {
    SCOPED_TRACE(k);
    const auto found = detail::stamp_circles(crop, w, rmin, rmax, (n + k - 1) / k);
    ASSERT_FALSE(found.empty());
    // The drawn ring, within a few pixels of the scale searched.
    EXPECT_NEAR(found[0][0], 620, 3 * k + 4);
    EXPECT_NEAR(found[0][1], 700, 3 * k + 4);
    EXPECT_NEAR(found[0][2], 260, 3 * k + 4);
  }
}

TEST(RoundStamps, BadImagesDoNotCrash) {
  cv::Mat deep;
  testpages::sealed_page().convertTo(deep, CV_16U, 257.0);
  for (const cv::Mat& m : {cv::Mat(), cv::Mat(1, 1, CV_8UC3, cv::Scalar(0, 0, 200)),
                           cv::Mat(300, 300, CV_8UC4, cv::Scalar(200, 30, 40, 255))}) {
    EXPECT_NO_THROW((void)_detect_round_stamps(m, 300));
    EXPECT_NO_THROW((void)_apply_round_stamps({}, m, 300));
  }
  EXPECT_EQ(_detect_round_stamps(deep, 300).size(), 1u);
}

TEST(StampCutout, SealBecomesPictureAndItsLetteringGoes) {
  const cv::Mat page = testpages::sealed_page({1000, 1200}, 150);
  const auto body = para("The contract is signed by both parties", 200, 900, 1500, 940);
  const auto ring = para("S T A M P", 900, 1180, 1100, 1220);
  const auto digits = para(" 12 ", 1050, 1250, 1090, 1270);
  auto table = std::make_shared<Table>();
  table->bbox = BoxI{950, 1150, 1050, 1250};
  const std::vector<Element> elements{body, ring, table, digits};
  const auto out = _apply_round_stamps(elements, page, 300);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(element_as<Paragraph>(out[0]), body);
  EXPECT_EQ(element_as<Table>(out[1]), table);  // tables inside stay
  const PicturePtr pic = element_as<Picture>(out[2]);
  ASSERT_TRUE(pic);
  EXPECT_NEAR(pic->left, 850, 5);
  EXPECT_NEAR(pic->top, 1050, 5);
  EXPECT_NEAR(pic->width_px(), 300, 10);
  EXPECT_EQ(pic->image.type(), CV_8UC3);
  EXPECT_EQ(pic->dpi, 300);
}

// What the stamp's square holds goes with it only where it stays within the
// ring: a caption of the page whose middle the stamp covers but that reaches
// far out of its square stays, beside the stamp's picture; lettering just
// over the ring's edge still goes.
TEST(StampCutout, LineReachingOutOfTheStampStays) {
  const cv::Mat page = testpages::sealed_page({1000, 1200}, 150);
  struct Case {
    const char* what;
    ParagraphPtr p;
    bool stays;
  };
  const std::vector<Case> cases = {
      {"caption under the stamp", para("Оборотная сторона формы", 700, 1190, 1160, 1215), true},
      {"line down through it", para("Итого", 960, 1000, 1040, 1400), true},
      {"lettering over the ring's edge", para("ПЕЧАТЬ", 840, 1180, 1170, 1220), false},
  };
  for (const Case& c : cases) {
    const auto out = _apply_round_stamps({c.p}, page, 300);
    ASSERT_EQ(out.size(), c.stays ? 2u : 1u) << c.what;
    EXPECT_EQ(element_as<Paragraph>(out[0]) == c.p, c.stays) << c.what;
    EXPECT_TRUE(element_as<Picture>(out.back())) << c.what;
  }
}

TEST(StampCutout, CircleOverRealTextIsKeptAsText) {
  const cv::Mat page = testpages::sealed_page({1000, 1200}, 150);
  const std::vector<Element> elements{para("first real paragraph", 900, 1100, 1100, 1120),
                                      para("second real paragraph", 900, 1250, 1100, 1270)};
  const auto out = _apply_round_stamps(elements, page, 300);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(element_as<Paragraph>(out[0]), element_as<Paragraph>(elements[0]));
  // No stamp on the page: the elements come back as they were.
  const auto clean = _apply_round_stamps(elements, testpages::blank(1700, 2200), 300);
  EXPECT_EQ(clean.size(), 2u);
}

TEST(StampCutout, SealAtThePageEdgeIsClamped) {
  cv::Mat page = testpages::blank(1000, 1400);
  cv::circle(page, {50, 400}, 80, cv::Scalar(200, 30, 40), 6, cv::LINE_AA);
  cv::circle(page, {50, 400}, 55, cv::Scalar(200, 30, 40), 3, cv::LINE_AA);
  const auto stamps = _detect_round_stamps(page, 300);
  ASSERT_EQ(stamps.size(), 1u);
  const auto [sx, sy, sr] = stamps[0];
  const auto out = _apply_round_stamps({}, page, 300);
  ASSERT_EQ(out.size(), 1u);
  const PicturePtr pic = element_as<Picture>(out[0]);
  EXPECT_EQ(pic->left, 0);
  EXPECT_EQ(pic->top, sy - sr);
  EXPECT_EQ(pic->width_px(), sx + sr);  // about 130: cut at the page's left edge
  EXPECT_EQ(pic->height_px(), 2 * sr);
}

}  // namespace
}  // namespace orvanta::pagemind
