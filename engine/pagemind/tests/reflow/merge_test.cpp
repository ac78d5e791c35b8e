// Real paragraphs rebuilt from the recognised lines of a flowing stretch.
#include "reflow/merge.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "../positioned/page_fixtures.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {
namespace {

using sizetest::line;

// A body line 40 px tall in row `row` (pitch 60 from y = 200).
ParagraphPtr row_line(int row, std::string text, int left = 100, int right = 1900, double pt = 12) {
  const int top = 200 + 60 * row;
  return line(std::move(text), left, top, right, top + 40, pt);
}

std::vector<std::string> texts(const std::vector<ParagraphPtr>& paras) {
  std::vector<std::string> out;
  for (const auto& p : paras) out.push_back(p->text);
  return out;
}

using Texts = std::vector<std::string>;

TEST(FlowMerge, TooLittleToMergeComesBackAsTheInput) {
  EXPECT_TRUE(_flow_merge_paragraphs({}, 2480).empty());

  // One visual line delivered as two fragments: not even joined.
  const std::vector<ParagraphPtr> one{row_line(0, "Начало строки", 100, 900),
                                      row_line(0, "конец", 930, 1900)};
  EXPECT_EQ(_flow_merge_paragraphs(one, 2480), one);

  // Two visual lines, one of them blank: unchanged, the blank one included.
  const std::vector<ParagraphPtr> blank{row_line(0, "Строка текста"), row_line(1, "  \u00a0")};
  EXPECT_EQ(_flow_merge_paragraphs(blank, 2480), blank);

  // Three lines, two of them with text: the blank one disappears.
  const auto merged = _flow_merge_paragraphs({row_line(0, "Первая строка абзаца"), row_line(1, " "),
                                              row_line(2, "и его вторая строка", 100, 1500)},
                                             2480);
  EXPECT_EQ(texts(merged), (Texts{"Первая строка абзаца и его вторая строка"}));
}

TEST(FlowMerge, TwoBodyLinesBecomeOneJustifiedParagraph) {
  auto first = row_line(0, "Поставщик обязуется передать товар в", 100, 1900);
  auto second = row_line(1, "установленный срок.", 100, 900);
  first->font_name = "Times New Roman";
  first->indent_px = 15;  // the whole paragraph is set in: both lines carry the mark
  second->indent_px = 15;
  first->align = "left";
  first->font_pt0 = 14.0;
  first->font_unified = true;
  second->font_pt0 = 14.0;
  const Paragraph before = *first;
  const auto out = _flow_merge_paragraphs({first, second}, 2480);
  ASSERT_EQ(out.size(), 1u);
  const auto& p = *out[0];
  EXPECT_NE(out[0], first);
  EXPECT_EQ(p.text, "Поставщик обязуется передать товар в установленный срок.");
  EXPECT_EQ(p.align, "justify");
  EXPECT_EQ(p.left, 100);
  EXPECT_EQ(p.right, 1900);
  EXPECT_EQ(p.top, 200);
  EXPECT_EQ(p.bottom, 300);
  EXPECT_EQ(p.first_indent_px, 0);
  EXPECT_EQ(p.font_pt, 12.0);  // the source's size, not its font_pt0
  EXPECT_EQ(p.font_name, "Times New Roman");
  EXPECT_EQ(p.indent_px, 15);
  EXPECT_EQ(p.kind, "paragraph");
  EXPECT_EQ(p.style, "");
  EXPECT_FALSE(p.font_pt0);
  EXPECT_FALSE(p.font_unified);
  EXPECT_FALSE(p.fit_w_px);
  // The input is only read.
  EXPECT_EQ(first->text, before.text);
  EXPECT_EQ(first->align, "left");
  EXPECT_TRUE(first->font_unified);
}

TEST(FlowMerge, HyphenatedWordIsRejoined) {
  const auto out = _flow_merge_paragraphs({row_line(0, "Товар должен быть распо-"),
                                           row_line(1, "ложен на складе покупателя.", 100, 1000)},
                                          2480);
  EXPECT_EQ(texts(out), (Texts{"Товар должен быть расположен на складе покупателя."}));
}

TEST(FlowMerge, FirstLineIndentAgainstTheTolerance) {
  // med_h 40 and width 1800 give an indent tolerance of 36.
  for (const auto& [indent, cuts] : std::vector<std::pair<int, bool>>{{40, true}, {30, false}}) {
    const auto out = _flow_merge_paragraphs(
        {row_line(0, "Полная строка первого абзаца"), row_line(1, "и его продолжение до края"),
         row_line(2, "Вторая часть текста", 100 + indent),
         row_line(3, "завершает абзац.", 100, 800)},
        2480);
    if (cuts) {
      ASSERT_EQ(out.size(), 2u) << indent;
      EXPECT_EQ(out[1]->first_indent_px, indent);
      EXPECT_EQ(out[1]->left, 100 + indent);
      EXPECT_EQ(out[1]->align, "justify");
    } else {
      ASSERT_EQ(out.size(), 1u) << indent;
      EXPECT_EQ(out[0]->first_indent_px, 0);
    }
  }
  // After a short line, an indented line opens a paragraph with that indent;
  // a one-line paragraph gets no indent.
  const auto out = _flow_merge_paragraphs(
      {row_line(0, "Короткая строка.", 100, 900), row_line(1, "Отступ тридцать", 130),
       row_line(2, "и продолжение.", 100, 700), row_line(3, "Одна строка", 160, 900)},
      2480);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1]->first_indent_px, 30);
  EXPECT_EQ(out[2]->first_indent_px, 0);
  EXPECT_EQ(out[2]->left, 160);
  EXPECT_EQ(out[2]->align, "left");
}

TEST(FlowMerge, ContentsLinesAndListItemsStandApart) {
  const auto out = _flow_merge_paragraphs(
      {row_line(0, "Порядок расчётов определён"), row_line(1, "Введение.............3"),
       row_line(2, "Глава 1 …… 12"), row_line(3, "Заключение и далее текст"),
       row_line(4, "1. Стороны подписывают акт"), row_line(5, "приёма-передачи товара."),
       row_line(6, "— Покупатель оплачивает"), row_line(7, "поставку полностью;", 100, 900),
       row_line(8, "а) Первый подпункт"), row_line(9, "с продолжением", 140, 800)},
      2480);
  // The last item's second line hangs under the item's text (40 px in, more
  // than the indent tolerance of 36): it continues the item.
  EXPECT_EQ(texts(out),
            (Texts{"Порядок расчётов определён", "Введение.............3", "Глава 1 …… 12",
                   "Заключение и далее текст", "1. Стороны подписывают акт приёма-передачи товара.",
                   "— Покупатель оплачивает поставку полностью;", "а) Первый подпункт с продолжением"}));
}

TEST(FlowMerge, AClauseAfterAListIsNoPartOfItsLastItem) {
  // A contract: clause "2.1." opens a list whose items stand 350 px in; the
  // next clause starts back at the margin. OCR reads the white after its
  // number as a dash, and the clause must still not run on from the item.
  const auto out = _flow_merge_paragraphs(
      {row_line(0, "2.1. Исполнитель обязан:", 100, 700),
       row_line(1, "• Сообщать Заказчику о любых происшествиях в течение часа.", 450, 1850),
       row_line(2, "2.2. — Заказчик обязан:", 100, 600), row_line(3, "— Предоставить ключи;", 450, 1200)},
      2480);
  EXPECT_EQ(texts(out), (Texts{"2.1. Исполнитель обязан:", "• Сообщать Заказчику о любых происшествиях в течение часа.",
                               "2.2. — Заказчик обязан:", "— Предоставить ключи;"}));
}

