// Picture files within a pixel budget: headers read without decoding, large
// pictures read reduced while decoding, the rest refused by name.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "orvanta/layout/picture_file.hpp"

using namespace orvanta;

namespace {

void png_write_mem(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
void png_flush_mem(png_structp) {}

// A PNG written row by row, so that a picture far larger than the test's
// memory costs only its compressed bytes: row(y, buffer) fills each row.
std::string streamed_png(int w, int h, int colour_type, bool interlaced,
                         const std::function<void(int, std::vector<unsigned char>&)>& row) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, png_write_mem, png_flush_mem);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, colour_type,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[2] = {{255, 255, 255}, {200, 0, 0}};
    png_set_PLTE(png, info, palette, 2);
  }
  // Run-length coding: quick, and uniform rows shrink to almost nothing.
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  const int passes = interlaced ? png_set_interlace_handling(png) : 1;
  std::vector<unsigned char> buf(png_get_rowbytes(png, info));
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < h; ++y) {
      row(y, buf);
      png_write_row(png, buf.data());
    }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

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
  const std::string dir = testing::TempDir();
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
