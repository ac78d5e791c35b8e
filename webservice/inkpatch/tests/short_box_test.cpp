// A line whose recognition box was cut short of its letters (Tesseract's
// tight box of a word on a soft photo): its size is its letters', in the
// markup and in a retyped word.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "real_scan.hpp"

using namespace orvanta::inkpatch;

TEST(ShortBox, SizeComesFromTheLettersNotTheBox) {
  real_scan::Options opt;
  const real_scan::Page page = real_scan::make(real_scan::kContractLines, opt);
  const int W = page.rgb.cols, H = page.rgb.rows, dpi = 300;
  // The middle line's box with the feet of its letters cut off, as
  // recognition cut "дальнейшем" on a photo.
  std::vector<LineFragment> lines;
  for (const auto& words : page.lines) {
    LineFragment f;
    cv::Rect r;
    for (const auto& w : words) {
      r = r.empty() ? w.straight : (r | w.straight);
      f.words.emplace_back(w.straight.x, w.straight.br().x);
      f.text += (f.text.empty() ? "" : " ") + w.text;
    }
    f.bbox = {double(r.x), double(r.y), double(r.br().x), double(r.br().y)};
    lines.push_back(f);
  }
  LineFragment& cut = lines[1];
  cut.bbox[3] -= (cut.bbox[3] - cut.bbox[1]) / 4;

  const double pt_true = opt.px * 72.0 / dpi;
  const auto styles = _line_styles(lines, page.rgb, W, H, dpi).second;
  EXPECT_NEAR(styles[1].pt / pt_true, 1.0, 0.05) << styles[1].pt;

  // "поставки" retyped as "покупки" in that box.
  std::string text = cut.text;
  text.replace(text.find("поставки"), std::string("поставки").size(), "покупки");
  Json wds = Json::array();
  for (const auto& [a, b] : cut.words) wds.push_back(Json::array({a / W, b / W}));
  const Json edit{{"x", cut.bbox[0] / W},
                  {"y", cut.bbox[1] / H},
                  {"w", (cut.bbox[2] - cut.bbox[0]) / W},
                  {"h", (cut.bbox[3] - cut.bbox[1]) / H},
                  {"orig", cut.text},
                  {"wds", wds},
                  {"text", text}};
  cv::Mat after = page.rgb.clone();
  ASSERT_EQ(_patch_page(after, {edit}), 1);
  const auto [before_word, after_word, fresh] = real_scan::retyped_bands(after, page.lines[1], opt.px, 226, 45);
  EXPECT_NEAR(fresh.height() / before_word.height(), 1.0, 0.05) << fresh.height() << " against " << before_word.height();
  EXPECT_NEAR(fresh.bottom, (before_word.bottom + after_word.bottom) / 2, 2.0);
}
