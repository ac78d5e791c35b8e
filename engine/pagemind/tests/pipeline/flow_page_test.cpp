// The closing steps of a page read by Tesseract: whether the page is taken as
// plain flowing text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvanta/layout/text.hpp"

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
  pipeline::cut_page(s);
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


// An application's closing row, the date at the left margin and the
// signature at the right edge, read by the page's pass as one line. On the
// flow page the two ends stay apart, date first, though on a photo the
// signature stands a little higher.
TEST(FlowPage, ADateAndASignatureReadAsOneLineStayTwoEnds) {
  pipeline::PageState s;
  testing::blank_tesseract_page(s, 25);
  std::vector<TessLine> lines;
  std::vector<TessWord> words;
  auto add_line = [&](const std::vector<std::pair<std::string, int>>& ws, int y) {
    const int seq = static_cast<int>(lines.size());
    TessLine l{{ws.front().second, y, 0, y + 46}, "", 95, 46, seq, 46};
    std::vector<std::string> texts;
    for (const auto& [t, x] : ws) {
      // The signature's words stand 6 px higher, as on a photo.
      const int dy = x > 1800 ? -6 : 0;
      const BoxI box{x, y + dy, x + 22 * static_cast<int>(text::length(t)), y + 46 + dy};
      words.push_back({box, t, 0.95, {1, seq + 1, 1}});
      s.mask(cv::Rect(box[0], box[1], box[2] - box[0], box[3] - box[1])).setTo(255);
      texts.push_back(t);
      l.bbox = {std::min(l.bbox[0], box[0]), std::min(l.bbox[1], box[1]), std::max(l.bbox[2], box[2]),
                std::max(l.bbox[3], box[3])};
    }
    l.text = text::join(texts, " ");
    lines.push_back(l);
  };
  for (int i = 0; i < 8; ++i) {
    std::vector<std::pair<std::string, int>> ws;
    for (int k = 0; k < 10; ++k) ws.emplace_back(k % 2 ? "отпуска" : "заявление", 300 + 195 * k);
    add_line(ws, 900 + 66 * i);
  }
  add_line({{"«14»", 300}, {"апреля", 410}, {"2026", 565}, {"г.", 680}, {"А.", 2008}, {"С.", 2067}, {"Петрова", 2128}},
           1773);
  s.tess_lines = lines;
  s.tess_word_tuples = words;
  s.tess_res = TessLinesWords{lines, words};
  pipeline::cut_page(s);
  pipeline::lay_out_text(s);
  pipeline::finish_page(s);
  pipeline::flow_test(s);

  EXPECT_TRUE(s.flow);
  std::vector<std::string> texts;
  for (const Element& e : s.elements)
    if (auto p = element_as<Paragraph>(e)) texts.push_back(p->text);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], "«14» апреля 2026 г.");
  EXPECT_EQ(texts.back(), "А. С. Петрова");
}

}  // namespace
}  // namespace orvanta::pagemind
