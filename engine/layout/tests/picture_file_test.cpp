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
using orvanta::testing::with_exif_orientation;

namespace {

std::string encoded(const cv::Mat& bgr, const char* ext) {
  std::vector<unsigned char> buf;
  EXPECT_TRUE(cv::imencode(ext, bgr, buf));
  return std::string(buf.begin(), buf.end());
}

// A grey page with a black square and a dark frame at its edges (ink across
// the whole picture), so that a reduced read can be checked against a shrunk
// whole read.
cv::Mat page_with_square(int w, int h) {
  cv::Mat m(h, w, CV_8UC3, cv::Scalar(230, 230, 230));
  cv::rectangle(m, cv::Rect(w / 4, h / 4, w / 3, h / 5), cv::Scalar(0, 0, 0), cv::FILLED);
  cv::rectangle(m, cv::Rect(0, 0, w, h), cv::Scalar(40, 40, 40), 3);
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

// A page of "text" (short dark strokes) in the corner of a large white
// canvas: the canvas is far over the budget, the text is not, and it is read
// at its own resolution instead of a sixth of it. The same strokes spread
// over the canvas leave nothing to leave out: the whole is read reduced.
TEST(PictureFile, InkInACornerOfAHugeCanvasIsReadAtItsOwnResolution) {
  const auto strokes = [](int x0, int y0) {
    return [x0, y0](int y, std::vector<unsigned char>& r) {
      std::fill(r.begin(), r.end(), 255);
      if (y < y0 || y >= y0 + 300 || (y - y0) % 40 >= 24) return;
      for (int x = x0; x < x0 + 1800; ++x)
        if (x % 9 < 3) r[size_t(x)] = 0;
    };
  };
  const std::string corner = streamed_png(12000, 12000, PNG_COLOR_TYPE_GRAY, false, strokes(200, 150));
  const DecodedPicture d = decode_picture(corner, 4e6, false, "corner.png");
  EXPECT_EQ(d.reduced_by, 1);
  EXPECT_FALSE(d.damaged);
  EXPECT_EQ(d.info.width, 12000);
  // The area holds the strokes with a margin, and lies within the canvas.
  EXPECT_LE(d.area.x, 200);
  EXPECT_LE(d.area.y, 150);
  EXPECT_GE(d.area.x + d.area.width, 2000);
  EXPECT_GE(d.area.y + d.area.height, 450);
  EXPECT_LT(d.area.width * d.area.height, 4000000);
  ASSERT_EQ(d.image.cols, d.area.width);
  ASSERT_EQ(d.image.rows, d.area.height);
  // A stroke column and the gap beside it, at full resolution.
  const int sx = int(207 - d.area.x), sy = int(160 - d.area.y);
  EXPECT_EQ(d.image.at<cv::Vec3b>(sy, sx - (207 % 9)), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(d.image.at<cv::Vec3b>(sy, sx - (207 % 9) + 4), cv::Vec3b(255, 255, 255));

  // Strokes at two opposite corners: the ink spans the canvas.
  const std::string spread = streamed_png(12000, 12000, PNG_COLOR_TYPE_GRAY, false, [&](int y, std::vector<unsigned char>& r) {
    strokes(200, 150)(y, r);
    if (y >= 11500) std::fill(r.end() - 300, r.end(), 0);
  });
  const DecodedPicture whole = decode_picture(spread, 4e6, false, "spread.png");
  EXPECT_EQ(whole.reduced_by, 6);
  EXPECT_EQ(whole.area.width, 12000);
  EXPECT_EQ(whole.image.cols, 2000);

  // Lettering 600 pixels high in the corner stays readable at a sixth of its
  // size: it is read with the canvas, reduced.
  const std::string large = streamed_png(12000, 12000, PNG_COLOR_TYPE_GRAY, false, [](int y, std::vector<unsigned char>& r) {
    std::fill(r.begin(), r.end(), 255);
    if (y >= 200 && y < 800)
      for (int x = 200; x < 3000; ++x)
        if (x % 400 < 80) r[size_t(x)] = 0;
  });
  const DecodedPicture lettering = decode_picture(large, 4e6, false, "large.png");
  EXPECT_EQ(lettering.reduced_by, 6);
  EXPECT_EQ(lettering.area.width, 12000);
  EXPECT_NEAR(typical_mark_height(lettering.image), 100, 2);
}

// A PNG with one wrong checksum, with broken compressed data, or cut in half
// is read as far as its rows go, and says it is damaged; a cut JPEG too. A
// sound file says nothing.
TEST(PictureFile, DamagedPicturesGiveWhatDecodes) {
  cv::Mat bgr(400, 600, CV_8UC3);
  for (int y = 0; y < bgr.rows; ++y)
    for (int x = 0; x < bgr.cols; ++x) bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 3), uchar(y * 5), uchar(x + y));
  cv::Mat rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  const std::string png = encoded(bgr, ".png");
  const size_t idat = png.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  const size_t len = (size_t(uchar(png[idat - 4])) << 24) | (size_t(uchar(png[idat - 3])) << 16) |
                     (size_t(uchar(png[idat - 2])) << 8) | size_t(uchar(png[idat - 1]));
  std::string bad_crc = png;
  bad_crc[idat + 4 + len] = char(bad_crc[idat + 4 + len] ^ 0xFF);
  std::string bad_data = png;
  for (size_t i = idat + 4 + len / 2; i < idat + 4 + len / 2 + 64; ++i) bad_data[i] = char(bad_data[i] ^ 0x5A);
  const std::string jpeg = encoded(bgr, ".jpg");
  struct Case {
    const char* name;
    std::string bytes;
    bool damaged;
    int whole_rows;  // rows from the top that must come out as stored (PNG)
  };
  const Case cases[] = {
      {"sound.png", png, false, 400},
      {"checksum.png", bad_crc, true, 400},
      {"data.png", bad_data, true, 1},
      {"half.png", png.substr(0, png.size() / 2), true, 100},
      {"sound.jpg", jpeg, false, 0},
      {"half.jpg", jpeg.substr(0, jpeg.size() / 2), true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedPicture d = decode_picture(c.bytes, 1e6, false, c.name);
    ASSERT_EQ(d.image.size(), rgb.size());
    EXPECT_EQ(d.image.type(), CV_8UC3);
    EXPECT_EQ(d.damaged, c.damaged);
    if (c.whole_rows) {
      EXPECT_EQ(mean_difference(d.image.rowRange(0, c.whole_rows), rgb.rowRange(0, c.whole_rows)), 0.0);
    }
  }
  // What a cut PNG lacks is white, as paper.
  const DecodedPicture half = decode_picture(png.substr(0, png.size() / 2), 1e6, false, "half.png");
  EXPECT_EQ(half.image.at<cv::Vec3b>(399, 599), cv::Vec3b(255, 255, 255));
}

// A photo stored turned, with its Exif orientation, reads upright whichever
// way it is read (in the program's form or in the file's own, whole or
// reduced, through the image library or the row reader), as the image
// library itself turns it; the sizes and the area read are the upright
// picture's. An orientation out of range leaves the picture as stored.
TEST(PictureFile, AnExifOrientationIsAppliedWhicheverWayThePictureIsRead) {
  // No two orientations of this picture look alike.
  cv::Mat stored(40, 60, CV_8UC3, cv::Scalar(250, 250, 250));
  cv::rectangle(stored, cv::Rect(4, 4, 20, 10), cv::Scalar(0, 0, 200), cv::FILLED);
  cv::rectangle(stored, cv::Rect(40, 25, 12, 12), cv::Scalar(200, 0, 0), cv::FILLED);
  const auto rgb = [](cv::Mat bgr) {
    cv::cvtColor(bgr, bgr, cv::COLOR_BGR2RGB);
    return bgr;
  };
  const auto same = [](const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
  };
  for (const char* ext : {".jpg", ".png"}) {
    const std::string plain = encoded(stored, ext);
    const cv::Mat as_stored = rgb(cv::imdecode(std::vector<unsigned char>(plain.begin(), plain.end()), cv::IMREAD_COLOR));
    for (int o = 0; o <= 9; ++o) {
      SCOPED_TRACE(std::string(ext) + " orientation " + std::to_string(o));
      const std::string file = with_exif_orientation(plain, o);
      const bool valid = o >= 1 && o <= 8;
      const cv::Mat want = rgb(cv::imdecode(std::vector<unsigned char>(file.begin(), file.end()), cv::IMREAD_COLOR));
      EXPECT_EQ(same(want, as_stored), o <= 1 || o > 8);  // the library reads the fixture's tag
      EXPECT_EQ(probe_picture(file)->orientation, valid ? o : 1);
      for (const bool unchanged : {false, true}) {
        const DecodedPicture d = decode_picture(file, 1e6, unchanged, "photo");
        EXPECT_TRUE(same(d.image, want)) << "unchanged " << unchanged;
        EXPECT_EQ(d.info.width, want.cols);
        EXPECT_EQ(d.info.height, want.rows);
        EXPECT_EQ(d.area.width, want.cols);
        EXPECT_EQ(d.area.height, want.rows);
      }
    }
  }

  // A JPEG read at half its size by its decoder.
  cv::Mat big;
  cv::resize(stored, big, cv::Size(), 8, 8, cv::INTER_NEAREST);  // 480 x 320
  const std::string jpeg = with_exif_orientation(encoded(big, ".jpg"), 6);
  const DecodedPicture half = decode_picture(jpeg, 480 * 320 / 3, false, "photo.jpg");
  EXPECT_EQ(half.reduced_by, 2);
  EXPECT_TRUE(same(half.image, rgb(cv::imdecode(std::vector<unsigned char>(jpeg.begin(), jpeg.end()),
                                               cv::IMREAD_REDUCED_COLOR_2))));
  EXPECT_EQ(half.image.size(), cv::Size(160, 240));
  EXPECT_EQ(half.info.width, 320);
  EXPECT_EQ(half.info.height, 480);

  // A PNG over the budget whose ink fills a corner is read as that corner
  // alone, by the row reader: the part and its place turn with the picture.
  const auto corner = [](int y, std::vector<unsigned char>& r) {
    std::fill(r.begin(), r.end(), 255);
    if (y < 150 || y >= 450 || (y - 150) % 40 >= 24) return;
    for (int x = 200; x < 2000; ++x)
      if (x % 9 < 3) r[size_t(x)] = 0;
  };
  const std::string canvas = streamed_png(6000, 3000, PNG_COLOR_TYPE_GRAY, false, corner);
  const DecodedPicture flat = decode_picture(canvas, 2e6, false, "canvas.png");
  ASSERT_EQ(flat.reduced_by, 1);
  ASSERT_LT(flat.area.width, 6000);
  for (const auto& [o, turn] : {std::pair{6, cv::ROTATE_90_CLOCKWISE}, {8, cv::ROTATE_90_COUNTERCLOCKWISE}, {3, cv::ROTATE_180}}) {
    SCOPED_TRACE("canvas orientation " + std::to_string(o));
    const DecodedPicture d = decode_picture(with_exif_orientation(canvas, o), 2e6, false, "canvas.png");
    cv::Mat want;
    cv::rotate(flat.image, want, turn);
    EXPECT_TRUE(same(d.image, want));
    const PictureArea a = flat.area;
    const PictureArea turned = o == 6   ? PictureArea{3000 - a.y - a.height, a.x, a.height, a.width}
                               : o == 8 ? PictureArea{a.y, 6000 - a.x - a.width, a.height, a.width}
                                        : PictureArea{6000 - a.x - a.width, 3000 - a.y - a.height, a.width, a.height};
    EXPECT_EQ(std::vector<long long>({d.area.x, d.area.y, d.area.width, d.area.height}),
              std::vector<long long>({turned.x, turned.y, turned.width, turned.height}));
    EXPECT_EQ(d.info.width, o == 3 ? 6000 : 3000);
  }
}

// A photo whose Exif data names its camera's maker is known for a camera's;
// an Exif block without one (an editor's orientation alone), a maker of
// blanks only, or no Exif data at all is not.
TEST(PictureFile, ACameraIsKnownByTheMakerItsExifNames) {
  // A big-endian TIFF structure with one entry in its directory: the maker
  // (ASCII), its text after the directory.
  const auto with_maker = [](std::string jpeg, const std::string& maker) {
    const std::string text = maker + std::string(1, '\0');
    const auto be32 = [](size_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    const std::string tiff = std::string("MM\0*\0\0\0\x08", 8) + std::string("\0\x01", 2) +
                             std::string("\x01\x0F\0\x02", 4) + be32(text.size()) + be32(8 + 2 + 12 + 4) +
                             std::string("\0\0\0\0", 4) + text;
    const std::string exif = std::string("Exif\0\0", 6) + tiff;
    const size_t len = exif.size() + 2;
    size_t at = 2;
    if (jpeg.size() > 5 && std::uint8_t(jpeg[2]) == 0xFF && std::uint8_t(jpeg[3]) == 0xE0)
      at += 2 + ((size_t(std::uint8_t(jpeg[4])) << 8) | std::uint8_t(jpeg[5]));
    jpeg.insert(at, std::string("\xFF\xE1", 2) + char(len >> 8) + char(len & 0xFF) + exif);
    return jpeg;
  };
  const std::string jpeg = encoded(cv::Mat(8, 12, CV_8UC3, cv::Scalar(200, 180, 160)), ".jpg");
  struct Case {
    std::string name, bytes;
    bool camera;
  };
  const Case cases[] = {
      {"a phone's photo", with_maker(jpeg, "samsung"), true},
      {"a maker of blanks", with_maker(jpeg, "   "), false},
      {"an orientation alone", with_exif_orientation(jpeg, 6), false},
      {"no Exif data", jpeg, false},
  };
  for (const Case& c : cases) {
    const auto info = probe_picture(c.bytes);
    ASSERT_TRUE(info) << c.name;
    EXPECT_EQ(info->camera, c.camera) << c.name;
  }
  const DecodedPicture decoded = decode_picture(with_maker(jpeg, "samsung"), 80000, false, "photo.jpg");
  EXPECT_TRUE(decoded.info.camera);
}
