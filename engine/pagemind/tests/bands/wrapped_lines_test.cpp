// The height a stretch's paragraphs take written over the page's, from
// lines the written text wraps.
#include <gtest/gtest.h>

#include <string>

#include "bands/bands.hpp"
#include "support.hpp"

namespace orvanta::pagemind {
namespace {

using namespace testing;

std::string times(const std::string& s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += (k ? " " : "") + s;
  return out;
}

// Lines 46 px tall every 66 px across a 2008-px text width at 300 dpi; the
// paragraph under test is the page's fourth line, its box one line high
// unless a case gives it more.
TEST(WrappedLines, EachLineTheWrittenTextTakesOverThePagesCostsALine) {
  struct Case {
    const char* name;
    std::string text;
    int page_lines;  // the lines of the page the paragraph stands over
    int tab_px;      // where a tab's second piece stands (0: the right edge)
    int indent_px;
    bool over;  // whether it takes more lines written than on the page
  };
  const std::string sentence = "Продавец обязуется передать автомобиль покупателю.";
  const Case cases[] = {
      {"a line that fits", sentence, 1, 0, 0, false},
      {"a long line wraps", times(sentence, 4), 1, 0, 0, true},
      {"as many lines as the page shows", times(sentence, 4), 4, 0, 0, false},
      {"an indent leaves it less room", times(sentence, 2), 1, 0, 1200, true},
      {"a tab's stop far right moves its piece on", "Тел.\t" + times("+7 (967) 234 09 79", 3), 1, 1800, 0, true},
      {"two short pieces of a row", "Продавец\tПокупатель", 1, 1000, 0, false},
  };
  for (const auto& c : cases) {
    std::vector<Element> els;
    for (int k = 0; k < 8; ++k)
      if (k < 3 || k >= 3 + c.page_lines) els.push_back(para_at(236, 300 + 66 * k, 2244, 346 + 66 * k, sentence));
    for (int k = 0; k < c.page_lines; ++k)
      els.push_back(para_at(236, 300 + 66 * (3 + k), 2244, 346 + 66 * (3 + k), sentence));
    auto page = page_of(2480, 3508, els, 300);
    const PageSheet s = _page_sheet(page);
    ASSERT_GT(s.text_scale, 0);
    auto p = para_at(236, 300 + 66 * 3, 2244, 346 + 66 * (2 + c.page_lines), c.text);
    p->tab_px = c.tab_px;
    p->indent_px = c.indent_px;
    const double over = _wrapped_lines_over_pt({p}, els, s, 300, s.text_width_in(), 12);
    if (!c.over) {
      EXPECT_EQ(over, 0.0) << c.name;
      continue;
    }
    // Whole lines, each as high as the page's pitch or a line of the type.
    const double line = std::max(s.line_pitch_pt(), PageSheet::LINE_HEIGHT_EM * 12);
    EXPECT_GE(over, line - 1e-9) << c.name;
    EXPECT_NEAR(over / line, std::round(over / line), 1e-9) << c.name;
  }
}

// Where the sheet does not measure the page's text nothing is owed.
TEST(WrappedLines, NothingWithoutTheTextsScale) {
  auto p = para_at(236, 300, 2244, 346, times("слово", 400));
  EXPECT_EQ(_wrapped_lines_over_pt({p}, {p}, PageSheet{}, 300, 6.7, 12), 0.0);
}

}  // namespace
}  // namespace orvanta::pagemind