// A list whose bullets were read as other signs: an item running on to the
// right edge does not swallow the next one.
TEST(FlowMerge, AnItemWhoseBulletWasMisreadIsTheNextItem) {
  const auto out = _flow_merge_paragraphs(
      {row_line(0, "• TIMING CORRECTION works during playback and operates without chopping notes.", 100, 1900),
       row_line(1, "¢ Optional SMPTE time code synchronization.", 100, 1100),
       row_line(2, "® Exclusive REPEAT function automatically repeats any held notes at a pre-selected", 100, 1900),
       row_line(3, "© Optional remote control.", 100, 900)},
      2480);
  EXPECT_EQ(texts(out), (Texts{"• TIMING CORRECTION works during playback and operates without chopping notes.",
                               "¢ Optional SMPTE time code synchronization.",
                               "® Exclusive REPEAT function automatically repeats any held notes at a pre-selected",
                               "© Optional remote control."}));
}

// A table of contents far under the running text, its bullets read as junk
// (a quote, a small Cyrillic letter): its short items stand against the
// text's right edge, not against the longest of them, and none runs on into
// the next.
TEST(FlowMerge, TheItemsOfAContentsBlockStayApart) {
  std::vector<ParagraphPtr> in;
  for (int r = 0; r < 6; ++r) in.push_back(row_line(r, "Early versions needed to be trained with images of each character"));
  const Texts toc{"• 1 History", "\" 1.1 Blind and visually impaired users", "\" 2 Applications", "в 3 Types",
                  "• 4 Techniques", "=» 4.1 Pre-processing"};
  const int lefts[] = {220, 345, 220, 220, 220, 345};
  const int rights[] = {560, 1240, 670, 520, 645, 815};
  for (size_t k = 0; k < toc.size(); ++k) in.push_back(row_line(14 + static_cast<int>(k), toc[k], lefts[k], rights[k]));
  const Texts out = texts(_flow_merge_paragraphs(in, 2480));
  ASSERT_EQ(out.size(), 1 + toc.size());
  EXPECT_EQ(Texts(out.begin() + 1, out.end()), toc);
}

TEST(FlowMerge, HangingIndentKeepsAListTogether) {
  // Bulleted items whose second lines hang under the text: each item is one
  // paragraph, so the items stay one run; a line set in that far without an
  // item above it still opens a paragraph, and so does one set in further
  // than the widest marker.
  const auto out = _flow_merge_paragraphs(
      {row_line(0, "• Первый пункт списка, длинный и доходящий"), row_line(1, "до правого края", 145, 900),
       row_line(2, "• Второй пункт"), row_line(3, "с продолжением", 145, 900),
       row_line(4, "Обычная строка текста абзаца", 100, 900), row_line(5, "с отступом", 145, 900),
       row_line(6, "• Третий пункт"), row_line(7, "далеко справа", 100 + 4 * 40 + 10, 900)},
      2480);
  EXPECT_EQ(texts(out), (Texts{"• Первый пункт списка, длинный и доходящий до правого края",
                               "• Второй пункт с продолжением", "Обычная строка текста абзаца", "с отступом",
                               "• Третий пункт", "далеко справа"}));
  // The item's marker at the margin, its next line hanging under its text.
  EXPECT_EQ(out[0]->indent_px, 45);
  EXPECT_EQ(out[0]->first_indent_px, -45);

  // A bulleted item set in under a clause, its next line hanging under its
  // text: its marker where an item of one line has it, its first line not
  // set in once more by the marker's own distance from the margin.
  auto bullet = row_line(1, "• Оградить место погрузочных работ сигнальной лентой и", 254, 1900);
  bullet->indent_px = 154;
  auto hangs = row_line(2, "знаками;", 322, 600);
  hangs->indent_px = 222;
  const auto item = _flow_merge_paragraphs({row_line(0, "2.1. Исполнитель обязан:", 100, 900), bullet, hangs}, 2480);
  ASSERT_EQ(item.size(), 2u);
  EXPECT_EQ(item[1]->indent_px + item[1]->first_indent_px, 154);
  EXPECT_EQ(item[1]->first_indent_px, -68);
}

// A place at the left margin and a date at the right edge of one row are the
// two ends of one line, a tab between them, standing alone, on a photo's
// leaning row too; a label beside its long value going on under it keeps
// its own line.
TEST(FlowMerge, APlaceAndADateOnOneRowAreOneLineWithATab) {
  for (int lean : {-2, 25, -25}) {
    auto date = line("«12» марта 2026 г.", 1480, 262 + lean, 1900, 302 + lean, 12);
    date->align = "right";
    const auto out = _flow_merge_paragraphs(
        {row_line(0, "возмездного оказания услуг", 700, 1300), line("г. Тверь", 100, 262, 300, 302, 12), date,
         row_line(2, "Общество с ограниченной ответственностью, именуемое в дальнейшем", 180),
         row_line(3, "«Заказчик», в лице директора."), row_line(5, "Поставщик:", 100, 400),
         line("ООО «Северный ветер», ИНН 7701234567, КПП", 880, 502, 1900, 542, 12),
         line("ул. Лесная, д. 5, г. Москва", 880, 562, 1700, 602, 12)},
        2480);
    const Texts all = texts(out);
    ASSERT_GE(all.size(), 5u) << lean;
    EXPECT_EQ(Texts(all.begin(), all.begin() + 4),
              (Texts{"возмездного оказания услуг", "г. Тверь\t«12» марта 2026 г.",
                     "Общество с ограниченной ответственностью, именуемое в дальнейшем «Заказчик», в лице директора.",
                     "Поставщик:"}))
        << lean;
    EXPECT_EQ(all[4].rfind("ООО «Северный ветер», ИНН 7701234567, КПП", 0), 0u) << lean;
    EXPECT_EQ(out[1]->align, "left");
  }
}

// A photographed contract whose lists' lines outnumber those at its
// margin, the margin drifting left down the sheet: the margin is still the
// edge the clauses start at, so the place at it and the date at the right
// are one line, and the items and the paragraph's first line stand set in
// from it as far as on the sheet, not at it.
TEST(FlowMerge, ListsOutnumberingTheMarginStandSetInFromIt) {
  struct Row {
    int left, right;
    const char* text;
  };
  const Row rows[] = {{516, 2202, "Общество с ограниченной ответственностью «Северный склад», именуемое в"},
                      {381, 2201, "дальнейшем «Заказчик», в лице директора, действующей на основании"},
                      {382, 1300, "устава, заключили настоящий договор."},
                      {378, 910, "2.1. Исполнитель обязан:"},
                      {514, 1886, "• Посещать объект не реже двух раз в сутки;"},
                      {514, 2203, "• Оградить место погрузочных работ сигнальной лентой и"},
                      {577, 742, "знаками;"},
                      {512, 2203, "• Обеспечить сохранность имущества Заказчика, переданного"},
                      {574, 1569, "до окончания срока действия договора;"},
                      {511, 2132, "• Сообщать Заказчику о любых происшествиях на объекте."},
                      {370, 823, "2.2. Заказчик обязан:"},
                      {508, 1868, "– Предоставить Исполнителю ключи от ворот;"},
                      {507, 2205, "– Оплачивать услуги в порядке и в сроки, указанные в"},
                      {571, 754, "договора;"},
                      {506, 1993, "– Не допускать на объект посторонних лиц."}};
  auto date = line("«12» марта 2026 г.", 1854, 199, 2201, 239, 12);
  date->align = "right";
  std::vector<ParagraphPtr> in{line("г. Тверь", 385, 204, 527, 242, 12), date};
  for (size_t k = 0; k < std::size(rows); ++k)
    in.push_back(row_line(static_cast<int>(k) + 1, rows[k].text, rows[k].left, rows[k].right));
  const auto out = _flow_merge_paragraphs(in, 2480);
  ASSERT_EQ(out.size(), 11u) << ::testing::PrintToString(texts(out));
  EXPECT_EQ(out[0]->text, "г. Тверь\t«12» марта 2026 г.");
  EXPECT_EQ(out[0]->align, "left");
  EXPECT_GE(out[1]->first_indent_px, 130);
  for (size_t k : {3u, 4u, 5u, 6u, 8u, 9u, 10u}) {
    SCOPED_TRACE(out[k]->text);
    const int marker = out[k]->indent_px + out[k]->first_indent_px;
    EXPECT_GE(marker, 125);
    EXPECT_LE(marker, 145);
  }
}

