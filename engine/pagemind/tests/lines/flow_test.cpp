#include <gtest/gtest.h>

#include "lines/flow.hpp"
#include "lines/single_column.hpp"

namespace orvanta::pagemind {
namespace {

Element para(int left, int top, int right, int bottom, std::string text = "p") {
  auto p = std::make_shared<Paragraph>();
  p->left = left, p->top = top, p->right = right, p->bottom = bottom, p->text = std::move(text);
  return p;
}

TEST(SingleColumn, ElementsCases) {
  const int W = 1000;  // side-by-side gap must exceed 120
  EXPECT_FALSE(_elements_single_column({}, W));
  // Fewer than four boxes: true even side by side.
  EXPECT_TRUE(_elements_single_column({para(0, 0, 100, 20), para(800, 0, 900, 20)}, W));
  auto pair_row = [](int y) { return std::vector<Element>{para(0, y, 100, y + 20), para(800, y, 900, y + 20)}; };
  std::vector<Element> two_pairs;
  for (int y : {0, 100}) for (auto& e : pair_row(y)) two_pairs.push_back(e);
  EXPECT_TRUE(_elements_single_column(two_pairs, W));
  auto three_pairs = two_pairs;
  for (auto& e : pair_row(200)) three_pairs.push_back(e);
  EXPECT_FALSE(_elements_single_column(three_pairs, W));
  // One row of three wide-apart boxes among four: three pairs.
  EXPECT_FALSE(_elements_single_column({para(0, 0, 100, 20), para(400, 0, 500, 20), para(800, 0, 900, 20),
                                        para(0, 100, 900, 120)},
                                       W));
  // A gap of exactly 0.12 x width does not count.
  std::vector<Element> exact;
  for (int y : {0, 100, 200}) {
    exact.push_back(para(0, y, 100, y + 20));
    exact.push_back(para(220, y, 300, y + 20));
  }
  EXPECT_TRUE(_elements_single_column(exact, W));
  // Centres exactly 0.7 x the taller height apart are not one row.
  std::vector<Element> apart;
  for (int y : {0, 100, 200}) {
    apart.push_back(para(0, y, 100, y + 20));
    apart.push_back(para(800, y + 14, 900, y + 34));
  }
  EXPECT_TRUE(_elements_single_column(apart, W));
  // Tables, pictures and blank paragraphs are no boxes.
  auto t = std::make_shared<Table>();
  EXPECT_FALSE(_elements_single_column({t, para(0, 0, 10, 10, "  ")}, W));
}

TEST(SingleColumn, RawLines) {
  auto tl = [](int x1, int y1, int x2, int y2) { return TessLine{{x1, y1, x2, y2}, "t", 90, 10, 0}; };
  // Touching lines (overlap 0) are not one row; overlap 0.5 x hmin is.
  std::vector<TessLine> touch, half;
  for (int y : {0, 100, 200}) {
    touch.push_back(tl(0, y, 100, y + 20));
    touch.push_back(tl(800, y + 20, 900, y + 40));
    half.push_back(tl(0, y, 100, y + 20));
    half.push_back(tl(800, y + 10, 900, y + 30));
  }
  EXPECT_TRUE(_looks_single_column(touch, 1000));
  EXPECT_FALSE(_looks_single_column(half, 1000));
  EXPECT_FALSE(_looks_single_column({}, 1000));
}

TEST(FlowParagraphs, ListNumberRewrite) {
  struct Case { const char* in; const char* out; };
  for (auto c : {Case{"1) Text", "1. Text"}, Case{"2 , Text", "2. Text"}, Case{"1 2. Text", "12. Text"},
                 Case{"12)   Text", "12. Text"}, Case{"123. Text", "123. Text"}, Case{"1.5 m", "1.5 m"},
                 Case{"Item 1) Text", "Item 1) Text"}, Case{"3, 4 and 5 apply", "3. 4 and 5 apply"},
                 Case{"\xD9\xA3) Arabic-Indic three", "\xD9\xA3. Arabic-Indic three"}}) {
    EXPECT_EQ(rewrite_list_number(c.in), c.out) << c.in;
  }
}

TEST(FlowParagraphs, MeasuresAlignmentIndentAndSize) {
  auto tl = [](int x1, int y1, int x2, int y2, std::string t, double conf = 90) {
    return TessLine{{x1, y1, x2, y2}, std::move(t), conf, 0, 0};
  };
  EXPECT_TRUE(_simple_flow_paragraphs({}, 1000, 300).empty());
  EXPECT_TRUE(_simple_flow_paragraphs({tl(0, 0, 10, 10, "  ")}, 1000, 300).empty());
  auto one = _simple_flow_paragraphs({tl(100, 0, 1000, 30, "only line")}, 1000, 300);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]->align, "left");
  EXPECT_EQ(one[0]->indent_px, 0);

