// Numbers under a decimal-comma locale. The page editor loads this library
// into a Qt program, and Qt sets the process locale from the environment: in
// a Russian one the C library reads "2.45" as 2 and writes 2.45 as "2,45".
// The tool must read and write numbers the same way under any locale.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>

#include "engine/engine.hpp"
#include "fixtures.hpp"

using namespace fixtures;

namespace {

// A Russian locale built for this test with localedef (from the locale
// sources of the `locales` package) and made the process locale.
class RussianLocale {
 public:
  RussianLocale() {
    const RunResult r = run({"/usr/bin/localedef", "-i", "ru_RU", "-f", "UTF-8", (dir_.path / "ru_RU.UTF-8").string()});
    setenv("LOCPATH", dir_.path.c_str(), 1);
    const char* old = std::setlocale(LC_ALL, nullptr);
    old_ = old ? old : "C";
    ok_ = std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
    if (!ok_) why_ = "localedef: " + std::to_string(r.status) + " " + r.err;
  }
  ~RussianLocale() {
    std::setlocale(LC_ALL, old_.c_str());
    unsetenv("LOCPATH");
  }
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

 private:
  TempDir dir_;
  std::string old_, why_;
  bool ok_ = false;
};

// Stands in for Tesseract: an orientation report and a word table whose
// confidences have fractions.
const char* kFakeTesseract = R"(#!/bin/sh
for a in "$@"; do
  if [ "$a" = osd ]; then
    printf 'Page number: 0\nOrientation in degrees: 270\nRotate: 90\nOrientation confidence: 2.91\nScript: Cyrillic\nScript confidence: 1.50\n'
    exit 0
  fi
done
printf 'level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n'
printf '5\t1\t1\t1\t1\t1\t100\t100\t300\t40\t96.47\tДоговор\n'
printf '5\t1\t1\t1\t1\t2\t420\t100\t300\t40\t91.3\tпоставки\n'
)";

}  // namespace

TEST(CommaLocale, NumbersAreReadAndWrittenInTheCForm) {
  RussianLocale ru;
  ASSERT_TRUE(ru.ok()) << ru.why();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", 2.45);
  ASSERT_STREQ(buf, "2,45");  // the C library now writes a comma

  struct Case {
    const char* what;
    double got, want;
  };
  const auto words = lines_from_rows(parse_tsv(
      "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n"
      "5\t1\t1\t1\t1\t1\t1\t1\t9\t9\t96.47\tслово\n"));
  const std::vector<Case> cases = {
      {"real", parse_real(" 2.45 ").value_or(-1), 2.45},
      {"Tesseract word confidence", words.empty() ? -1.0 : words[0].conf, 96.47},
      {"orientation confidence", parse_osd("Rotate: 90\nOrientation confidence: 2.91\n").confidence, 2.91},
      {"payload number given as text", as_number(Json("0.25")).value_or(-1), 0.25},
      {"area of the command line", parse_area("0.1,0.2,0.5,0.25").value_or(std::array<double, 4>{})[3], 0.25},
      {"rounding to one decimal", round_to(8.25, 1), 8.2},
      {"rounding to five decimals", round_to(300.0 / 2100.0, 5), 0.14286},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.got, c.want) << c.what;

  // An edit whose geometry the editor sent as texts is applied.
  cv::Mat img(200, 400, CV_8UC3, cv::Scalar(240, 240, 240));
  const Json edit{{"x", "0.1"}, {"y", "0.2"}, {"w", "0.5"}, {"h", "0.25"}, {"text", ""}};
  EXPECT_EQ(_patch_page(img, {edit}), 1);

  // The command line's markup, run in this process: the confidences and the
  // orientation reach the file whole, and the file holds numbers a reader in
  // any locale takes as such.
  TempDir tmp;
  write_text(tmp.path / "tesseract", kFakeTesseract);
  fs::permissions(tmp.path / "tesseract", fs::perms::owner_all);
  const std::string saved = tesseract_cmd();
  set_tesseract_cmd((tmp.path / "tesseract").string());
  save_rgb(tmp.path / "page.png", cv::Mat(600, 1000, CV_8UC3, cv::Scalar(250, 250, 250)));
  testing::internal::CaptureStdout();
  const int status = orvanta::inkpatch::main(
      {"inkpatch", "boxes", (tmp.path / "page.png").string(), (tmp.path / "m").string(), "0", "1000", "rus"});
  const std::string said = testing::internal::GetCapturedStdout();
  set_tesseract_cmd(saved);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(said, "OK 1\n");
  const Json j = Json::parse(read_text(tmp.path / "m" / "p0.json"));
  EXPECT_EQ(j["rot"], 90);  // 2.91 passes the least confidence of 2.0
  ASSERT_EQ(j["boxes"].size(), 1u);
  EXPECT_DOUBLE_EQ(j["boxes"][0]["conf"].get<double>(), 93.9);  // the median of 96.47 and 91.3, to one decimal
  // The turned page, 600 x 1000, was read enlarged by 1.5.
  EXPECT_DOUBLE_EQ(j["boxes"][0]["h"].get<double>(), round_to(40.0 / 1500.0, 5));
}