// A photographed lease whose margin drifts from 369 to 424 px down the
// sheet, more than a letter's height: its upper lines stand left of its
// lower ones but beside none of them, so it stays one margin, and clauses
// flush with it low on the sheet get no first-line indent from the upper
// lines' edge, while its lists stand set in.
TEST(FlowMerge, AMarginDriftingFarIsNoMarginSetInFromItsUpperLines) {
  struct Row {
    int left, top, right, bottom;
    const char* align;
    const char* text;
  };
  const Row rows[] = {
      {1174, 408, 1435, 455, "center", "ДОГОВОР"},
      {1087, 476, 1523, 521, "center", "аренды квартиры"},
      {369, 564, 557, 597, "left", "г. Москва"},
      {1853, 596, 2211, 639, "right", "«01» апреля 2026 г."},
      {512, 652, 2213, 722, "left", "Гражданин Российской Федерации Воронцов Алексей Петрович, именуемый в"},
      {371, 717, 2213, 782, "left", "дальнейшем «Наймодатель», с одной стороны, и гражданка Российской Федерации"},
      {375, 771, 2215, 841, "left", "Кузнецова Мария Олеговна, именуемая в дальнейшем «Наниматель», с другой стороны,"},
      {376, 839, 1379, 886, "left", "заключили настоящий договор о нижеследующем."},
      {870, 948, 1759, 996, "center", "1. ПРЕДМЕТ НАСТОЯЩЕГО ДОГОВОРА"},
      {385, 1012, 2220, 1067, "left", "1.1. Наймодатель предоставляет Нанимателю за плату во временное владение и пользование"},
      {381, 1074, 2221, 1123, "left", "жилое помещение – двухкомнатную квартиру общей площадью 54,3 кв. м, расположенную"},
      {384, 1122, 1307, 1163, "left", "по адресу: г. Москва, ул. Садовая, д. 14, кв. 27."},
      {389, 1182, 1955, 1227, "left", "1.2. Квартира предоставляется для проживания Нанимателя и членов его семьи."},
      {1017, 1282, 1631, 1317, "center", "2. ОБЯЗАННОСТИ СТОРОН"},
      {389, 1347, 947, 1390, "left", "2.1. Наймодатель обязуется:"},
      {536, 1411, 2228, 1455, "left", "– Передать квартиру Нанимателю в пригодном для проживания состоянии в течение"},
      {604, 1464, 1684, 1507, "left", "трёх дней с момента подписания настоящего договора;"},
      {538, 1516, 2231, 1558, "left", "– Осуществлять посещение квартиры с целью её осмотра на срок не более одного"},
      {609, 1570, 2230, 1611, "left", "часа, предупредив Нанимателя не позднее чем за 24 часа до предполагаемого"},
      {610, 1631, 839, 1661, "left", "посещения;"},
      {399, 1673, 935, 1715, "left", "2.2. Наниматель обязуется:"},
      {543, 1733, 2235, 1777, "left", "– Использовать квартиру только для проживания, бережно относиться к имуществу"},
      {614, 1789, 947, 1830, "left", "и оборудованию;"},
      {547, 1835, 2236, 1882, "left", "– Своевременно вносить плату за пользование квартирой и оплачивать"},
      {617, 1903, 1063, 1935, "left", "коммунальные услуги."},
      {879, 1967, 1795, 2011, "center", "3. ПЛАТЕЖИ И РАСЧЁТЫ ПО ДОГОВОРУ"},
      {409, 2032, 2239, 2083, "left", "3.1. Ежемесячная плата за пользование квартирой составляет 45 000 (сорок пять тысяч)"},
      {411, 2099, 1614, 2144, "left", "рублей и вносится не позднее пятого числа текущего месяца."},
      {990, 2180, 1697, 2229, "center", "4. СРОК ДЕЙСТВИЯ ДОГОВОРА"},
      {413, 2249, 2244, 2303, "left", "4.1. Настоящий договор заключён сроком на одиннадцать месяцев и вступает в силу с"},
      {416, 2313, 1145, 2355, "left", "момента его подписания Сторонами."},
      {1106, 2396, 1597, 2443, "center", "5. ПОДПИСИ СТОРОН"},
      {421, 2460, 1581, 2522, "left", "Наймодатель: ______________________ / А. П. Воронцов /"},
      {424, 2562, 1577, 2618, "left", "Наниматель: ______________________ / М. О. Кузнецова /"},
  };
  std::vector<ParagraphPtr> in;
  for (const auto& r : rows) {
    in.push_back(line(r.text, r.left, r.top, r.right, r.bottom, 10));
    in.back()->align = r.align;
  }
  const auto out = _flow_merge_paragraphs(in, 2480);
  int clauses = 0, items = 0;
  for (const auto& p : out) {
    SCOPED_TRACE(p->text);
    if (p->text.rfind("2.2.", 0) == 0 || p->text.rfind("3.1.", 0) == 0 || p->text.rfind("4.1.", 0) == 0) {
      ++clauses;
      EXPECT_LE(p->first_indent_px, 4);  // (the drift between two lines at most)
    } else if (p->text.rfind("–", 0) == 0) {
      ++items;
      EXPECT_GE(p->indent_px + p->first_indent_px, 130);
    }
  }
  EXPECT_EQ(clauses, 3);
  EXPECT_EQ(items, 4);
}