  // Left edges 30, 50, 50 make the margin, the long lines' smallest, 30
  // (the short line at 10 is no margin): content_w 970.
  auto ps = _simple_flow_paragraphs({tl(30, 0, 1000, 30, "first line of text"),
                                     tl(50, 100, 1000, 130, "second line"),
                                     tl(50, 200, 1000, 230, "third line"),
                                     tl(400, 300, 640, 330, "Centred"),
                                     tl(700, 400, 800, 430, "indented"),
                                     tl(10, 500, 300, 530, "left of body")},
                                    1000, 300);
  ASSERT_EQ(ps.size(), 6u);
  EXPECT_EQ(ps[1]->indent_px, 0);
  EXPECT_EQ(ps[3]->align, "center");
  EXPECT_EQ(ps[3]->indent_px, 0);
  EXPECT_EQ(ps[4]->align, "left");
  EXPECT_EQ(ps[4]->indent_px, 485);  // min(670, trunc(0.5 x 970))
  EXPECT_EQ(ps[5]->indent_px, 0);
  for (const auto& p : ps) EXPECT_FALSE(p->is_heading);

  // A wide tall line keeps its top and gets a shorter bottom; a narrow one keeps both.
  auto tall = _simple_flow_paragraphs({tl(0, 0, 1000, 20, "aa"), tl(0, 100, 1000, 120, "bb"),
                                       tl(0, 150, 1000, 170, "cc"), tl(0, 200, 1000, 260, "wide tall"), tl(0, 300, 200, 360, "narrow tall")},
                                      1000, 300);
  ASSERT_EQ(tall.size(), 5u);
  EXPECT_EQ(tall[3]->top, 200);
  EXPECT_EQ(tall[3]->bottom, 225);  // med_h 20: 200 + 1.25 x 20
  EXPECT_EQ(tall[4]->bottom, 360);
  // 12-pt type at 300 dpi: full lines 50 px high, a line of x-height letters
  // only 27 px, known by their letters or only by their boxes: all 12 pt.
  auto typed = _simple_flow_paragraphs({TessLine{{0, 0, 1000, 50}, "Full line", 90, 50, 0, 50},
                                        TessLine{{0, 60, 1000, 87}, "ваше мнение", 90, 27, 1, 50},
                                        TessLine{{0, 120, 1000, 170}, "Last line", 90, 50, 2, 50}},
                                       1000, 300);
  ASSERT_EQ(typed.size(), 3u);
  for (const auto& p : typed) EXPECT_DOUBLE_EQ(p->font_pt, 12.0) << p->text;
  // A typewritten title's grave accent read as a line of its own ("7~" over
  // the "a" of "à"): its small box lies inside the title's row, and the
  // title keeps the size of the type it shares with the body.
  auto accent = _simple_flow_paragraphs({TessLine{{1085, 146, 1117, 172}, "7~", 47, 26, 0, 35},
                                         TessLine{{142, 153, 2173, 261}, "Linzensoep a la Waterman", 94, 104, 1, 111},
                                         TessLine{{145, 414, 1154, 516}, "4 ons linzen", 91, 102, 2, 111},
                                         TessLine{{146, 568, 1239, 667}, "3 liter water", 94, 99, 3, 111}},
                                        4000, 300);
  ASSERT_EQ(accent.size(), 4u);
  for (const auto& p : accent)
    if (p->text != "7~") EXPECT_DOUBLE_EQ(p->font_pt, accent.back()->font_pt) << p->text;
  auto boxed = _simple_flow_paragraphs({tl(0, 0, 1000, 50, "Full line"), tl(0, 60, 1000, 110, "Next line"),
                                        tl(0, 120, 1000, 170, "Last line")},
                                       1000, 300);
  for (const auto& p : boxed) EXPECT_DOUBLE_EQ(p->font_pt, 12.0) << p->text;
  // A flat line sizes from 1 px.
  auto flat = _simple_flow_paragraphs({tl(0, 10, 500, 10, "flat")}, 1000, 300);
  EXPECT_DOUBLE_EQ(flat[0]->font_pt, 6.0);
  // Fragments of one visual line are joined before measuring.
  auto joined = _simple_flow_paragraphs({tl(120, 0, 400, 30, "Text"), tl(100, 0, 115, 30, "1)")}, 1000, 300);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0]->text, "1. Text");
}

