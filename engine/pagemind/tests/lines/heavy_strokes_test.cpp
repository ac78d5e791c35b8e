#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <opencv2/imgproc.hpp>

#include "../tesseract/render_text.hpp"
#include "lines/heavy_strokes.hpp"

namespace orvanta::pagemind {
namespace {

constexpr const char* SERIF_BOLD = "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf";

// A contract's top as printed at 300 dpi, a little blurred: a large regular
// title, a bold subtitle in small letters at body size, body lines (one with
// a typed blank) and a section head in bold capitals already taken for a
// head. The subtitle's strokes make it bold; the large title's wider strokes
// are those of its size, and the blank's rule is no stroke of letters. A line
// whose first words are bold and whose end is not stays regular.
TEST(HeavyStrokes, ABoldLineOfBodySizeIsBoldAndLargeRegularTypeIsNot) {
  struct Row {
    const char* text;
    bool bold_ink;  // its first words, up to '|', bold when it has one
    double pt;
    bool head;
    bool bold;  // as marked after
  };
  const std::vector<Row> rows = {
      {"Договор оказания услуг", false, 20, false, false},
      {"возмездного оказания услуг по охране объекта", true, 12, false, true},
      {"Общество с ограниченной ответственностью, именуемое в дальнейшем", false, 12, false, false},
      {"Заказчик: ______________________ / П. П. Орлова /", false, 12, false, false},
      {"1. ПРЕДМЕТ ДОГОВОРА", true, 12, true, true},
      {"Исполнитель обязуется по заданию Заказчика оказать услуги", false, 12, false, false},
      {"помещения, расположенного по адресу: г. Тверь, ул. Заводская", false, 12, false, false},
      {"а Заказчик обязуется принять и оплатить эти услуги в срок", false, 12, false, false},
      {"Стоимость услуг составляет сорок пять тысяч рублей в месяц", false, 12, false, false},
      {"Оптическое распознавание символов (OCR)| переводит изображения", true, 12, false, false},
  };
  constexpr int DPI = 300;
  testing::TextCanvas regular(2400, 1300), bold(2400, 1300, SERIF_BOLD);
  std::vector<ParagraphPtr> paras;
  int baseline = 120;
  for (const Row& r : rows) {
    const int px = static_cast<int>(r.pt * DPI / 72.0);
    const std::string text = r.text;
    const size_t cut = text.find('|');
    const std::string heavy = text.substr(0, cut), rest = cut == std::string::npos ? "" : text.substr(cut + 1);
    (r.bold_ink ? bold : regular).draw(heavy, 300, baseline, px);
    const int heavy_w = (r.bold_ink ? bold : regular).measure(heavy, px);
    regular.draw(rest, 300 + heavy_w, baseline, px);
    auto p = std::make_shared<Paragraph>();
    p->text = heavy + rest;
    p->font_pt = r.pt;
    p->is_heading = p->bold = r.head;
    p->left = 290;
    p->right = 300 + heavy_w + regular.measure(rest, px) + 10;
    p->top = baseline - px;
    p->bottom = baseline + px / 3;
    paras.push_back(p);
    baseline += px + px / 2;
  }
  cv::Mat page, grey, ink;
  cv::min(regular.image(), bold.image(), page);
  cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
  cv::GaussianBlur(grey, grey, cv::Size(3, 3), 0.8);
  cv::threshold(grey, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  _mark_heavy_strokes(paras, ink, DPI);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(paras[i]->bold, rows[i].bold) << rows[i].text;
}

}  // namespace
}  // namespace orvanta::pagemind