// Two pieces alone on their row, read as two lines, are one line: the
// second after a tab, kept where it stands (tab_px, from the text's left
// edge), near or far, a labelled field or a caption beside one; the second
// set in the middle is no centred line. Two fields an ordinary space apart
// are one line read, no tab between them.
TEST(FlowMerge, TwoPiecesAloneOnTheirRowAreOneLineWithTheSecondAfterATab) {
  const std::string first = "Руководитель организации ____________ Петров А. В.";
  const std::string second = "Главный бухгалтер ____________ Сидорова Е. Н.";
  struct Case {
    const char* what;
    std::string right_text;
    int gap;  // from the first's right end, 900 (the lines are 40 px high)
    Texts expected;
    int tab_px;
  };
  const std::vector<Case> cases = {
      {"far apart", second, 100, {first + "\t" + second}, 900},
      {"nearer than a gap parting two lines", second, 50, {first + "\t" + second}, 850},
      {"a caption beside a field", "(подпись)", 100, {first + "\t(подпись)"}, 900},
      {"an ordinary space apart", second, 30, {first + " " + second}, 0},
  };
  for (const Case& c : cases) {
    auto right = row_line(3, c.right_text, 900 + c.gap, 1700 + c.gap);
    right->align = "center";
    const auto out = _flow_merge_paragraphs(
        {row_line(0, "Общество с ограниченной ответственностью, именуемое в дальнейшем"),
         row_line(1, "«Заказчик», в лице директора.", 100, 900), row_line(3, first, 100, 900), right},
        2480);
    Texts want{"Общество с ограниченной ответственностью, именуемое в дальнейшем «Заказчик», в лице директора."};
    want.insert(want.end(), c.expected.begin(), c.expected.end());
    ASSERT_EQ(texts(out), want) << c.what;
    EXPECT_EQ(out[1]->tab_px, c.tab_px) << c.what;
    if (c.expected.size() == 1) {
      EXPECT_EQ(out[1]->align, "left") << c.what;
    }
  }
}

// Three pieces or more alone on their row (a form's signature row: the
// title, the signature's blank, the name) are one line, each after a tab,
// the second where it stands, each further one after a space; pieces that
// overlap, a row set in from the margin, or a last piece running on to the
// right edge and going on in the line under it, stay as read.
TEST(FlowMerge, ThreePiecesOrMoreAloneOnTheirRowAreOneLineWithTabs) {
  const auto lead = row_line(0, "Общество с ограниченной ответственностью, именуемое в дальнейшем");
  const auto end = row_line(1, "«Заказчик», в лице директора.", 100, 900);
  const std::string body = "Общество с ограниченной ответственностью, именуемое в дальнейшем «Заказчик», в лице директора.";
  struct Case {
    const char* what;
    std::vector<ParagraphPtr> row;
    std::vector<ParagraphPtr> under;
    Texts expected;
    int tab_px;
  };
  const std::vector<Case> cases = {
      {"three pieces",
       {row_line(3, "Главный бухгалтер", 100, 500), row_line(3, "____________", 800, 1100),
        row_line(3, "Сидорова Е. Н.", 1400, 1700)},
       {},
       {"Главный бухгалтер\t____________ \tСидорова Е. Н."},
       700},
      {"four pieces",
       {row_line(3, "Документ", 100, 300), row_line(3, "Руководитель", 400, 700), row_line(3, "(подпись)", 900, 1100),
        row_line(3, "Главный бухгалтер", 1300, 1700)},
       {},
       {"Документ\tРуководитель \t(подпись) \tГлавный бухгалтер"},
       300},
      {"a row set in at the right",
       {row_line(3, "Форма", 700, 900), row_line(3, "ОКУД", 1200, 1450), row_line(3, "Код", 1700, 1900)},
       {},
       {"Форма", "ОКУД", "Код"},
       0},
      {"a value going on under its row",
       {row_line(3, "Адрес", 100, 300), row_line(3, "(2а)", 400, 500),
        row_line(3, "414024, Россия, Астраханская область, Астрахань г.,", 600, 1900)},
       {row_line(4, "Шусева ул., дом 51", 600, 1000)},
       {"Адрес", "(2а)", "414024, Россия, Астраханская область, Астрахань г.,", "Шусева ул., дом 51"},
       0},
  };
  for (const Case& c : cases) {
    std::vector<ParagraphPtr> in{lead, end};
    in.insert(in.end(), c.row.begin(), c.row.end());
    in.insert(in.end(), c.under.begin(), c.under.end());
    const auto out = _flow_merge_paragraphs(in, 2480);
    Texts want{body};
    want.insert(want.end(), c.expected.begin(), c.expected.end());
    ASSERT_EQ(texts(out), want) << c.what;
    EXPECT_EQ(out[1]->tab_px, c.tab_px) << c.what;
  }
}

// A block of lines written where it stands (a form's labels beside their
// values, in a band of blocks side by side) keeps each visual line a
// paragraph of its own, a line of one piece the very record it was; the
// pieces alone on one row are one line with tabs, though the value runs on
// to the edge over the next one (where running text would keep its label
// apart), the stop measured from the block's leftmost line.
TEST(FlowMerge, LinesKeptAsTheyStandJoinTheirRowsPiecesOnly) {
  const auto note = row_line(3, "у контракта, договора (соглашения) (при", 180, 700);
  const auto rest = row_line(4, "наличии) ________________________ (8)", 200, 1900);
  const std::vector<ParagraphPtr> in{
      row_line(0, "Продавец", 200, 400),
      row_line(0, "ООО \"Ромашка\" ________________________ (2)", 600, 1900),
      row_line(1, "Адрес", 200, 330),
      row_line(1, "194292, Россия, Санкт-Петербург г., Верхний пер., дом 3 (2а)", 600, 1900),
      row_line(2, "ИНН/КПП продавца", 200, 500),
      row_line(2, "2901170080/344345001", 600, 1000),
      row_line(2, "(2б)", 1850, 1900),
      note,
      rest};
  const auto out = _flow_merge_paragraphs(in, 2480, {}, /*keep_lines=*/true);
  ASSERT_EQ(texts(out), (Texts{"Продавец\tООО \"Ромашка\" ________________________ (2)",
                               "Адрес\t194292, Россия, Санкт-Петербург г., Верхний пер., дом 3 (2а)",
                               "ИНН/КПП продавца\t2901170080/344345001 \t(2б)",
                               "у контракта, договора (соглашения) (при", "наличии) ________________________ (8)"}));
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(out[k]->tab_px, 600 - 180) << k;
    EXPECT_EQ(out[k]->align, "left") << k;
    EXPECT_EQ(out[k]->left, 200) << k;
  }
  EXPECT_EQ(out[3], note);
  EXPECT_EQ(out[4], rest);

  // The same lines as running text: the values going on under their rows
  // keep their labels apart, and the last line carries on the one above.
  const auto flowing = _flow_merge_paragraphs(in, 2480);
  EXPECT_GT(flowing.size(), 0u);
  EXPECT_EQ(std::count_if(flowing.begin(), flowing.end(),
                          [](const ParagraphPtr& p) { return p->text.rfind("Продавец\t", 0) == 0; }),
            0);
}

// On a photo the signature at the end of a date's row may stand beyond the
// text's right edge. The row is no line of the text: a paragraph's line a
// little short of the text's edge above it does not end its paragraph.
TEST(FlowMerge, ARowOfTwoEndsSetsNoRightMarginForTheText) {
  const auto out = _flow_merge_paragraphs(
      {row_line(0, "На время моего отсутствия обязанности по оформлению заявок на закупку материалов", 160),
       row_line(1, "и по ведению переписки с поставщиками будет исполнять инженер отдела", 100, 1860),
       row_line(2, "Морозов Илья Андреевич, с которым этот вопрос согласован.", 100, 1200),
       row_line(4, "«14» апреля 2026 г.", 100, 500), row_line(4, "А. С. Петрова", 1750, 2100)},
      2480);
  EXPECT_EQ(texts(out), (Texts{"На время моего отсутствия обязанности по оформлению заявок на закупку материалов и по "
                               "ведению переписки с поставщиками будет исполнять инженер отдела Морозов Илья "
                               "Андреевич, с которым этот вопрос согласован.",
                               "«14» апреля 2026 г.\tА. С. Петрова"}));
}

