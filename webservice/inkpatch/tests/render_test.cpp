// Page rendering, resolutions, quarter turns and the orientation report.
#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <utility>

#include "fixtures.hpp"

using namespace fixtures;

namespace {
std::string chunk(const std::string& type, const std::string& data) {
  std::string out;
  auto be = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(char((v >> s) & 0xff));
  };
  be(static_cast<uint32_t>(data.size()));
  const std::string body = type + data;
  out += body;
  be(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  return out;
}
std::string be32(uint32_t v) {
  std::string s;
  for (int k = 24; k >= 0; k -= 8) s.push_back(char((v >> k) & 0xff));
  return s;
}
// A PNG of the image with a pHYs chunk (pixels per metre) after its header.
std::string png_with_phys(const cv::Mat& bgr, uint32_t ppm) {
  std::vector<uchar> buf;
  cv::imencode(".png", bgr, buf);
  std::string png(buf.begin(), buf.end());
  return png.substr(0, 33) + chunk("pHYs", be32(ppm) + be32(ppm) + std::string(1, '\1')) + png.substr(33);
}
}  // namespace

TEST(FitDpi, MegapixelCap) {
  EXPECT_EQ(_fit_dpi(595.28, 841.89, 220), 220);
  EXPECT_EQ(_fit_dpi(612, 1008, 400), 366);
  EXPECT_EQ(_fit_dpi(1190.55, 1683.78, 220), 203);
  EXPECT_EQ(_fit_dpi(595.28 * 4, 841.89 * 4, 220), 101);
  // The worker's rule: no floor that would take a poster beyond the cap.
  EXPECT_EQ(_fit_dpi(14400, 14400, 220), 20);
  EXPECT_EQ(_fit_dpi(595.28, 841.89, 400), 400);
}

TEST(NativeDpi, WidestStoredImageWins) {
  EXPECT_EQ(_native_dpi_from_widths({2480}, 595.28), 300);
  EXPECT_EQ(_native_dpi_from_widths({100, 4960, 0}, 595.28), 600);
  EXPECT_EQ(_native_dpi_from_widths({}, 595.28), 0);
  EXPECT_EQ(_native_dpi_from_widths({2480}, 0), 0);
}

TEST(RasterDpi, DistrustedAndClamped) {
  EXPECT_EQ(raster_dpi(300, 2480, 3508), 300);
  EXPECT_EQ(raster_dpi(96, 2480, 3508), 96);
  EXPECT_EQ(raster_dpi(1200, 2480, 3508), 600);
  EXPECT_EQ(raster_dpi(72, 1700, 2400), 206);
  EXPECT_EQ(raster_dpi(0, 400, 560), 72);
  // Without a believable resolution a picture shaped like a landscape sheet
  // is a landscape A4 sheet: its width is A4's height. A strip is A4 wide.
  EXPECT_EQ(raster_dpi(0, 3508, 2481), 300);
  EXPECT_EQ(raster_dpi(72, 1754, 1240), 150);
  EXPECT_EQ(raster_dpi(0, 4032, 3024), 345);
  EXPECT_EQ(raster_dpi(300, 3508, 2481), 300);
  EXPECT_EQ(raster_dpi(0, 1654, 500), 200);
}

TEST(RenderPage, RasterResolutionFromHeader) {
  TempDir tmp;
  const cv::Mat img(40, 1700, CV_8UC3, cv::Scalar(255, 255, 255));
  write_text(tmp.path / "a.png", png_with_phys(img, 11811));
  auto r = _render_page(tmp.path / "a.png", 5, true);
  EXPECT_EQ(r.dpi, 299);
  EXPECT_FALSE(r.size_pt);
  EXPECT_EQ(r.image.size(), img.size());
  cv::imwrite((tmp.path / "b.png").string(), img);
  EXPECT_EQ(_render_page(tmp.path / "b.png", 0).dpi, 206);
  EXPECT_EQ(_page_count(tmp.path / "missing.png"), 1);
}

// A picture's size is taken from its header before anything is decoded: one
// beyond the budget that claims pixels it does not hold is refused as broken,
// one of a format that cannot be read reduced as too large; neither is
// decoded whole.
TEST(RenderPage, HeaderCeilingBeforeDecoding) {
  TempDir tmp;
  // A PNG whose header claims 15000 x 15000 pixels and holds almost nothing.
  std::string ihdr = be32(15000) + be32(15000) + std::string("\x08\x02\x00\x00\x00", 5);
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IEND", "");
  write_text(tmp.path / "huge.png", png);
  // A BMP header of 15000 x 15000 pixels.
  std::string bmp = "BM" + std::string(12, '\0') + std::string("\x28\0\0\0", 4) + std::string("\x98\x3a\0\0", 4) +
                    std::string("\x98\x3a\0\0", 4) + std::string(28, '\0');
  write_text(tmp.path / "huge.bmp", bmp);
  const struct {
    const char* file;
    const char* what;
  } cases[] = {
      {"huge.png", "Изображение «huge.png» повреждено или его вид не поддерживается"},
      {"huge.bmp", "Изображение «huge.bmp» слишком велико для распознавания: 15000 × 15000 точек"},
  };
  for (const auto& c : cases) {
    try {
      _render_page(tmp.path / c.file, 0);
      ADD_FAILURE() << "no error: " << c.file;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.what);
    }
  }
}

