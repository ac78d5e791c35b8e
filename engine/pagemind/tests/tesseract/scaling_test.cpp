/*
 * Checks the two resizing steps that prepare a picture: one shrinks it to a limit in megapixels,
 * the other enlarges small ones by half. The tests run them in that order, passing the picture and
 * its dpi from the first to the second, since both have to change together. They also check that
 * untouched pictures keep their buffer, that the input is not altered and that extreme shapes can
 * still be measured for orientation.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "tesseract/orientation.hpp"
#include "tesseract/scaling.hpp"

namespace orvanta::pagemind {
namespace {

TEST(TessScaling, CapAndUpscaleSizes) {
  struct Case {
    int w, h, dpi;
    double cap;
    int cap_w, cap_h, cap_dpi;  // after _cap_image_mpx
    int up_w, up_h, up_dpi;     // after _upscale_small_image of that
  };
  // Sizes are cut to whole pixels, with a minimum of 1. 6000 x 4000 is 24 MP, so a cap of 16
  // scales by sqrt(16/24) = 0.816, giving 4898 x 3265 and 244 dpi. Enlarging by 1.5 depends on the
  // longer side: 1499 becomes 2248, 1500 stays.
  const std::vector<Case> cases = {
      {6000, 4000, 300, 16, 4898, 3265, 244, 4898, 3265, 244},
      {4000, 4000, 300, 16, 4000, 4000, 300, 4000, 4000, 300},  // exactly 16 MP
      {5000, 4000, 40, 16, 4472, 3577, 36, 4472, 3577, 36},     // dpi floor 36
      {6000, 4000, 300, 0, 6000, 4000, 300, 6000, 4000, 300},   // no cap
      {6000, 4000, 300, -1, 6000, 4000, 300, 6000, 4000, 300},
      {1000, 800, 96, 16, 1000, 800, 96, 1500, 1200, 144},
      {1499, 1000, 300, 16, 1499, 1000, 300, 2248, 1500, 450},
      {1500, 1000, 300, 16, 1500, 1000, 300, 1500, 1000, 300},
      {4000, 3000, 300, 1, 1154, 866, 86, 1731, 1299, 129},
      {1, 1, 300, 16, 1, 1, 300, 1, 1, 450},
      {30000, 20, 300, 16, 30000, 20, 300, 30000, 20, 300},
      {30000, 20, 300, 0.0001, 387, 1, 36, 580, 1, 54},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " cap " + std::to_string(c.cap));
    const cv::Mat in(c.h, c.w, CV_8UC1, cv::Scalar(200));
    const auto [capped, cap_dpi] = _cap_image_mpx(in, c.dpi, c.cap);
    EXPECT_EQ(capped.cols, c.cap_w);
    EXPECT_EQ(capped.rows, c.cap_h);
    EXPECT_EQ(cap_dpi, c.cap_dpi);
    // Unchanged means the very same picture.
    EXPECT_EQ(capped.data == in.data, c.cap_w == c.w && c.cap_h == c.h);
    const auto [up, up_dpi] = _upscale_small_image(capped, cap_dpi);
    EXPECT_EQ(up.cols, c.up_w);
    EXPECT_EQ(up.rows, c.up_h);
    EXPECT_EQ(up_dpi, c.up_dpi);
    // The 1 x 1 picture is the exception: 1.5 is cut back to 1, so the size stays the same
    // although a new picture is made and the dpi rises to 450.
    EXPECT_EQ(up.data == capped.data, c.up_w == c.cap_w && c.up_h == c.cap_h && c.w > 1);
  }
}

TEST(TessScaling, KeepsColourModeAndInput) {
  cv::Mat rgba(400, 300, CV_8UC4, cv::Scalar(10, 20, 30, 255));
  const cv::Mat before = rgba.clone();
  const auto [up, dpi] = _upscale_small_image(rgba, 100);
  EXPECT_EQ(up.type(), CV_8UC4);
  EXPECT_EQ(up.size(), cv::Size(450, 600));
  EXPECT_EQ(dpi, 150);
  EXPECT_EQ(up.at<cv::Vec4b>(300, 200), cv::Vec4b(10, 20, 30, 255));
  // 300 x 400 is 0.12 MP, so a cap of 0.03 halves both sides and the dpi.
  const auto [down, dpi2] = _cap_image_mpx(rgba, 300, 0.03);
  EXPECT_EQ(down.type(), CV_8UC4);
  EXPECT_EQ(down.size(), cv::Size(150, 200));
  EXPECT_EQ(dpi2, 150);
  // Both calls are done by now, and a largest difference of 0 means neither wrote into its input.
  EXPECT_EQ(cv::norm(rgba, before, cv::NORM_INF), 0.0);
  // A strong reduction still keeps thin strokes visible.
  cv::Mat lines(4000, 4000, CV_8UC1, cv::Scalar(255));
  for (int y = 100; y < 4000; y += 40) lines.row(y).setTo(0);
  // 16 MP down to 0.25 is a factor of 8 per side. A black row averaged with seven white ones gives
  // about 223, below the limit of 230, while sampling that skipped the black rows would leave
  // plain white.
  const auto [small, sdpi] = _cap_image_mpx(lines, 300, 0.25);
  double mn = 255;
  cv::minMaxLoc(small, &mn);
  EXPECT_LT(mn, 230.0);
  EXPECT_EQ(small.size(), cv::Size(500, 500));
}

TEST(TessScaling, DegeneratePicturesDoNotCrashTheOrientationMeasure) {
  for (const cv::Size s : {cv::Size(1, 1), cv::Size(30000, 20), cv::Size(20, 30000), cv::Size(1, 500)}) {
    cv::Mat m(s, CV_8UC3, cv::Scalar(255, 255, 255));
    // At least one pixel is painted, because half of a side of 1 would be 0 and leave an empty
    // rectangle.
    m(cv::Rect(0, 0, std::max(1, s.width / 2), std::max(1, s.height / 2))).setTo(cv::Scalar(0, 0, 0));
    auto [capped, d1] = _cap_image_mpx(m, 300);
    auto [up, d2] = _upscale_small_image(capped, d1);
    EXPECT_FALSE(up.empty());
    EXPECT_NO_THROW(_orientation_ratio(up));
  }
  // A picture without pixels is refused, unlike the tiny and narrow ones above.
  EXPECT_THROW(_upscale_small_image(cv::Mat(), 300), std::invalid_argument);
}

}  // namespace
}  // namespace orvanta::pagemind
