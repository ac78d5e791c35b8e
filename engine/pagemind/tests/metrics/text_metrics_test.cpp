// Text measurement and font fitting: the serif face found on this system, the
// character estimate without it, the fitting step and wrapped line counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "metrics/text_metrics.hpp"

namespace orvanta::pagemind {
namespace {

// Sets or clears ORVANTA_NOFONT for one test and restores it after.
class NoFont {
 public:
  explicit NoFont(bool on) {
    if (const char* v = std::getenv("ORVANTA_NOFONT")) old_ = v;
    if (on)
      ::setenv("ORVANTA_NOFONT", "1", 1);
    else
      ::unsetenv("ORVANTA_NOFONT");
  }
  ~NoFont() {
    if (old_)
      ::setenv("ORVANTA_NOFONT", old_->c_str(), 1);
    else
      ::unsetenv("ORVANTA_NOFONT");
  }

 private:
  std::optional<std::string> old_;
};

TEST(TextMetrics, EstimateWithoutFont) {
  NoFont off(true);
  EXPECT_EQ(_load_fit_font(false, false, 20), nullptr);
  EXPECT_DOUBLE_EQ(*_measure_text_px("abcd", 25, false, false), 52.0);
  // Characters are code points, not bytes.
  EXPECT_DOUBLE_EQ(*_measure_text_px("абвг", 25, false, false), 52.0);
  EXPECT_FALSE(_measure_text_px("abcd", 0.9, false, false));
  EXPECT_FALSE(_measure_text_px("", 12, false, false));
  EXPECT_TRUE(_measure_text_px("abcd", 1.0, false, false));
  // The estimate uses the size as given, not cut to whole pixels.
  EXPECT_DOUBLE_EQ(*_measure_text_px("ab", 20.7, true, true), 0.52 * 20.7 * 2);

  // Wrapped lines: ten characters at 12 pt and 300 dpi are 260 px wide.
  EXPECT_EQ(_estimate_wrapped_lines("abcdefghij", 12, 100, 300, false, false), 3);
  EXPECT_EQ(_estimate_wrapped_lines("", 12, 100, 300, false, false), 1);
  EXPECT_EQ(_estimate_wrapped_lines("abcdefghij", 12, 0, 300, false, false), 1);
  EXPECT_EQ(_estimate_wrapped_lines("\n", 12, 100, 300, false, false), 2);
  EXPECT_EQ(_estimate_wrapped_lines("abcdefghij\n\nab", 12, 100, 300, false, false), 5);
  // A pixel size below 1 makes the whole count 1.
  EXPECT_EQ(_estimate_wrapped_lines("abc\nabcdefghij", 0.1, 100, 72, false, false), 1);
}

TEST(TextMetrics, FitFontSizeCases) {
  NoFont off(true);
  // 25 characters at a pixel size p measure 13 p.
  const std::string t(25, 'x');
  struct Case {
    double base;
    int target;
    double want;
  } cases[] = {
      {20, 208, 16.0},                 // 1.25 times the target: one proportional step
      {12, 78, 7.2},                   // twice the target: lifted to 0.6 x base
      {5, 30, 6.0},                    // never below MIN_FONT_PT
      {12, 153, 12.0},                 // 156 px within 2 % of 153
      {12, 152, 12.0 * 152 / 156.0},   // just outside
      {12, 0, 12.0},                   // no target
  };
  for (const auto& c : cases)
    EXPECT_NEAR(_fit_font_pt(t, c.base, c.target, 72, false, false), c.want, 1e-9)
        << c.base << " / " << c.target;
  // Any empty line keeps the base size, however wide the others are.
  EXPECT_EQ(_fit_font_pt(t + "\n", 12, 10, 72, false, false), 12.0);
  EXPECT_EQ(_fit_font_pt("", 12, 10, 72, false, false), 12.0);
  // The widest line decides.
  EXPECT_NEAR(_fit_font_pt("x\n" + t, 20, 208, 72, false, false), 16.0, 1e-9);
}

TEST(TextMetrics, SerifFaceIsFoundAndCached) {
  NoFont on(false);
  const auto cands = detail::font_candidates(false, false);
  ASSERT_FALSE(cands.empty());
  for (const auto& c : cands) EXPECT_EQ(c.find("C:\\"), std::string::npos) << c;
  // Every Liberation candidate comes before every DejaVu candidate.
  size_t last_lib = 0, first_dejavu = cands.size();
  for (size_t i = 0; i < cands.size(); ++i) {
    if (cands[i].find("LiberationSerif") != std::string::npos) last_lib = i;
    if (cands[i].find("DejaVuSerif") != std::string::npos) first_dejavu = std::min(first_dejavu, i);
  }
  EXPECT_LT(last_lib, first_dejavu);

  const FitFont* regular = _load_fit_font(false, false, 100);
  ASSERT_NE(regular, nullptr) << "no serif face on this system";
  EXPECT_NE(detail::font_path(*regular).find("LiberationSerif-Regular.ttf"), std::string::npos);
  const FitFont* bold = _load_fit_font(true, false, 100);
  ASSERT_NE(bold, nullptr);
  EXPECT_NE(detail::font_path(*bold).find("LiberationSerif-Bold.ttf"), std::string::npos);

  // Times metrics: H 0.722, e 0.444, l 0.278, l 0.278, o 0.5 em.
  EXPECT_NEAR(*_measure_text_px("Hello", 100, false, false), 222.2, 0.5);
  EXPECT_GT(*_measure_text_px("Hello", 100, true, false), *_measure_text_px("Hello", 100, false, false));
  // Cyrillic is measured by the face, not estimated.
  const double cyr = *_measure_text_px("Привет", 100, false, false);
  EXPECT_GT(cyr, 250);
  EXPECT_LT(cyr, 0.52 * 100 * 6);

  // 20.7 px measures with the 20-pixel face; asking again searches nothing.
  const double w20 = *_measure_text_px("Hello", 20, false, false);
  const long searches = detail::font_searches();
  EXPECT_DOUBLE_EQ(*_measure_text_px("Hello", 20.7, false, false), w20);
  EXPECT_EQ(_load_fit_font(false, false, 100), regular);
  EXPECT_EQ(detail::font_searches(), searches);

  // With the face a fitted size scales by the measured width.
  const double fitted = _fit_font_pt("Hello", 100, 160, 72, false, false);
  EXPECT_NEAR(fitted, 100 * 160 / 222.2, 0.3);
  EXPECT_EQ(_estimate_wrapped_lines("Hello", 100, 100, 72, false, false), 3);
}

}  // namespace
}  // namespace orvanta::pagemind