TEST(RenderPage, PdfPagesAndRange) {
  TempDir tmp;
  write_text(tmp.path / "Doc.PDF", make_text_pdf({{"one"}, {"two"}}));
  EXPECT_EQ(_page_count(tmp.path / "Doc.PDF"), 2);
  auto r = _render_page(tmp.path / "Doc.PDF", 1);
  EXPECT_EQ(r.dpi, 220);
  ASSERT_TRUE(r.size_pt);
  EXPECT_DOUBLE_EQ(r.size_pt->first, 595);
  EXPECT_NEAR(r.image.cols, 595 * 220 / 72.0, 1.0);
  EXPECT_EQ(r.image.at<cv::Vec3b>(5, 5), cv::Vec3b(255, 255, 255));
  // A page without images renders for output at the fallback resolution.
  EXPECT_EQ(_render_page(tmp.path / "Doc.PDF", 0, true).dpi, 300);
  for (long bad : {-1L, 2L}) {
    try {
      _render_page(tmp.path / "Doc.PDF", bad);
      FAIL() << "no error for page " << bad;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "страница вне документа");
    }
  }
}

TEST(Rotate, QuarterTurnsMovePixelsExactly) {
  cv::Mat img(1400, 1000, CV_8UC3, cv::Scalar(0, 0, 0));
  img.at<cv::Vec3b>(0, 0) = cv::Vec3b(255, 0, 0);
  const cv::Mat r90 = _rotate(img, 90);
  EXPECT_EQ(r90.size(), cv::Size(1400, 1000));
  EXPECT_EQ(r90.at<cv::Vec3b>(0, 1399), cv::Vec3b(255, 0, 0));
  EXPECT_EQ(_rotate(img, 270).at<cv::Vec3b>(999, 0), cv::Vec3b(255, 0, 0));
  EXPECT_EQ(_rotate(img, 180).at<cv::Vec3b>(1399, 999), cv::Vec3b(255, 0, 0));
  for (long r : {0L, 360L, -90L, 45L}) EXPECT_EQ(_rotate(img, r).data, img.data);
}

TEST(Orientation, ReportParsingAndAcceptance) {
  const auto rep = parse_osd("Page number: 0\nOrientation in degrees: 270\nRotate: 90\nOrientation confidence: 2.00\n");
  EXPECT_EQ(rep.rotate, 90);
  EXPECT_EQ(osd_turn(rep, 2.0), 90);
  EXPECT_EQ(osd_turn({90, 1.99}, 2.0), 0);
  EXPECT_EQ(osd_turn({0, 50}, 2.0), 0);
  EXPECT_EQ(osd_turn({45, 50}, 2.0), 0);
  EXPECT_EQ(_osd_rot(cv::Mat(4, 4, CV_8UC3, cv::Scalar(255, 255, 255))), 0);
}

TEST(Tesseract, FailedRunsAreFailuresOrTurnZero) {
  const std::string saved = tesseract_cmd();
  set_tesseract_cmd("/bin/false");
  const cv::Mat page(100, 100, CV_8UC3, cv::Scalar(255, 255, 255));
  EXPECT_THROW(_lines(page, 200, "rus"), std::runtime_error);
  EXPECT_EQ(_osd_rot(page), 0);
  set_tesseract_cmd("/nonexistent/tesseract");
  EXPECT_THROW(_lines(page, 200, "rus"), std::runtime_error);
  set_tesseract_cmd(saved);
}

// Every Tesseract child gets one OpenMP thread, whatever the caller's
// environment holds (a busy machine made multi-threaded runs time out).
TEST(Tesseract, ChildRunsWithOneOpenMpThread) {
  TempDir dir;
  const fs::path seen = dir.path / "omp.txt";
  const fs::path prog = dir.path / "fake-tesseract";
  std::ofstream(prog) << "#!/bin/sh\necho \"$OMP_THREAD_LIMIT $OMP_NUM_THREADS\" > '" << seen.string()
                      << "'\necho ok\n";
  fs::permissions(prog, fs::perms::owner_all);
  const std::string saved = tesseract_cmd();
  std::vector<std::pair<const char*, std::optional<std::string>>> old;
  for (const char* k : {"OMP_THREAD_LIMIT", "OMP_NUM_THREADS"}) {
    const char* v = std::getenv(k);
    old.emplace_back(k, v ? std::optional<std::string>(v) : std::nullopt);
    setenv(k, "7", 1);
  }
  set_tesseract_cmd(prog.string());
  const cv::Mat page(20, 20, CV_8UC3, cv::Scalar(255, 255, 255));
  EXPECT_EQ(run_tesseract(page, {"-l", "rus"}), "ok\n");
  set_tesseract_cmd(saved);
  for (const auto& [k, v] : old) {
    if (v) setenv(k, v->c_str(), 1);
    else unsetenv(k);
  }
  std::ifstream in(seen);
  std::string got;
  std::getline(in, got);
  EXPECT_EQ(got, "1 1");
}
