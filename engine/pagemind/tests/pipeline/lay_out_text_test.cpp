// The text step of a page read by Tesseract: which of the page's lines become
// paragraphs.
#include <gtest/gtest.h>

#include "../support/tesseract_page.hpp"
#include "pipeline/page_state.hpp"

namespace orvanta::pagemind {
namespace {

// A thin line down a damaged photo's grey stripes reads as a column of "|"
// lines; they are no text and must not become paragraphs (sixty 6-pt
// paragraphs also made the page's real lines look like headings).
TEST(LayOutText, LinesOfBarsAloneAreNoParagraphs) {
  pipeline::PageState s;
  testing::blank_tesseract_page(s, 40);
  s.mask(cv::Rect(300, 300, 1900, 50)).setTo(255);
  s.mask(cv::Rect(900, 1740, 700, 45)).setTo(255);
  std::vector<TessLine> lines{{{300, 300, 2200, 350}, "Посещать занятия в спортивной форме", 92, 50, 0, 50},
                              {{900, 1740, 1600, 1785}, "время тренировок.", 90, 45, 1, 50}};
  for (int i = 0; i < 10; ++i) {
    const int y = 1800 + 29 * i;
    s.mask(cv::Rect(1070 - i, y, 3, 16)).setTo(255);
    lines.push_back({{1070 - i, y, 1073 - i, y + 16}, i % 3 ? "|" : "| |", 80, 16, i + 2, 0});
  }
  s.tess_lines = lines;
  pipeline::lay_out_text(s);
  int paras = 0;
  for (const Element& e : s.elements)
    if (auto p = element_as<Paragraph>(e)) {
      ++paras;
      EXPECT_EQ(p->text.find('|'), std::string::npos) << p->text;
    }
  EXPECT_EQ(paras, 2);
}

}  // namespace
}  // namespace orvanta::pagemind
