// Light print on dark ground (white text on a black bar, cream on dark blue)
// through the `inkpatch` program: the markup names the dark ground as paper
// and the light print as ink, and a repainted word comes out light on dark,
// readable, with the old word gone and the rest of the page untouched.
#include <gtest/gtest.h>

#include "real_scan.hpp"

using namespace fixtures;

namespace {

int channel(const std::string& hex, int k) { return std::stoi(hex.substr(1 + 2 * size_t(k), 2), nullptr, 16); }

cv::Mat read_rgb(const fs::path& p) {
  cv::Mat bgr = cv::imread(p.string()), rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  return rgb;
}

// Tesseract's reading of an image, made dark on light first when asked.
std::string ocr(const cv::Mat& rgb, bool negative, const fs::path& dir) {
  cv::Mat img = rgb.clone();
  if (negative) cv::bitwise_not(img, img);
  save_rgb(dir / "ocr.png", img);
  return run({"/usr/bin/tesseract", (dir / "ocr.png").string(), "stdout", "-l", "rus"}).out;
}

}  // namespace

TEST(LightInk, FoundOnDarkGroundAndRepaintedLight) {
  struct Case {
    const char* name;
    cv::Scalar paper, ink;
    bool light;
  };
  const std::vector<Case> cases = {
      {"white on black", {14, 14, 16}, {238, 238, 232}, true},
      {"cream on dark blue", {24, 42, 96}, {250, 238, 196}, true},
      {"dark on paper, as before", {236, 230, 214}, {35, 38, 62}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    real_scan::Options opt;
    opt.paper = c.paper;
    opt.ink = c.ink;
    opt.angle = 0.3;
    opt.height = 600;
    const real_scan::Page page =
        real_scan::make({"Договор поставки товаров номер сорок два", "Покупатель обязуется принять товар"}, opt);
    TempDir tmp;
    const Json markup = real_scan::markup(tmp.path, page.rgb);
    const fs::path src = tmp.path / "scan.png";  // where the markup saved the page
    ASSERT_EQ(markup["boxes"].size(), 2u) << markup.dump();
    const Json& box = markup["boxes"][0];
    ASSERT_EQ(box["text"], "Договор поставки товаров номер сорок два");
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(channel(box["bg"], k), c.paper[k], 12) << box["bg"];
      EXPECT_NEAR(channel(box["ink"], k), c.ink[k], 24) << box["ink"];
    }

    const Json edit{{"x", box["x"]},      {"y", box["y"]},     {"w", box["w"]},   {"h", box["h"]},
                    {"orig", box["text"]}, {"wds", box["wds"]}, {"maxw", box["mw"]},
                    {"text", "Договор покупки товаров номер сорок два"}};
    for (const auto& [name, edits] : {std::pair{"before", Json::array()}, std::pair{"after", Json::array({edit})}}) {
      const Json spec{{"pages", {{"0", {{"rot", markup["rot"]}, {"edits", edits}}}}}};
      write_text(tmp.path / (std::string(name) + ".json"), spec.dump());
      const RunResult r = inkpatch({"render", src.string(), (tmp.path / (std::string(name) + ".json")).string(), "0",
                                    (tmp.path / (std::string(name) + ".jpg")).string(), "4096"});
      ASSERT_EQ(r.out, "OK 1\n") << r.err;
    }
    const cv::Mat before = read_rgb(tmp.path / "before.jpg"), after = read_rgb(tmp.path / "after.jpg");
    const int W = after.cols, H = after.rows;
    const cv::Rect line(0, static_cast<int>(box["y"].get<double>() * H) - 20, W,
                        static_cast<int>(box["h"].get<double>() * H) + 40);

    // Read as dark print on light paper, the line now says "покупки".
    const std::string text = ocr(after(line), c.light, tmp.path);
    EXPECT_NE(text.find("покупки"), std::string::npos) << text;
    EXPECT_EQ(text.find("поставки"), std::string::npos) << text;

    // The new word is drawn in the print's colour on the ground's colour.
    const Json& wds = box["wds"];
    const cv::Rect word(static_cast<int>(wds[1][0].get<double>() * W), line.y + 20,
                        static_cast<int>((wds[2][0].get<double>() - wds[1][0].get<double>()) * W) - 20,
                        line.height - 40);
    cv::Mat grey;
    cv::cvtColor(after(word), grey, cv::COLOR_RGB2GRAY);
    double lo = 0, hi = 0;
    cv::minMaxLoc(grey, &lo, &hi);
    const double ink_l = (c.ink[0] + c.ink[1] + c.ink[2]) / 3, paper_l = (c.paper[0] + c.paper[1] + c.paper[2]) / 3;
    EXPECT_NEAR(c.light ? hi : lo, ink_l, 40);
    EXPECT_NEAR(cv::mean(grey)[0], paper_l, std::abs(ink_l - paper_l) * 0.35);

    // The rest of the page is untouched: the page was not left turned negative.
    cv::Mat diff;
    cv::absdiff(before, after, diff);
    cv::Mat changed;
    cv::cvtColor(diff, changed, cv::COLOR_RGB2GRAY);
    changed(line).setTo(0);
    EXPECT_EQ(cv::countNonZero(changed), 0);
    real_scan::save_crop(std::string("light ink ") + c.name, before, after, line);
  }
}