// A sheet photographed askew: its left margin drifts in from 300 to 330 px
// down the page, and further to 352 at a signature's row low on it, the
// position at the margin there and the name at the right edge. The row is
// one line, a tab between its ends, measured from the margin near it (the
// page's common margin is 52 px off); a position set in from that margin
// is no end of the row: the name after it keeps its own place.
TEST(FlowMerge, ARowOfTwoEndsOnADriftingMarginIsOneLineWithATab) {
  for (const auto& [left, name_at] : std::vector<std::pair<int, bool>>{{352, false}, {420, true}}) {
    std::vector<ParagraphPtr> lines;
    for (int k = 0; k < 6; ++k) lines.push_back(row_line(k, "строка абзаца, набранного по ширине страницы", 300));
    lines.push_back(row_line(6, "и его последняя строка.", 330, 1100));
    lines.push_back(row_line(8, "Генеральный директор", left, left + 450));
    lines.push_back(row_line(8, "С. В. Лебедев", 1640, 1900));
    lines.push_back(row_line(10, "С приказом ознакомлен: ________________ Д. С. Ковалёв", 358, 1500));
    const auto out = _flow_merge_paragraphs(lines, 2480);
    ASSERT_GE(out.size(), 3u) << left;
    const auto& row = out[out.size() - 2];
    EXPECT_EQ(row->text, "Генеральный директор\tС. В. Лебедев") << left;
    // (the ends of the row: a right tab at the text's edge; else a left
    // one where the name stands)
    EXPECT_EQ(row->tab_px > 0, name_at) << left;
  }
}

// Numbered clauses whose next lines stand under their text keep that hanging
// indent; a clause whose lines all start at the margin and a paragraph with a
// line a little off the margin get none.
TEST(FlowMerge, NumberedClausesKeepTheirHangingIndent) {
  const auto out = _flow_merge_paragraphs(
      {row_line(0, "1.1. Исполнитель обязуется по заданию Заказчика оказать услуги по охране"),
       row_line(1, "складского помещения, расположенного по адресу: г. Тверь, ул.", 190, 1890),
       row_line(2, "Заводская, д. 8.", 190, 700),
       row_line(3, "1.2. Заказчик обязуется принять и оплатить эти услуги в срок, указанный в"),
       row_line(4, "разделе 3 настоящего договора.", 100, 1000),
       row_line(5, "Общество с ограниченной ответственностью, именуемое в дальнейшем"),
       row_line(6, "«Заказчик», в лице директора, действующей на основании устава.", 112, 1700),
       row_line(8, "Текст.", 100, 300)},
      2480);
  ASSERT_EQ(texts(out).size(), 4u) << ::testing::PrintToString(texts(out));
  EXPECT_EQ(out[0]->indent_px, 90);
  EXPECT_EQ(out[0]->first_indent_px, -90);
  for (size_t k = 1; k < 4; ++k) EXPECT_GE(out[k]->first_indent_px, 0) << out[k]->text;
}

// A clause whose next lines hang under its text, the number typed with a tab
// before it: the text follows a tab, to the hanging indent, and so does a
// clause of one line whose number stands where theirs do. A bullet keeps its
// space (the list style writes it), and so does a number too wide for the
// hang (see above) or one set elsewhere than the clauses' numbers.
TEST(FlowMerge, AClauseNumberHangingOverItsTextIsFollowedByATab) {
  const auto out = _flow_merge_paragraphs(
      {row_line(0, "Общество с ограниченной ответственностью, именуемое в дальнейшем"),
       row_line(1, "«Заказчик», в лице директора, заключили настоящий договор.", 100, 1500),
       row_line(2, "1.1. Исполнитель обязуется по заданию Заказчика оказать услуги по охране"),
       row_line(3, "складского помещения, расположенного по адресу: г. Тверь, ул.", 250, 1890),
       row_line(4, "Заводская, д. 8.", 250, 700), row_line(5, "2.1. Исполнитель обязан:", 100, 700),
       row_line(6, "• Посещать объект не реже двух раз в сутки и вести журнал обходов", 250, 1900),
       row_line(7, "и сообщать о происшествиях.", 300, 1000),
       row_line(8, "2.2. Заказчик обязан:", 400, 900)},
      2480);
  struct Case {
    std::string text;
    int marker_at, first_indent;
  };
  const std::vector<Case> expected = {
      {"Общество с ограниченной ответственностью, именуемое в дальнейшем «Заказчик», в лице директора, "
       "заключили настоящий договор.",
       0, 0},
      {"1.1.\tИсполнитель обязуется по заданию Заказчика оказать услуги по охране складского помещения, "
       "расположенного по адресу: г. Тверь, ул. Заводская, д. 8.",
       0, -150},
      {"2.1.\tИсполнитель обязан:", 0, -150},
      {"• Посещать объект не реже двух раз в сутки и вести журнал обходов и сообщать о происшествиях.", 150, -50},
      {"2.2. Заказчик обязан:", 0, 0},
  };
  ASSERT_EQ(out.size(), expected.size()) << ::testing::PrintToString(texts(out));
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(out[k]->text, expected[k].text);
    if (expected[k].first_indent >= 0) continue;
    EXPECT_EQ(out[k]->indent_px + out[k]->first_indent_px, expected[k].marker_at) << out[k]->text;
    EXPECT_EQ(out[k]->first_indent_px, expected[k].first_indent) << out[k]->text;
  }
}

// A list set in under its clause on a page whose lines carry no indent of
// their own (a photo's band): the items of one line and of two, misread
// marks and all, stand at one indent, their markers'.
TEST(FlowMerge, ListItemsOfOneLineStandWhereTheLongOnesDo) {
  // (and a numbered head centred under them stays centred, not set in)
  auto head = row_line(8, "3. ЦЕНА И ПОРЯДОК", 800, 1200);
  head->align = "center";
  const auto out = _flow_merge_paragraphs(
      {row_line(0, "1.1. Исполнитель обязуется по заданию Заказчика оказать услуги по"),
       row_line(1, "охране склада, а Заказчик обязуется принять и оплатить эти услуги.", 100, 1500),
       row_line(2, "2.1. Исполнитель обязан:", 100, 900), row_line(3, "¢ Посещать объект дважды в сутки;", 235, 1500),
       row_line(4, ". Оградить место погрузочных работ сигнальной лентой и", 235, 1900),
       row_line(5, "знаками;", 298, 600), row_line(6, "* Сообщать Заказчику о происшествиях.", 235, 1600),
       row_line(7, "2.2. Заказчик обязан оплатить услуги в срок, указанный в разделе 3.", 100, 1700),
       head},
      2480);
  ASSERT_EQ(out.size(), 7u) << ::testing::PrintToString(texts(out));
  EXPECT_EQ(out[1]->text, "2.1. Исполнитель обязан:");
  EXPECT_EQ(out[3]->text, ". Оградить место погрузочных работ сигнальной лентой и знаками;");
  for (size_t k : {size_t{0}, size_t{1}, size_t{5}, size_t{6}}) EXPECT_EQ(out[k]->first_indent_px, 0) << out[k]->text;
  for (size_t k = 2; k < 5; ++k)
    EXPECT_EQ(out[k]->indent_px + out[k]->first_indent_px, 135) << out[k]->text;
}

