// The closing steps of a page read by Tesseract: whether the page is taken as
// plain flowing text.
#include <gtest/gtest.h>

#include <string>

#include "../support/tesseract_page.hpp"
#include "pipeline/page_state.hpp"

namespace orvanta::pagemind {
namespace {

// A two-column book page with a gutter of 5 mm at 300 dpi: far narrower than
// a tenth of the page, so the lines of a row look like one line to the
// single-column test. Taken as a flow page, its rows were read across the
// gutter and each left line glued to its right neighbour. The columns must
// stay apart and be read one after the other.
TEST(FlowPage, TwoColumnsWithANarrowGutterStayColumns) {
  pipeline::PageState s;
  testing::blank_tesseract_page(s, 25);  // the x-height, as the mask's estimate gives it
  const int gutter = 60;
  const int left_x[2] = {150, 1240 + gutter};
  std::vector<TessLine> lines;
  int seq = 0;
  for (int col = 0; col < 2; ++col) {
    for (int i = 0; i < 20; ++i) {
      const int y = 300 + 75 * i;
      const BoxI box{left_x[col], y, left_x[col] + 1090, y + 50};
      s.mask(cv::Rect(box[0], box[1], box[2] - box[0], box[3] - box[1])).setTo(255);
      const std::string text = std::string(col == 0 ? "левая" : "правая") + " колонка строка номер " +
                               std::to_string(i + 1) + " текст";
      lines.push_back({box, text, 95, 50, seq++, 50});
    }
  }
  s.tess_lines = lines;
  s.tess_res = TessLinesWords{lines, {}};
  pipeline::lay_out_text(s);
  pipeline::finish_page(s);
  pipeline::flow_test(s);

  EXPECT_FALSE(s.flow);
  std::vector<std::string> texts;
  for (const Element& e : s.elements) {
    auto p = element_as<Paragraph>(e);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->right <= left_x[1] || p->left >= left_x[0] + 1090) << "across the gutter: " << p->text;
    texts.push_back(p->text);
  }
  ASSERT_FALSE(texts.empty());
  // Column by column: every line of the left column comes before the right one's.
  const std::string joined = [&] {
    std::string all;
    for (const auto& t : texts) all += t + "\n";
    return all;
  }();
  const auto last_left = joined.rfind("левая колонка строка номер 20");
  const auto first_right = joined.find("правая колонка строка номер 1 ");
  ASSERT_NE(last_left, std::string::npos) << joined;
  ASSERT_NE(first_right, std::string::npos) << joined;
  EXPECT_LT(last_left, first_right) << joined;
}

}  // namespace
}  // namespace orvanta::pagemind
