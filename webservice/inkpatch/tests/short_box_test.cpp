// A line whose recognition box was cut short of its letters (Tesseract's
// tight box of a word on a soft photo): its size is its letters', in the
// markup and in a retyped word.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "real_scan.hpp"

using namespace orvanta::inkpatch;

namespace {

// A line of the drawn page as recognition gives it: its words' spans and the
// box around their ink.
LineFragment fragment_of(const std::vector<real_scan::Word>& words) {
  LineFragment f;
  cv::Rect r;
  for (const auto& w : words) {
    r = r.empty() ? w.straight : (r | w.straight);
    f.words.emplace_back(w.straight.x, w.straight.br().x);
    f.text += (f.text.empty() ? "" : " ") + w.text;
  }
  f.bbox = {double(r.x), double(r.y), double(r.br().x), double(r.br().y)};
  return f;
}

// The edit the editor sends for the line `f` retyped as `text`.
Json edit_of(const LineFragment& f, const std::string& text, int W, int H) {
  Json wds = Json::array();
  for (const auto& [a, b] : f.words) wds.push_back(Json::array({a / W, b / W}));
  return Json{{"x", f.bbox[0] / W},
              {"y", f.bbox[1] / H},
              {"w", (f.bbox[2] - f.bbox[0]) / W},
              {"h", (f.bbox[3] - f.bbox[1]) / H},
              {"orig", f.text},
              {"wds", wds},
              {"text", text}};
}

}  // namespace

TEST(ShortBox, SizeComesFromTheLettersNotTheBox) {
  real_scan::Options opt;
  const real_scan::Page page = real_scan::make(real_scan::kContractLines, opt);
  const int W = page.rgb.cols, H = page.rgb.rows, dpi = 300;
  const double pt_true = opt.px * 72.0 / dpi;
  struct Case {
    const char* name;
    double top, foot;  // shares of the box's height cut off
  };
  // A quarter of the feet, as recognition cut "дальнейшем" on a photo; an
  // eighth, which leaves the box's size within what the two measures of a
  // line may disagree by on small type, so that only the ink running on
  // past the box tells.
  for (const Case c : {Case{"a quarter of the feet", 0, 0.25}, Case{"an eighth of the feet", 0, 0.13},
                       Case{"an eighth of the top", 0.13, 0}}) {
    SCOPED_TRACE(c.name);
    std::vector<LineFragment> lines;
    for (const auto& words : page.lines) lines.push_back(fragment_of(words));
    LineFragment& cut = lines[1];
    const double h = cut.bbox[3] - cut.bbox[1];
    cut.bbox[1] += c.top * h, cut.bbox[3] -= c.foot * h;

    const auto styles = _line_styles(lines, page.rgb, W, H, dpi).second;
    EXPECT_NEAR(styles[1].pt / pt_true, 1.0, 0.05) << styles[1].pt;

    // "поставки" retyped as "покупки" in that box.
    std::string text = cut.text;
    text.replace(text.find("поставки"), std::string("поставки").size(), "покупки");
    cv::Mat after = page.rgb.clone();
    ASSERT_EQ(_patch_page(after, {edit_of(cut, text, W, H)}), 1);
    const auto [before_word, after_word, fresh] = real_scan::retyped_bands(after, page.lines[1], opt.px, 226, 45);
    EXPECT_NEAR(fresh.height() / before_word.height(), 1.0, 0.05)
        << fresh.height() << " against " << before_word.height();
    EXPECT_NEAR(fresh.bottom, (before_word.bottom + after_word.bottom) / 2, 2.0);
  }
}

