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

// Tesseract reads a justified line's first word ("Ильич,", set apart by a
// stretched space) as a line of a block of its own. It is one printed line
// and one paragraph; a piece a tab or a column gap away stays apart.
TEST(LayOutText, APrintedLineSplitByTesseractIsOneParagraph) {
  struct Case {
    const char* name;
    int gap;  // white between the first word and the rest of the row
    int paras_on_row;
  };
  const Case cases[] = {{"stretched word space", 23, 1}, {"tab", 120, 2}, {"narrow column gutter", 53, 2}};
  for (const auto& c : cases) {
    pipeline::PageState s;
    testing::blank_tesseract_page(s, 46);
    const int rest = 441 + c.gap;
    std::vector<TessLine> lines{
        {{297, 729, 2300, 775}, "основании устава, с одной стороны, и индивидуальный предприниматель Смирнов Иван", 95, 46, 0, 46},
        {{464, 795, 2300, 841}, "именуемый в дальнейшем «Исполнитель», с другой стороны, заключили настоящий", 96, 46, 1, 46},
        {{298, 797, 441, 837}, "Ильич,", 95, 40, 2, 46},
        {{296, 872, 882, 907}, "договор о нижеследующем.", 96, 35, 3, 46}};
    lines[1].bbox[0] = rest;
    for (const TessLine& l : lines)
      s.mask(cv::Rect(l.bbox[0], l.bbox[1], l.bbox[2] - l.bbox[0], l.bbox[3] - l.bbox[1])).setTo(255);
    s.tess_lines = lines;
    pipeline::lay_out_text(s);
    int on_row = 0;
    for (const Element& e : s.elements)
      if (auto p = element_as<Paragraph>(e); p && p->top < 820 && p->bottom > 820) {
        ++on_row;
        if (c.paras_on_row == 1) EXPECT_EQ(p->text.rfind("Ильич, именуемый", 0), 0u) << p->text;
      }
    EXPECT_EQ(on_row, c.paras_on_row) << c.name;
  }
}

}  // namespace
}  // namespace orvanta::pagemind
