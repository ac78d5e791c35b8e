#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "orvanta/layout/tesseract_input.hpp"

using namespace orvanta;

namespace {

// A page-like picture with odd width (BMP pads its rows to four bytes) and a
// smooth grey ramp under random specks.
cv::Mat grey_page() {
  cv::Mat g(123, 201, CV_8UC1);
  for (int y = 0; y < g.rows; ++y)
    for (int x = 0; x < g.cols; ++x) g.at<uchar>(y, x) = static_cast<uchar>((x * 7 + y * 3) % 256);
  cv::RNG rng(5);
  for (int i = 0; i < 300; ++i) g.at<uchar>(rng.uniform(0, g.rows), rng.uniform(0, g.cols)) = 0;
  return g;
}

cv::Mat decoded(const TesseractInput& in) {
  return cv::imdecode(in.bytes, cv::IMREAD_UNCHANGED);
}

bool same_pixels(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace

// Whatever form the file takes, Tesseract must read exactly the page's
// pixels: grey stays grey (TIFF), a grey page held in colour becomes one
// channel, colour stays colour (BMP, stored BGR), and what neither holds goes
// as PNG.
TEST(TesseractInput, TheFileHoldsThePagePixels) {
  const cv::Mat grey = grey_page();
  cv::Mat neutral_rgb;
  cv::cvtColor(grey, neutral_rgb, cv::COLOR_GRAY2RGB);
  cv::Mat coloured = neutral_rgb.clone();
  coloured.at<cv::Vec3b>(60, 100) = {200, 30, 30};  // one red speck is enough to keep colour
  cv::Mat rgba;
  cv::cvtColor(coloured, rgba, cv::COLOR_RGB2RGBA);

  {
    const auto in = tesseract_input(grey);
    EXPECT_EQ(in.file_name, "page.tif");
    EXPECT_TRUE(same_pixels(decoded(in), grey));
  }
  {
    const auto in = tesseract_input(neutral_rgb);
    EXPECT_EQ(in.file_name, "page.tif");
    EXPECT_TRUE(same_pixels(decoded(in), grey));
  }
  {
    // A view into a larger picture: its rows are not contiguous.
    const cv::Mat view = grey(cv::Rect(7, 5, 101, 60));
    const auto in = tesseract_input(view);
    EXPECT_EQ(in.file_name, "page.tif");
    EXPECT_TRUE(same_pixels(decoded(in), view));
  }
  {
    const auto in = tesseract_input(coloured);
    EXPECT_EQ(in.file_name, "page.bmp");
    cv::Mat bgr;
    cv::cvtColor(coloured, bgr, cv::COLOR_RGB2BGR);
    EXPECT_TRUE(same_pixels(decoded(in), bgr));
  }
  {
    const auto in = tesseract_input(rgba);
    EXPECT_EQ(in.file_name, "page.png");
    cv::Mat bgra;
    cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
    EXPECT_TRUE(same_pixels(decoded(in), bgra));
  }
  EXPECT_THROW(tesseract_input(cv::Mat()), std::invalid_argument);
}

TEST(TesseractInput, NeutralAsGreyOnlyForEqualChannels) {
  const cv::Mat grey = grey_page();
  cv::Mat rgb;
  cv::cvtColor(grey, rgb, cv::COLOR_GRAY2RGB);
  EXPECT_TRUE(same_pixels(neutral_as_grey(rgb), grey));
  EXPECT_TRUE(is_neutral(rgb));
  // A view into a larger picture (rows not contiguous) is read row by row.
  cv::Mat wide;
  cv::hconcat(rgb, rgb, wide);
  EXPECT_TRUE(same_pixels(neutral_as_grey(wide(cv::Rect(10, 0, 50, 40))), grey(cv::Rect(10, 0, 50, 40))));
  rgb.at<cv::Vec3b>(rgb.rows - 1, rgb.cols - 1)[2] ^= 1;  // the very last byte differs
  EXPECT_TRUE(neutral_as_grey(rgb).empty());
  EXPECT_FALSE(is_neutral(rgb));
  EXPECT_TRUE(neutral_as_grey(grey).empty());
  EXPECT_FALSE(is_neutral(grey));
}