TEST(FlowMerge, FirstLineIndentIsNoLeftIndent) {
  // Recognition marks an indented first line with indent_px; the paragraph
  // made from it gets that as its first-line indent only, whichever line
  // speaks for it.
  auto first = row_line(0, "Первая строка абзаца с отступом, самая длинная из всех", 250);
  first->indent_px = 150;
  const auto out =
      _flow_merge_paragraphs({first, row_line(1, "и его продолжение"), row_line(2, "конец.", 100, 800)}, 2480);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->first_indent_px, 150);
  EXPECT_EQ(out[0]->indent_px, 0);
  EXPECT_EQ(out[0]->left, 250);
}

TEST(FlowMerge, StyleChangesCut) {
  // A bold centred heading between body lines stands alone and stays centred.
  auto heading = row_line(1, "Раздел 2", 850, 1150);
  heading->bold = true;
  heading->align = "center";
  const auto out = _flow_merge_paragraphs(
      {row_line(0, "Текст первого раздела"), heading, row_line(2, "Текст второго раздела"),
       row_line(3, "продолжается здесь.", 100, 700)},
      2480);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1]->text, "Раздел 2");
  EXPECT_EQ(out[1]->align, "center");
  EXPECT_TRUE(out[1]->bold);

  struct Case {
    double pt_a, pt_b;
    std::optional<double> pt0_a, pt0_b;
    bool heading_b;
    size_t paragraphs;
  };
  for (const auto& c : std::vector<Case>{{11.5, 12.0, {}, {}, false, 1},
                                         {11.3, 12.0, {}, {}, false, 2},
                                         {12.0, 12.0, 11.0, 12.0, false, 2},  // font_pt0 decides
                                         {11.0, 12.0, 12.0, 12.0, false, 1},
                                         {12.0, 12.0, {}, 12.5, false, 1},
                                         {12.0, 12.0, {}, {}, true, 2}}) {
    auto a = row_line(0, "Первая строка", 100, 1900, c.pt_a);
    auto b = row_line(1, "Вторая строка", 100, 1000, c.pt_b);
    a->font_pt0 = c.pt0_a;
    b->font_pt0 = c.pt0_b;
    b->is_heading = c.heading_b;
    EXPECT_EQ(_flow_merge_paragraphs({a, b}, 2480).size(), c.paragraphs)
        << c.pt_a << " " << c.pt_b << " " << c.heading_b;
  }
}

// Lines of one sentence continue their paragraph: a line in lower case at
// the left edge, at the left edge of the line above or under the text of the
// paragraph's first line (a list item whose marker OCR lost), after a line
// that ran on to the right, whatever its indent and though its size was read
// a little apart; a larger size step, or a short line where the next word
// would have fitted, still ends the paragraph.
TEST(FlowMerge, LinesOfOneSentenceStayOneParagraph) {
  const auto item = _flow_merge_paragraphs(
      {row_line(0, "2.1. Наймодатель обязуется:", 100, 700),
       row_line(1, "Осуществлять посещение квартиры с целью её осмотра на срок не более", 250),
       row_line(2, "одного часа, предупредив Нанимателя не позднее чем за 24", 320, 1900, 11.0),
       row_line(3, "часа до предполагаемого посещения;", 320, 1200)},
      2480);
  EXPECT_EQ(texts(item),
            (Texts{"2.1. Наймодатель обязуется:",
                   "Осуществлять посещение квартиры с целью её осмотра на срок не более одного часа, предупредив "
                   "Нанимателя не позднее чем за 24 часа до предполагаемого посещения;"}));
  for (const auto& [pt, paragraphs] : std::vector<std::pair<double, size_t>>{{10.6, 1}, {10.0, 2}}) {
    const auto out = _flow_merge_paragraphs(
        {row_line(0, "Полная строка, доходящая до края"), row_line(1, "продолжение той же фразы.", 100, 900, pt)},
        2480);
    EXPECT_EQ(out.size(), paragraphs) << pt;
  }
  // Short where the next word would have fitted: the paragraph ends there.
  EXPECT_EQ(_flow_merge_paragraphs({row_line(0, "Короткая строка", 100, 700), row_line(1, "и следующая строка.")}, 2480)
                .size(),
            2u);
}

// Two short lines over a table as wide as the text (an invoice's parties):
// the longer line is no right margin, the table's edge is, and the first
// line, with room left for the next word, ends its paragraph. A table set
// off to the side, or text with a margin of its own, changes nothing.
TEST(FlowMerge, ATableOfTheColumnGivesShortLinesTheirRightEdge) {
  auto table_at = [](int left, int right) {
    auto t = std::make_shared<Table>();
    t->bbox = BoxI{left, 400, right, 900};
    return std::vector<Element>{t};
  };
  const std::vector<ParagraphPtr> parties{
      row_line(0, "Поставщик: ООО «Северный склад», г. Тверь, ул. Заводская, д. 8", 100, 1500),
      row_line(1, "Покупатель: индивидуальный предприниматель Смирнов Иван Ильич", 100, 1600)};
  const std::vector<ParagraphPtr> prose{
      row_line(0, "Первая строка абзаца, которая доходит до правого края", 100, 1600),
      row_line(1, "вторая строка того же абзаца", 100, 1400),
      row_line(2, "предпринимателем подписано всё остальное здесь.", 100, 1600)};
  struct Case {
    const char* what;
    const std::vector<ParagraphPtr>& lines;
    std::vector<Element> page;
    size_t paragraphs;
  };
  for (const auto& c : std::vector<Case>{{"no table", parties, {}, 1},
                                         {"table of the column", parties, table_at(95, 2000), 2},
                                         {"table beside the text", parties, table_at(1000, 2300), 1},
                                         {"prose with its own margin", prose, table_at(95, 2000), 1}})
    EXPECT_EQ(_flow_merge_paragraphs(c.lines, 2480, c.page).size(), c.paragraphs) << c.what;
}

// A paragraph is justified only when all its lines but the last reach the
// right edge; ragged-right lines make a left-aligned paragraph, and lines
// all centred (a title over two lines) a centred one.
TEST(FlowMerge, OnlyFlushLinesMakeAJustifiedParagraph) {
  auto set = [](int row, const std::string& words, const std::string& align = "left") {
    auto p = row_line(row, words, 100, 100 + 25 * static_cast<int>(text::length(words)));
    p->align = align;
    return p;
  };
  struct Case {
    std::vector<ParagraphPtr> lines;
    std::string align;
  };
  for (const auto& c : std::vector<Case>{
           {{row_line(0, "Полная строка абзаца"), row_line(1, "вторая полная строка", 100, 1885),
             row_line(2, "последняя.", 100, 600)},
            "justify"},
           {{set(0, "Прошу предоставить мне ежегодный оплачиваемый отпуск продолжительностью"),
             set(1, "четырнадцать календарных дней с 12 мая по 25 мая в соответствии с"),
             set(2, "утверждённым графиком отпусков на текущий год.")},
            "left"},
           {{row_line(0, "ПОЛОЖЕНИЕ О ПОРЯДКЕ ПРИЁМА И ПЕРЕВОДА РАБОТНИКОВ", 300, 1700),
             row_line(1, "В ОБОСОБЛЕННЫЕ ПОДРАЗДЕЛЕНИЯ ОБЩЕСТВА", 320, 1680)},
            "center"},
       }) {
    if (c.align == "center")
      for (const auto& p : c.lines) p->align = "center";
    const auto out = _flow_merge_paragraphs(c.lines, 2480);
    ASSERT_EQ(out.size(), 1u) << c.align;
    EXPECT_EQ(out[0]->align, c.align) << out[0]->text;
  }

  // A paragraph of two lines whose first line ends at the edge: justified
  // after a justified paragraph, left-aligned in ragged-right text, where
  // lines stop short of the edge by less than a word.
  for (const bool ragged : {false, true}) {
    const int rights[] = {1900, ragged ? 1750 : 1895, ragged ? 1760 : 1890, 900};
    std::vector<ParagraphPtr> lines;
    for (int k = 0; k < 4; ++k) lines.push_back(row_line(k, "строка абзаца", 100, rights[k]));
    lines.push_back(row_line(4, "Второй абзац", 160, 1900));
    lines.push_back(row_line(5, "его конец.", 100, 800));
    const auto out = _flow_merge_paragraphs(lines, 2480);
    ASSERT_EQ(out.size(), 2u) << ragged;
    EXPECT_EQ(out[1]->align, ragged ? "left" : "justify") << ragged;
  }
}

