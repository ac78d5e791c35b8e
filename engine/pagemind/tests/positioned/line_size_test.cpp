// The final size of a positioned line: width fit, then the wrap guard.
#include "positioned/line_size.hpp"

#include <gtest/gtest.h>

#include "metrics/text_metrics.hpp"
#include "page_fixtures.hpp"

namespace orvanta::pagemind {
namespace {

using namespace sizetest;

// With ORVANTA_NOFONT every character is 0.52 x the pixel size wide: at 300
// dpi a 12 pt character is 26 px, a 10 pt one 21.67 px.
class LineSizeEstimate : public ::testing::Test {
 protected:
  ScopedEnv nofont_{"ORVANTA_NOFONT", "1"};
};

TEST_F(LineSizeEstimate, WidthFitAndWrapGuard) {
  struct Case {
    const char* what;
    std::string text;
    double base_pt, avail_pt;
    int box_w, frame_w;
    double want;
  };
  const std::string ten = "абвгдежзий";  // 260 px at 12 pt
  const std::vector<Case> cases = {
      {"fits its box, one line", ten, 12, 30, 262, 1000, 12.0},
      {"too wide: one proportional step", ten, 12, 30, 208, 1000, 9.6},
      {"no box width: no fit, guard at base", ten, 12, 24, 0, 100, 8.0},
      {"no frame width: one line, no guard", ten, 12, 6, 262, 0, 12.0},
      {"10 pt, 3 lines, 24 pt free", ten, 10, 24, 300, 100, 8.0},
      {"12 pt, 2 lines, 30 pt free", ten, 12, 30, 300, 200, 12.0},
      {"4 lines, 20 pt free: below the minimum", ten, 12, 20, 300, 70, 5.0},
      {"empty text", "", 11, 6, 50, 10, 11.0},
      // 38 lines sharing 6 pt would be 0.16 pt: a size is never below 1 pt.
      {"never below one point", ten, 12, 6, 300, 7, 1.0},
  };
  for (const auto& c : cases) {
    Paragraph el;
    el.text = c.text;
    EXPECT_DOUBLE_EQ(_positioned_line_pt(el, c.base_pt, c.avail_pt, c.box_w, c.frame_w, 300),
                     c.want)
        << c.what;
  }
}

TEST(LineSize, HeadingIsMeasuredBold) {
  ScopedEnv fonts("ORVANTA_NOFONT", std::nullopt);
  if (!_load_fit_font(true, false, 50) || !_load_fit_font(false, false, 50))
    GTEST_SKIP() << "no serif font installed";
  Paragraph plain;
  plain.text = "Заголовок раздела";
  Paragraph heading = plain;
  heading.is_heading = true;
  Paragraph bold = plain;
  bold.bold = true;
  const int box = static_cast<int>(*_measure_text_px(plain.text, 50, false, false)) - 20;
  const double h = _positioned_line_pt(heading, 12, 30, box, 2000, 300);
  EXPECT_DOUBLE_EQ(h, _positioned_line_pt(bold, 12, 30, box, 2000, 300));
  EXPECT_LT(h, _positioned_line_pt(plain, 12, 30, box, 2000, 300));
}

}  // namespace
}  // namespace orvanta::pagemind