// The marks above a word's x-height (the breve of "й", the dots of "ё") that
// a box cut at the top leaves outside it are the old word's ink all the same:
// the word retyped, none of them may stay over the new one.
TEST(ShortBox, MarksAboveACutTopAreErasedWithTheWord) {
  struct Case {
    const char* old_word;
    const char* new_word;
  };
  const real_scan::Page page = real_scan::make(real_scan::kContractLines);
  const int W = page.rgb.cols, H = page.rgb.rows;
  const auto& words = page.lines[0];
  for (const Case c : {Case{"Настоящий", "наш"}, Case{"заключён", "подписан"}}) {
    SCOPED_TRACE(c.old_word);
    LineFragment f = fragment_of(words);
    // The top of the box cut off down to about the x-height: the capitals'
    // tops and the marks stand above it.
    f.bbox[1] += (f.bbox[3] - f.bbox[1]) / 4;
    const auto word = std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.text == c.old_word; });
    ASSERT_NE(word, words.end());
    const cv::Rect old_ink = word->straight;
    const int cut_top = static_cast<int>(f.bbox[1]);
    ASSERT_LT(old_ink.y + 4, cut_top) << "the old word's marks stand above the cut box";

    std::string text = f.text;
    text.replace(text.find(c.old_word), std::string(c.old_word).size(), c.new_word);
    cv::Mat after = page.rgb.clone();
    ASSERT_EQ(_patch_page(after, {edit_of(f, text, W, H)}), 1);
    real_scan::save_crop(std::string("cut_top_") + c.new_word, page.rgb, after,
                         cv::Rect(old_ink.x - 20, old_ink.y - 20, old_ink.width + 40, old_ink.height + 40));

    // Above the cut top, over the old word's columns, only paper is left:
    // the new word's lower-case letters stay below it.
    const cv::Rect above(old_ink.x, old_ink.y - 2, old_ink.width, cut_top - 2 - (old_ink.y - 2));
    int ink = 0;
    for (int y = above.y; y < above.br().y; ++y)
      for (int x = above.x; x < above.br().x; ++x) {
        const auto& p = after.at<cv::Vec3b>(y, x);
        ink += (226 - (p[0] + p[1] + p[2]) / 3.0) / (226 - 45) >= 0.5;
      }
    EXPECT_EQ(ink, 0) << "old ink left above the new word";
  }
}


// A box cut short holds only part of the old word's ink; the new word's
// weight is matched to the letters over their own rows, as its size is, or
// it comes out light beside its neighbours.
TEST(ShortBox, WeightComesFromTheLettersNotTheBox) {
  const real_scan::Page page = real_scan::make(real_scan::kContractLines);
  const int W = page.rgb.cols, H = page.rgb.rows;
  const auto& words = page.lines[1];
  // The ink of the new word: the place of "поставки" and a line's height
  // around it, on the page retyped in a box cut by `top` and `foot` of its
  // height.
  auto new_word_mass = [&](double top, double foot) {
    LineFragment f = fragment_of(words);
    const double h = f.bbox[3] - f.bbox[1];
    f.bbox[1] += top * h, f.bbox[3] -= foot * h;
    std::string text = f.text;
    text.replace(text.find("поставки"), std::string("поставки").size(), "покупки");
    Json e = edit_of(f, text, W, H);
    e["family"] = "serif";  // as the markup names it
    cv::Mat after = page.rgb.clone();
    if (_patch_page(after, {e}) != 1) return 0.0;
    const cv::Rect place(words[1].straight.x + 4, words[1].straight.y - 30,
                         words[2].straight.x - 10 - (words[1].straight.x + 4), words[1].straight.height + 60);
    cv::Mat g;
    cv::cvtColor(after(place), g, cv::COLOR_RGB2GRAY);
    return _ink_mass(g, 226, 45);
  };
  const double whole = new_word_mass(0, 0);
  ASSERT_GT(whole, 0);
  struct Case {
    const char* name;
    double top, foot;
  };
  for (const Case c : {Case{"the top cut off", 0.25, 0}, Case{"the feet cut off", 0, 0.25}}) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(new_word_mass(c.top, c.foot) / whole, 1.0, 0.05);
  }
}