// A photographed application: an addressee block of five short lines set in
// at the right, then a paragraph whose margin drifts by 10 px down the page
// (counted in 20-px bins it falls into two, each outnumbered by the
// addressee's). The margin is where the paragraph starts: the addressee's
// lines stay lines of their own, the paragraph one with its first-line
// indent.
TEST(FlowMerge, AMarginDriftingOverAPhotoIsStillTheMargin) {
  std::vector<ParagraphPtr> lines;
  const char* addressee[] = {"Генеральному директору", "ООО «Вектор-Строй»", "Соколову Д. В.",
                             "от инженера отдела снабжения", "Петровой Анны Сергеевны"};
  for (int k = 0; k < 5; ++k) lines.push_back(row_line(k, addressee[k], 1381 + k, 1875));
  const int lefts[] = {358, 358, 359, 359, 362, 364, 366, 368};
  for (int k = 0; k < 8; ++k)
    lines.push_back(row_line(7 + k, k == 0 ? "Прошу предоставить мне ежегодный отпуск" : "продолжение того же абзаца",
                             lefts[k] + (k == 0 ? 135 : 0), k == 7 ? 1200 : 2200));
  const auto out = _flow_merge_paragraphs(lines, 2480);
  ASSERT_EQ(out.size(), 6u) << texts(out).back();
  EXPECT_EQ(out[5]->first_indent_px, 135);
  EXPECT_EQ(out[5]->align, "justify");
}

// A sheet photographed askew: its margin drifts from 381 to 415 px down the
// page. A clause low on it, flush with its next line, has no first-line
// indent, and a paragraph there set in by 120 px is set in by 120, not by
// that plus the drift.
TEST(FlowMerge, AFirstLineIsSetInFromTheMarginBesideIt) {
  std::vector<ParagraphPtr> lines;
  for (int k = 0; k < 18; ++k) {
    const int margin = 381 + 2 * k;
    const bool opens = k % 3 == 0, ends = k % 3 == 2;
    const std::string text = opens ? (k == 15 ? "Абзац с отступом первой строки" : std::to_string(k / 3 + 1) + ".1. Пункт договора")
                                   : ends ? "конец пункта." : "и его продолжение до правого края";
    lines.push_back(row_line(k, text, margin + (k == 15 ? 120 : 0), ends ? 1200 : 2200));
  }
  const auto out = _flow_merge_paragraphs(lines, 2480);
  ASSERT_EQ(out.size(), 6u) << ::testing::PrintToString(texts(out));
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(out[k]->first_indent_px, 0) << out[k]->text;
  EXPECT_EQ(out[5]->first_indent_px, 120);
}

// Under a table, paragraphs of two lines each, their first lines set in
// (on a photo the margin drifts by a few pixels): as many lines start at the
// indent as at the margin, and the first lines, running to the right edge,
// are the longer. The margin is where the lines after the first start; each
// paragraph keeps its first-line indent. Lines hanging under a clause's
// number (the other way round) keep the number's edge as the margin.
TEST(FlowMerge, TheMarginIsWhereTheLinesAfterTheFirstStart) {
  struct Row {
    int left, right;
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<Row> rows;
    Texts out;
    std::vector<int> first_indent;
  };
  const Case cases[] = {
      {"first lines set in",
       {{522, 2300, "Всего оказано услуг на сумму 45 000 рублей, в том числе"},
        {388, 1100, "НДС 7 500 рублей."},
        {526, 2300, "Вышеперечисленные услуги выполнены полностью и в срок."},
        {392, 1500, "Заказчик претензий не имеет."}},
       {"Всего оказано услуг на сумму 45 000 рублей, в том числе НДС 7 500 рублей.",
        "Вышеперечисленные услуги выполнены полностью и в срок. Заказчик претензий не имеет."},
       {134, 136}},
      {"clauses hanging under their numbers",
       {{388, 2300, "1. Исполнитель оказывает услуги по уборке помещений"},
        {488, 1100, "в срок до конца месяца;"},
        {390, 2300, "2. Заказчик принимает оказанные услуги и подписывает"},
        {490, 1500, "акт в течение трёх дней."}},
       {"1. Исполнитель оказывает услуги по уборке помещений в срок до конца месяца;",
        "2. Заказчик принимает оказанные услуги и подписывает акт в течение трёх дней."},
       {-100, -100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ParagraphPtr> in;
    for (size_t k = 0; k < c.rows.size(); ++k)
      in.push_back(row_line(static_cast<int>(k), c.rows[k].text, c.rows[k].left, c.rows[k].right));
    const auto out = _flow_merge_paragraphs(in, 2480);
    ASSERT_EQ(texts(out), c.out);
    for (size_t k = 0; k < out.size(); ++k) EXPECT_EQ(out[k]->first_indent_px, c.first_indent[k]) << k;
  }
}

TEST(FlowMerge, LargerPitchCuts) {
  // Steps 60, 60, 100, 60: median 60, and 100 > 1.6 x 60 = 96.
  auto far = row_line(3, "После интервала", 100, 1900);
  far->top += 40, far->bottom += 40;
  const auto out =
      _flow_merge_paragraphs({row_line(0, "Один"), row_line(1, "два"), row_line(2, "три"), far,
                              line("и конец", 100, 480, 800, 520)},
                             2480);
  EXPECT_EQ(texts(out), (Texts{"Один два три", "После интервала и конец"}));
}

TEST(FlowMerge, SourceIsTheLongestTextAndSizeComesFromIt) {
  auto a = row_line(0, "Коротко", 100, 1900, 12.4);
  auto b = row_line(1, "гораздо более длинная строка", 100, 1900, 12.0);
  b->italic = true;
  auto c = row_line(2, "ещё", 100, 500, 12.5);
  const auto out = _flow_merge_paragraphs({a, b, c}, 2480);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->font_pt, 12.0);
  EXPECT_TRUE(out[0]->italic);
}

TEST(FlowMerge, LeftMarginIsTheMostCommonBin) {
  std::vector<ParagraphPtr> in;
  for (int k = 0; k < 10; ++k) in.push_back(row_line(k, "строка текста", 100, 1900));
  for (int k = 10; k < 13; ++k) in.push_back(row_line(k, "Смещённая строка", 300, 1900));
  const auto out = _flow_merge_paragraphs(in, 2480);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0]->left, 100);
  EXPECT_EQ(out[3]->left, 300);

  // Bins 4 (95) and 5 (105) tie: the smaller wins and body_left is 95, so
  // the 105 lines (10 px in) do not count as indented.
  const auto tie =
      _flow_merge_paragraphs({row_line(0, "раз", 95, 1900), row_line(1, "два", 105, 1900),
                              row_line(2, "три", 95, 1900), row_line(3, "четыре", 105, 1200)},
                             2480);
  ASSERT_EQ(tie.size(), 1u);
  EXPECT_EQ(tie[0]->left, 95);
}

