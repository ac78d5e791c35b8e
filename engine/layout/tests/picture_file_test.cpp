// Picture files within a pixel budget: headers read without decoding, large
// pictures read reduced while decoding, the rest refused by name.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "orvanta/layout/picture_file.hpp"
#include "orvanta/testing/raw_files.hpp"

using namespace orvanta;
using orvanta::testing::streamed_png;

namespace {

std::string encoded(const cv::Mat& bgr, const char* ext) {
  std::vector<unsigned char> buf;
  EXPECT_TRUE(cv::imencode(ext, bgr, buf));
  return std::string(buf.begin(), buf.end());
}

// A grey page with a black square, so that a reduced read can be checked
// against a shrunk whole read.
cv::Mat page_with_square(int w, int h) {
  cv::Mat m(h, w, CV_8UC3, cv::Scalar(230, 230, 230));
  cv::rectangle(m, cv::Rect(w / 4, h / 4, w / 3, h / 5), cv::Scalar(0, 0, 0), cv::FILLED);
  return m;
}

double mean_difference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat d;
  cv::absdiff(a, b, d);
  return cv::mean(d)[0];
}

}  // namespace

// A picture of 900 million pixels in under a megabyte: its size comes from
// its header, and it is read at a quarter of its size, never whole.
TEST(PictureFile, HugePngIsReadReducedFromItsHeader) {
  const std::string png = streamed_png(30000, 30000, PNG_COLOR_TYPE_GRAY, false,
                                       [](int, std::vector<unsigned char>& r) { std::fill(r.begin(), r.end(), 255); });
  ASSERT_LT(png.size(), 2u << 20);
  const auto info = probe_picture(png);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->format, "PNG");
  EXPECT_EQ(info->width, 30000);
  EXPECT_EQ(info->height, 30000);

  const DecodedPicture d = decode_picture(png, whole_decode_pixels(16), false, "poster.png");
  EXPECT_EQ(d.reduced_by, 4);
  EXPECT_EQ(d.image.cols, 7500);
  EXPECT_EQ(d.image.rows, 7500);
  EXPECT_EQ(d.image.type(), CV_8UC3);
  EXPECT_EQ(cv::mean(d.image)[0], 255.0);
  EXPECT_EQ(d.info.width, 30000);
}

// What a reduced read gives is the picture shrunk by block averages, whatever
// the way the file stores its pixels, in the program's RGB order.
TEST(PictureFile, ReducedReadsMatchTheShrunkPicture) {
  const cv::Mat bgr = page_with_square(1203, 901);
  cv::Mat rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  cv::Mat want;
  cv::resize(rgb, want, cv::Size(301, 226), 0, 0, cv::INTER_AREA);
  const std::string dir = ::testing::TempDir();
  struct Case {
    const char* name;
    std::string bytes;
    int reduced_by;
    double tolerance;
  };
  std::vector<cv::Mat> frames = {bgr, bgr, bgr};
  const std::string tif_path = dir + "/frames.tif";
  ASSERT_TRUE(cv::imwritemulti(tif_path, frames));
  std::ifstream tif_in(tif_path, std::ios::binary);
  const std::string tif((std::istreambuf_iterator<char>(tif_in)), std::istreambuf_iterator<char>());
  const Case cases[] = {
      {"rgb.png", encoded(bgr, ".png"), 4, 1.0},
      {"three frames.tif", tif, 4, 1.0},
      // The JPEG decoder halves; its own smoothing differs a little.
      {"photo.jpg", encoded(bgr, ".jpg"), 4, 4.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedPicture d = decode_picture(c.bytes, 80000, false, c.name);
    ASSERT_EQ(d.reduced_by, c.reduced_by);
    ASSERT_EQ(d.image.size(), want.size());
    EXPECT_LT(mean_difference(d.image, want), c.tolerance);
  }
  EXPECT_EQ(probe_picture(tif)->frames, 3);
  EXPECT_EQ(probe_picture(encoded(bgr, ".png"))->frames, 1);

  // Channel order and the stored colour kinds: palette and grey with alpha
  // come out as RGB colour, grey stays grey where the file's own form is asked.
  const auto red_rows = [](int, std::vector<unsigned char>& r) {
    for (size_t i = 0; i < r.size(); i += 3) r[i] = 200, r[i + 1] = 0, r[i + 2] = 0;
  };
  const DecodedPicture red = decode_picture(streamed_png(400, 400, PNG_COLOR_TYPE_RGB, false, red_rows), 20000, false, "red.png");
  EXPECT_EQ(red.image.at<cv::Vec3b>(10, 10), cv::Vec3b(200, 0, 0));
  const auto index_rows = [](int y, std::vector<unsigned char>& r) { std::fill(r.begin(), r.end(), y < 200 ? 1 : 0); };
  const DecodedPicture pal =
      decode_picture(streamed_png(400, 400, PNG_COLOR_TYPE_PALETTE, false, index_rows), 20000, false, "palette.png");
  EXPECT_EQ(pal.image.at<cv::Vec3b>(10, 10), cv::Vec3b(200, 0, 0));
  EXPECT_EQ(pal.image.at<cv::Vec3b>(90, 10), cv::Vec3b(255, 255, 255));
  const auto grey_rows = [](int, std::vector<unsigned char>& r) { std::fill(r.begin(), r.end(), 90); };
  const DecodedPicture grey =
      decode_picture(streamed_png(400, 400, PNG_COLOR_TYPE_GRAY, false, grey_rows), 20000, true, "grey.png");
  EXPECT_EQ(grey.image.type(), CV_8UC1);
  EXPECT_EQ(grey.image.at<unsigned char>(5, 5), 90);
}

// Within the budget a picture decodes whole, as the image library decodes it;
// over it, a format that cannot be read reduced is refused by name and size,
// and so is a header beyond any real picture.
TEST(PictureFile, WholeReadsAndRefusals) {
  const cv::Mat bgr = page_with_square(300, 200);
  const DecodedPicture whole = decode_picture(encoded(bgr, ".bmp"), 1e6, false, "small.bmp");
  EXPECT_EQ(whole.reduced_by, 1);
  cv::Mat rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  EXPECT_EQ(mean_difference(whole.image, rgb), 0.0);

  const auto refusal = [](const std::string& bytes, const std::string& name) {
    try {
      decode_picture(bytes, 10000, false, name);
    } catch (const PictureTooLarge& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(refusal(encoded(bgr, ".bmp"), "scan.bmp"),
            "Изображение «scan.bmp» слишком велико для распознавания: 300 × 200 точек");
  const auto white = [](int, std::vector<unsigned char>& r) { std::fill(r.begin(), r.end(), 255); };
  EXPECT_NE(refusal(streamed_png(300, 200, PNG_COLOR_TYPE_GRAY, true, white), "interlaced.png").find("300 × 200"),
            std::string::npos);
  // A header that claims two billion columns (its checksum made anew).
  std::string wide = streamed_png(8, 8, PNG_COLOR_TYPE_GRAY, false, white);
  wide[16] = 0x7f;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(wide.data() + 12), 17);
  for (int i = 0; i < 4; ++i) wide[size_t(29 + i)] = char((crc >> (24 - 8 * i)) & 0xff);
  EXPECT_FALSE(refusal(wide, "wide.png").empty());

  EXPECT_FALSE(probe_picture("not a picture"));
  EXPECT_TRUE(decode_picture("not a picture", 1e6, false, "x").image.empty());
  EXPECT_TRUE(decode_picture("", 1e6, false, "x").image.empty());
}
