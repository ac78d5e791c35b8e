// Transparent PNG pages through the `inkpatch` program: the alpha is dropped,
// every pixel keeps the colour the file stores, and pixels without any colour
// (fully transparent) become paper white, so a scan saved with a transparent
// background is no black page.
#include <gtest/gtest.h>
#include <zlib.h>

#include "real_scan.hpp"

using namespace fixtures;

namespace {

void put32(std::string& s, uint32_t v) {
  for (int k = 3; k >= 0; --k) s += static_cast<char>((v >> (8 * k)) & 0xff);
}

void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  put32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// An 8-bit palette PNG with a transparency table: OpenCV writes no palettes.
std::string palette_png(const cv::Mat& index, const std::vector<cv::Vec4b>& palette) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, uint32_t(index.cols));
  put32(ihdr, uint32_t(index.rows));
  ihdr += std::string("\x08\x03\x00\x00\x00", 5);
  chunk(png, "IHDR", ihdr);
  std::string plte, trns;
  for (const auto& c : palette) plte += {char(c[0]), char(c[1]), char(c[2])}, trns += char(c[3]);
  chunk(png, "PLTE", plte);
  chunk(png, "tRNS", trns);
  std::string raw;
  for (int y = 0; y < index.rows; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(index.ptr(y)), size_t(index.cols));
  }
  uLongf len = compressBound(uLong(raw.size()));
  std::string z(len, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
  z.resize(len);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

// The RGBA image written as PNG (OpenCV wants BGRA); 16 bits when asked.
void save_rgba(const fs::path& p, const cv::Mat& rgba, bool sixteen = false) {
  cv::Mat bgra;
  cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
  if (sixteen) bgra.convertTo(bgra, CV_16UC4, 257.0);
  ASSERT_TRUE(cv::imwrite(p.string(), bgra));
}

cv::Vec3b at(const cv::Mat& rgb, cv::Point p) { return rgb.at<cv::Vec3b>(p); }

}  // namespace

TEST(TransparentPng, AlphaDroppedStoredColourKept) {
  // A 400 x 300 page: transparent ground, an opaque dark-red block, a
  // half-transparent blue block and a nearly transparent green one; the
  // colours the file stores are what the page must show.
  const cv::Rect solid(40, 40, 120, 80), half(200, 40, 120, 80), faint(40, 170, 120, 80);
  const cv::Point ground(350, 250);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> write;
    cv::Vec3b solid, half, faint;
  };
  auto rgba_page = [&](cv::Vec4b background) {
    cv::Mat m(300, 400, CV_8UC4, cv::Scalar(background[0], background[1], background[2], background[3]));
    m(solid).setTo(cv::Scalar(120, 20, 30, 255));
    m(half).setTo(cv::Scalar(40, 90, 200, 100));
    m(faint).setTo(cv::Scalar(30, 160, 60, 12));
    return m;
  };
  const std::vector<Case> cases = {
      {"RGBA, transparent ground stored black", [&](const fs::path& p) { save_rgba(p, rgba_page({0, 0, 0, 0})); },
       {120, 20, 30}, {40, 90, 200}, {30, 160, 60}},
      {"RGBA, transparent ground stored grey", [&](const fs::path& p) { save_rgba(p, rgba_page({90, 90, 90, 0})); },
       {120, 20, 30}, {40, 90, 200}, {30, 160, 60}},
      {"RGBA, 16 bits", [&](const fs::path& p) { save_rgba(p, rgba_page({0, 0, 0, 0}), true); },
       {120, 20, 30}, {40, 90, 200}, {30, 160, 60}},
      {"grey and alpha",
       [&](const fs::path& p) {
         cv::Mat g(300, 400, CV_8UC2, cv::Scalar(0, 0));
         g(solid).setTo(cv::Scalar(60, 255));
         g(half).setTo(cv::Scalar(150, 100));
         g(faint).setTo(cv::Scalar(200, 12));
         // OpenCV writes grey and alpha only through four channels; split it by hand.
         std::vector<cv::Mat> ch;
         cv::split(g, ch);
         cv::Mat rgba;
         cv::merge(std::vector<cv::Mat>{ch[0], ch[0], ch[0], ch[1]}, rgba);
         save_rgba(p, rgba);
       },
       {60, 60, 60}, {150, 150, 150}, {200, 200, 200}},
      {"palette with transparency",
       [&](const fs::path& p) {
         cv::Mat idx(300, 400, CV_8UC1, cv::Scalar(0));
         idx(solid).setTo(1);
         idx(half).setTo(2);
         idx(faint).setTo(3);
         write_text(p, palette_png(idx, {{0, 0, 0, 0}, {120, 20, 30, 255}, {40, 90, 200, 100}, {30, 160, 60, 12}}));
       },
       {120, 20, 30}, {40, 90, 200}, {30, 160, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path src = tmp.path / "page.png";
    c.write(src);
    const RunResult r = inkpatch({"preview", src.string(), (tmp.path / "o").string(), "0", "4096"},
                                 {{"ORVANTA_OSD_MIN_CONF", "0"}});
    ASSERT_EQ(r.out, "OK 1 400 300\n") << r.err;
    cv::Mat bgr = cv::imread((tmp.path / "o" / "p0.jpg").string()), rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    auto near = [&](cv::Point p, cv::Vec3b want, int tol) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(at(rgb, p)[k], want[k], tol) << p << " channel " << k;
    };
    near(ground, {255, 255, 255}, 4);
    near((solid.tl() + solid.br()) / 2, c.solid, 8);
    near((half.tl() + half.br()) / 2, c.half, 8);
    // At 12 of 255 the colour survives only roughly.
    near((faint.tl() + faint.br()) / 2, c.faint, 24);
  }
}

TEST(TransparentPng, ScanWithTransparentGroundIsMarkedUp) {
  // Black print on a transparent ground, as a scan cleaned in an image editor
  // may be saved: the markup finds the lines and white paper around them.
  const real_scan::Page page =
      real_scan::make({"Договор поставки товаров номер сорок два"}, {.width = 1600, .height = 400, .blur = 0, .grain = 0});
  cv::Mat grey;
  cv::cvtColor(page.rgb, grey, cv::COLOR_RGB2GRAY);
  // The ground cut away (alpha 0), the print opaque, its edges in between.
  cv::Mat alpha;
  cv::Mat(255 - grey).convertTo(alpha, CV_8UC1, 2.0, -80.0);
  cv::Mat rgba;
  cv::merge(std::vector<cv::Mat>{cv::Mat::zeros(grey.size(), CV_8UC1), cv::Mat::zeros(grey.size(), CV_8UC1),
                                 cv::Mat::zeros(grey.size(), CV_8UC1), alpha},
            rgba);
  TempDir tmp;
  save_rgba(tmp.path / "scan.png", rgba);
  const RunResult r = inkpatch({"boxes", (tmp.path / "scan.png").string(), (tmp.path / "m").string(), "0", "1000", "rus"});
  ASSERT_EQ(r.out, "OK 1\n") << r.err;
  const Json box = Json::parse(read_text(tmp.path / "m" / "p0.json"))["boxes"][0];
  EXPECT_EQ(box["text"], "Договор поставки товаров номер сорок два");
  EXPECT_EQ(box["bg"], "#ffffff");
  EXPECT_EQ(box["ink"], "#000000");
}