TEST(FlowMerge, OneLineParagraphAlignment) {
  for (const auto& [align, want] : std::vector<std::pair<std::string, std::string>>{
           {"center", "center"}, {"right", "right"}, {"justify", "left"}, {"left", "left"}}) {
    auto a = row_line(0, "Строка", 100, 700);
    a->align = align;
    const auto out = _flow_merge_paragraphs({a, row_line(1, "Другая", 100, 1900)}, 2480);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->align, want) << align;
  }
}

// A printed web page read as one flowing stretch: a title and address line
// set wider than the text, a gap, ragged-right body lines whose right edges
// wander by a word, a gap, a date at the foot's right edge. Letters advance 25 px; lines
// are 40 px high.
TEST(FlowMerge, RaggedLinesUnderAWideHeadStayOneParagraph) {
  auto set = [](int row, const std::string& words, int left) {
    return row_line(row, words, left, left + 25 * static_cast<int>(text::length(words)));
  };
  const std::vector<ParagraphPtr> page{
      set(0, "Optical character recognition - Wikipedia, the free encyclopedia - https://en.wikipedia.org", 20),
      set(2, "Optical character recognition is the electronic conversion of images", 200),
      set(3, "of typed, handwritten or printed text into machine-encoded", 200),
      set(4, "documents, whether from a scanned page or from a photo of a", 200),
      set(5, "document, or from subtitle text superimposed on an image.", 200),
      set(6, "Early versions had to be trained with the pictures of every", 200),
      set(7, "character, and worked on one font at a time.", 200),
      row_line(9, "14/09/16 20:42", 2100, 2450),
  };
  const auto out = _flow_merge_paragraphs(page, 2480);
  // Each body line stops short only where its next word did not fit; the
  // paragraph ends where the next word would have fitted.
  const Texts want{
      "Optical character recognition - Wikipedia, the free encyclopedia - https://en.wikipedia.org",
      "Optical character recognition is the electronic conversion of images of typed, handwritten or printed "
      "text into machine-encoded documents, whether from a scanned page or from a photo of a document, or "
      "from subtitle text superimposed on an image.",
      "Early versions had to be trained with the pictures of every character, and worked on one font at a time.",
      "14/09/16 20:42"};
  EXPECT_EQ(texts(out), want);
}

// A form's approval block at the top right: each line set to the right edge
// from its own left, the second a sentence of its own, the third the code
// line over the form's code boxes. Each stays a right-set line of its own,
// even where the next goes on in lower case (a line set right wraps where
// the page wraps it), and a body line under them joins none.
TEST(FlowMerge, LinesSetToTheRightEdgeStandAsPrinted) {
  auto right = [](int row, const std::string& t, int left, int end = 3389) {
    auto p = row_line(row, t, left, end);
    p->align = "right";
    return p;
  };
  auto out = _flow_merge_paragraphs({right(0, "Унифицированная форма № ТОРГ-12", 2799),
                                     right(1, "Утверждена постановлением Госкомстата России от 25.12.98 № 132", 2320),
                                     right(2, "Форма по ОКУД 0330212", 2810, 3290)},
                                    3508);
  ASSERT_EQ(texts(out), (Texts{"Унифицированная форма № ТОРГ-12",
                               "Утверждена постановлением Госкомстата России от 25.12.98 № 132",
                               "Форма по ОКУД 0330212"}));
  for (const auto& p : out) EXPECT_EQ(p->align, "right") << p->text;

  out = _flow_merge_paragraphs({right(0, "Утверждена постановлением Госкомстата России", 2300),
                                right(1, "от 25.12.98 № 132", 2900),
                                row_line(2, "Грузоотправитель ООО «Альфа», 123456, г. Москва", 100, 1800)},
                               3508);
  ASSERT_EQ(texts(out), (Texts{"Утверждена постановлением Госкомстата России", "от 25.12.98 № 132",
                               "Грузоотправитель ООО «Альфа», 123456, г. Москва"}));
  EXPECT_EQ(out[1]->align, "right");
  EXPECT_EQ(out[2]->align, "left");

  // A book's justified lines read as set to the right: the first after a
  // drop cap, one set in beside a caption. They carry their sentence on in
  // lower case and stay in its paragraph.
  out = _flow_merge_paragraphs({right(0, "We went tip-toeing along a path amongst", 696, 1541),
                                row_line(1, "the trees back towards the end of the", 826, 1541),
                                row_line(2, "together. There was a place on my", 825, 1537),
                                right(3, "ankle that got to itching; but I", 825, 1536),
                                row_line(4, "dasn't scratch it; and then my ear begun to itch", 826, 1536),
                                row_line(5, "and next my back.", 826, 1100)},
                               1600);
  EXPECT_EQ(out.size(), 1u) << texts(out).front();
}

// Lines measured for alignment only (a page of tables or columns: no
// indent of their own). A block set in at the middle under a list (an
// address under a logo) stays where it stands, its lines that reach the
// right edge with it; a line set in by a little stays at the margin, and a
// date standing alone at the right edge stays there.
TEST(FlowMerge, ALineOfItsOwnSetInStandsWhereItStands) {
  auto at = [](int row, const std::string& t, int left, int end, const char* align = "left") {
    auto p = row_line(row, t, left, end);
    p->align = align;
    return p;
  };
  const auto out = _flow_merge_paragraphs(
      {at(0, "• Will sync to standard LinnDrum or Linn 9000 sync tone.", 100, 1300),
       at(1, "• Utilizes ultra high-speed, 8 MHz 80186 16 bit computer.", 100, 1600),
       at(2, "• TEMPO CHANGES may be programmed into a sequence.", 100, 1700),
       at(3, "• Two TRIGGER OUTPUTS may be programmed to output pulses.", 100, 1500),
       at(4, "• Any TIME SIGNATURE may be used, and may be changed.", 100, 1400),
       at(5, "Linn Electronics, Inc.", 800, 1124), at(6, "18720 Oxnard Street, Tarzana, CA 91356", 803, 1900, "right"),
       at(7, "(818) 708-8131 TELEX #298949 LINN UR", 800, 1895, "right"), at(8, "Отпечатано в типографии", 160, 700),
       at(10, "«12» марта 2024 года", 1500, 1900, "right")},
      2000);
  struct Want {
    std::string align;
    int indent;
  };
  const std::vector<Want> want = {{"left", 0},   {"left", 0},   {"left", 0},   {"left", 0}, {"left", 0},
                                  {"left", 700}, {"left", 703}, {"left", 700}, {"left", 0}, {"right", 0}};
  ASSERT_EQ(out.size(), want.size()) << ::testing::PrintToString(texts(out));
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(out[k]->align, want[k].align) << out[k]->text;
    EXPECT_EQ(out[k]->indent_px, want[k].indent) << out[k]->text;
  }
}

}  // namespace
}  // namespace orvanta::pagemind