// A photographed application: an addressee block of five short lines set in
// at the right, a centred title, ragged prose whose margin drifts over
// 17 px down the page (a sheet seen a little askew). The margin is where the
// prose starts, not where the addressee does (in 20-px buckets the prose's
// edges fall into two, each outnumbered by the addressee's): the title is
// centred, first lines and the addressee keep their indents. A wide title
// set in alike from both edges is centred too.
TEST(FlowParagraphs, TheMarginIsWhereTheLongLinesStart) {
  auto tl = [](int x1, int y1, int x2, std::string t) {
    return TessLine{{x1, y1, x2, y1 + 42}, std::move(t), 92, 42, 0};
  };
  std::vector<TessLine> lines;
  const char* addressee[] = {"Генеральному директору", "ООО «Вектор-Строй»", "Соколову Д. В.",
                             "от инженера отдела снабжения", "Петровой Анны Сергеевны"};
  for (int k = 0; k < 5; ++k) lines.push_back(tl(1383 + k, 360 + 53 * k, 1850, addressee[k]));
  lines.push_back(tl(996, 794, 1568, "ЗАЯВЛЕНИЕ"));
  const int lefts[] = {358, 367, 375};
  for (int k = 0; k < 3; ++k) {
    lines.push_back(tl(lefts[k] + 135, 964 + 200 * k, 2110, "Прошу предоставить мне ежегодный оплачиваемый отпуск"));
    lines.push_back(tl(lefts[k], 1025 + 200 * k, 2120, "четырнадцать календарных дней в соответствии с графиком"));
    lines.push_back(tl(lefts[k], 1085 + 200 * k, 1368, "на текущий год."));
  }
  // A title two thirds of the text wide, set in from both edges alike.
  lines.push_back(tl(650, 2000, 1830, "Отчёт о работе со справочной системой предприятия"));
  const auto ps = _simple_flow_paragraphs(lines, 2480, 300);
  ASSERT_EQ(ps.size(), lines.size());
  EXPECT_EQ(ps.back()->align, "center");
  for (int k = 0; k < 5; ++k) EXPECT_EQ(ps[k]->indent_px, 881) << ps[k]->text;  // half the text's width
  EXPECT_EQ(ps[5]->align, "center");
  for (size_t k = 6; k + 1 < ps.size(); k += 3) {
    EXPECT_EQ(ps[k]->align, "left");
    EXPECT_EQ(ps[k]->indent_px, lefts[(k - 6) / 3] + 135 - 358);
    EXPECT_EQ(ps[k + 1]->indent_px, 0);
  }
}

// A leave request: an addressee block set in at the right whose first line
// (the longest) ends 0.07 of the text's width from its right edge, a date
// and a signature on the last row, and a block of two lines set to the right
// edge. The addressee's first line stays with its block; the signature and
// the lines set to the edge stay at the right.
TEST(FlowParagraphs, ALineOfABlockSetInStaysWithItsBlock) {
  auto tl = [](int x1, int y1, int x2, std::string t) {
    return TessLine{{x1, y1, x2, y1 + 46}, std::move(t), 92, 46, 0};
  };
  const std::vector<TessLine> lines = {
      tl(1418, 248, 2170, "Директору ООО «Северный склад»"),
      tl(1420, 305, 1992, "Орловой Полине Павловне"),
      tl(1420, 374, 2030, "от менеджера отдела продаж"),
      tl(1420, 422, 1942, "Смирнова Ивана Ильича"),
      tl(445, 589, 2300, "Прошу предоставить мне ежегодный оплачиваемый отпуск продолжительностью"),
      tl(298, 654, 2299, "четырнадцать календарных дней с первого по четырнадцатое сентября текущего"),
      tl(298, 720, 2299, "года в связи с семейными обстоятельствами. С графиком отпусков ознакомлен,"),
      tl(298, 786, 1133, "обязуюсь завершить до начала отпуска."),
      tl(299, 871, 715, "«28» августа 2026 г."),
      tl(1991, 872, 2302, "И. И. Смирнов"),
      tl(1700, 1000, 2302, "Утверждаю: директор"),
      tl(1520, 1060, 2300, "ООО «Северный склад» П. П. Орлова"),
  };
  const auto ps = _simple_flow_paragraphs(lines, 2481, 300);
  ASSERT_EQ(ps.size(), lines.size());
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(ps[k]->align, "left") << ps[k]->text;
    EXPECT_EQ(ps[k]->indent_px, 1002) << ps[k]->text;  // half the text's width
  }
  EXPECT_EQ(ps[8]->align, "left");
  for (int k : {9, 10, 11}) EXPECT_EQ(ps[k]->align, "right") << ps[k]->text;
}

}  // namespace
}  // namespace orvanta::pagemind
