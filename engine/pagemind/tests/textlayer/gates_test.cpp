// The page trust tests: ink under the words for outlined glyphs, and the
// stamp-only layer over a full-page raster.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "../support/env_guard.hpp"
#include "textlayer/gates.hpp"

using namespace orvanta;
using namespace orvanta::pagemind;
using orvanta::docbase::detail::Rect;

namespace {

PageWord word(double x0, double y0, double x1, double y1) { return PageWord{x0, y0, x1, y1, "w", 0, 0, 0}; }

}  // namespace

TEST(OutlineCover, InkThresholdAndShare) {
  // 100 x 100 white image, 2000 ink pixels in rows 0..19.
  cv::Mat grey(100, 100, CV_8UC1, cv::Scalar(255));
  grey.rowRange(0, 20).setTo(0);
  const double k = 1.0;
  // 1999 ink pixels: too little to judge.
  cv::Mat less = grey.clone();
  less.at<uchar>(0, 0) = 128;  // 128 is not ink
  EXPECT_FALSE(detail::outline_cover_share(less, {}, k).has_value());
  // No words: share 0.
  EXPECT_DOUBLE_EQ(*detail::outline_cover_share(grey, {}, k), 0.0);
  // A word over columns 0..44 of rows 0..19 (grown by 1 and 2): 45 columns x 20 = 900 = 0.45.
  EXPECT_DOUBLE_EQ(*detail::outline_cover_share(grey, {word(1, 1, 43, 18)}, k), 0.45);
  // A word wholly outside the image marks nothing; one past the edge marks its inside part.
  EXPECT_DOUBLE_EQ(*detail::outline_cover_share(grey, {word(200, 0, 300, 20)}, k), 0.0);
  EXPECT_DOUBLE_EQ(*detail::outline_cover_share(grey, {word(90, -10, 150, 50)}, k), 11 * 20 / 2000.0);
}

TEST(OutlineCover, WordColumnsAt100Dpi) {
  // A word from 72 to 144 points marks columns 99..201 at 100 dpi.
  cv::Mat grey(50, 300, CV_8UC1, cv::Scalar(0));  // all ink, 15000 pixels
  const double k = 100 / 72.0;
  const double share = *detail::outline_cover_share(grey, {word(72, 0, 144, 30)}, k);
  // rows: max(0, 0 - 1) .. min(50, trunc(41.67) + 2 = 43) -> 43 rows; columns 99..201 -> 103.
  EXPECT_DOUBLE_EQ(share, 103.0 * 43 / 15000.0);
}

TEST(StampOnly, LengthAndCover) {
  const Rect page{0, 0, 100, 100};
  const std::string s199(199, 'x'), s200(200, 'x');
  EXPECT_TRUE(detail::stamp_only(s199, page, {{0, 0, 100, 80}}));
  EXPECT_FALSE(detail::stamp_only(s200, page, {{0, 0, 100, 80}}));
  EXPECT_TRUE(detail::stamp_only("  № 17 \n", page, {{0, 0, 70, 100}}));  // exactly 0.7
  EXPECT_FALSE(detail::stamp_only("№ 17", page, {{0, 0, 69, 100}}));
  EXPECT_FALSE(detail::stamp_only("№ 17", page, {{0, 0, 40, 100}, {40, 0, 80, 100}}));  // judged one by one
  EXPECT_FALSE(detail::stamp_only(" \n\u00A0", page, {{0, 0, 100, 100}}));
  EXPECT_FALSE(detail::stamp_only("№ 17", Rect{0, 0, 0, 100}, {{0, 0, 100, 100}}));
  EXPECT_FALSE(detail::stamp_only("№ 17", page, {{0, 0, 100, 0}}));
  // Not cut to the page: an image sticking out counts with its whole size.
  EXPECT_TRUE(detail::stamp_only("№ 17", page, {{-50, 0, 30, 100}}));
}

TEST(OutlineGate, SwitchAnswersFalse) {
  orvanta::pagemind::testing::EnvGuard g("ORVANTA_NOOUTLINE", "1");
  // The page is never even asked: a closed document would fail on any call.
  auto doc = docbase::open_pdf_bytes(
      "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj 2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj "
      "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF");
  auto& page = doc->page(0);
  doc->close();
  EXPECT_FALSE(_textlayer_outlined(page));
}

TEST(StampGate, FailureIsNotedAndAnswersFalse) {
  auto doc = docbase::open_pdf_bytes(
      "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj 2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj "
      "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF");
  auto& page = doc->page(0);
  doc->close();  // every page operation now fails
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(_textlayer_is_stamp_only(page, "№ 17"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[textlayer] stamp test of page 1"), std::string::npos) << err;
}
