// Alignment judged against the text edges of the line's column, not of its
// XY-cut leaf.
#include "lines/column_align.hpp"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "../positioned/page_fixtures.hpp"

namespace orvanta::pagemind {
namespace {

using sizetest::line;

struct Page {
  std::vector<Element> elements;
  std::vector<BoxF> leaves;
  // A line in a leaf of its own (as the XY-cut gives a centred head), or in
  // the last leaf opened with `leaf`.
  ParagraphPtr add(const std::string& text, int left, int top, int right, bool own_leaf = false) {
    auto p = line(text, left, top, right, top + 46, 11.0, "left");
    elements.push_back(p);
    if (own_leaf) leaves.push_back({double(left), double(top), double(right), double(top + 46)});
    else grow(p);
    return p;
  }
  void leaf() { leaves.push_back({1e9, 1e9, -1e9, -1e9}); }
  void grow(const ParagraphPtr& p) {
    auto& l = leaves.back();
    l = {std::min<double>(l[0], p->left), std::min<double>(l[1], p->top), std::max<double>(l[2], p->right),
         std::max<double>(l[3], p->bottom)};
  }
};

// A contract scanned at 300 dpi: clause text and list items set in under
// hanging numbers (so that more text starts 150 px in than at the margin,
// whose lines OCR puts at 296 to 301), centred heads each in a leaf of its
// own, a date at the right edge, a head over the signature block.
TEST(ColumnAlign, HeadsAndDatesAgainstTheTextNotTheirLeaf) {
  Page pg;
  const auto title = pg.add("ДОГОВОР № 17/26", 974, 256, 1624, true);
  const auto date = pg.add("«12» марта 2026 г.", 1919, 505, 2301, true);
  pg.leaf();
  pg.add("Общество с ограниченной ответственностью «Северный склад», именуемое в", 445, 597, 2300);
  pg.add("дальнейшем «Заказчик», в лице директора Орловой Полины Павловны, действующей на", 296, 663, 2299);
  pg.add("основании устава, с одной стороны, и индивидуальный предприниматель Смирнов Иван", 297, 729, 2300);
  pg.add("договор о нижеследующем.", 301, 795, 882);
  const auto head = pg.add("1. ПРЕДМЕТ ДОГОВОРА", 1009, 982, 1594, true);
  pg.leaf();
  for (int k = 0; k < 6; ++k)
    pg.add("— Предоставить Исполнителю ключи от ворот и помещения охраны по описи", 449, 1100 + 60 * k, 2300);
  pg.leaf();
  const auto sign_head = pg.add("5. ПОДПИСИ СТОРОН", 1032, 2887, 1569);
  pg.add("Заказчик: ________________________ / П. П. Орлова /", 298, 2958, 1454);
  pg.add("Исполнитель: ________________________ / И. И. Смирнов /", 299, 3070, 1583);
  _align_in_columns(pg.elements, pg.leaves);
  EXPECT_EQ(title->align, "center");
  EXPECT_EQ(head->align, "center");
  EXPECT_EQ(sign_head->align, "center");  // "right" inside its leaf
  EXPECT_EQ(date->align, "right");
  for (const auto& e : pg.elements) {
    auto p = element_as<Paragraph>(e);
    if (p != title && p != head && p != sign_head && p != date) {
      EXPECT_EQ(p->align, "left") << p->text;
    }
  }
}

// Two text columns under a title across the page: lines and a centred head
// of the right column stand against that column's edges.
TEST(ColumnAlign, LinesOfATextColumnAgainstTheirColumn) {
  Page pg;
  const auto title = pg.add("Служебные программы и ключи", 900, 200, 1580, true);
  pg.leaf();
  for (int k = 0; k < 5; ++k) pg.add("строка левой колонки из нескольких слов", 236, 400 + 60 * k, 1210);
  pg.leaf();
  const auto head = pg.add("Раздел второй", 1550, 400, 1930);
  std::vector<ParagraphPtr> right;
  for (int k = 1; k < 6; ++k) right.push_back(pg.add("строка правой колонки из нескольких слов", 1266, 400 + 60 * k, 2244));
  right.push_back(pg.add("конец абзаца.", 1266, 760, 1700));
  _align_in_columns(pg.elements, pg.leaves);
  EXPECT_EQ(title->align, "center");
  EXPECT_EQ(head->align, "center");
  for (const auto& p : right) EXPECT_EQ(p->align, "left") << p->text;
}

// A photographed form: a header block of labelled lines stands beside a
// short block at the left, over a signature block (a column beside another)
// as wide as the short block's column; the header's lines that end where the
// signature block's column ends are its own lines, set left, not lines of
// that column set to its right edge.
TEST(ColumnAlign, AHeaderBlockReachingOutOfAColumnIsNotItsLines) {
  Page pg;
  pg.leaf();
  pg.add("Универсальный", 265, 221, 514);
  pg.add("передаточный документ", 265, 258, 645);
  pg.leaf();
  std::vector<ParagraphPtr> header;
  header.push_back(pg.add("Счет-фактура № 45 от 12.03.2024", 752, 229, 1249));
  header.push_back(pg.add("Адрес: 123456, г. Москва, ул. Ленина, д. 1", 752, 334, 1347));
  header.push_back(pg.add("Грузоотправитель и его адрес: он же", 754, 403, 1280));
  header.push_back(pg.add("Грузополучатель и его адрес: АО «Бета», г. Санкт-Петербург", 754, 439, 1870));
  pg.leaf();
  pg.add("Товар (груз) передал / услуги, результаты работ сдал", 269, 1711, 1059);
  pg.add("Генеральный директор ____________ Петров А. В.", 270, 1747, 1020);
  pg.add("Ответственный за оформление: бухгалтер ____________ Сидорова Е. Н.", 269, 1852, 1346);
  pg.leaf();
  pg.add("Товар (груз) получил / услуги, результаты работ принял", 1793, 1695, 2574);
  pg.add("Дата получения (приемки) «12» марта 2024 г.", 1794, 1767, 2432);
  pg.add("Ответственный за оформление: кладовщик ___________ Орлова М. С.", 1796, 1832, 2805);
  _align_in_columns(pg.elements, pg.leaves);
  for (const auto& p : header) EXPECT_EQ(p->align, "left") << p->text;
}

// A book page with a picture set into the text at the left: the lines beside
// the picture stand against the edges of the text beside it, not against the
// page's text under the picture.
TEST(ColumnAlign, LinesBesideAPictureAgainstTheTextBesideIt) {
  Page pg;
  auto pic = std::make_shared<Picture>();
  pic->left = 60;
  pic->top = 300;
  pic->image = cv::Mat(1300, 700, CV_8UC3, cv::Scalar(255, 255, 255));
  pg.elements.push_back(pic);
  pg.leaf();
  std::vector<ParagraphPtr> beside;
  for (int k = 0; k < 8; ++k) beside.push_back(pg.add("the trees back towards the end of the", 826, 380 + 58 * k, 1541));
  for (int k = 0; k < 4; ++k) pg.add("ankle that got to itching; but I dasn't scratch it; and then", 456, 1700 + 58 * k, 1541);
  _align_in_columns(pg.elements, pg.leaves);
  for (const auto& p : beside) EXPECT_EQ(p->align, "left") << p->top;
}

// A wide line of a page's text set in equally on both sides by a few per cent
// of its column (a title of large type over a picture and a paragraph) is
// centred when it stands alone; a full-width line, a short line at the
// margin, an indented one-line paragraph and a line inside a paragraph are not.
TEST(ColumnAlign, ALoneWideLineSetInEquallyOnBothSidesIsCentred) {
  struct Case {
    const char* what;
    int left, top, right;
    const char* align;
  };
  const std::vector<Case> cases = {
      {"title inset 64 and 64", 300, 200, 2180, "center"},
      {"title inset 64 and 60", 300, 200, 2184, "center"},
      {"insets 64 and 160", 300, 200, 2084, "left"},
      {"full width", 236, 200, 2240, "left"},
      {"short at the margin", 236, 200, 900, "left"},
      {"indented one-line paragraph", 354, 200, 1500, "left"},
      {"inside a paragraph", 300, 840, 2180, "left"},
  };
  for (const Case& c : cases) {
    Page pg;
    pg.leaf();
    for (int k = 0; k < 4; ++k) pg.add("строка абзаца текста во всю ширину колонки", 236, 600 + 60 * k, 2244);
    const auto line = pg.add("Строка испытания", c.left, c.top, c.right);
    _align_in_columns(pg.elements, pg.leaves);
    EXPECT_EQ(line->align, c.align) << c.what;
  }
}

// Two ruled tables side by side, each under its own title, under the page's
// centred title, and a line of text under them that ends short of the right
// table: the titles stand against the tables they stand over (the page's
// title against both), not against the text lines alone, by which the page's
// title and the right table's title read as set to the right.
TEST(ColumnAlign, TitlesOverTablesAgainstTheTables) {
  Page pg;
  const auto title = pg.add("Склад № 2: остатки и поступления на 12.03.2024", 841, 126, 1640, true);
  const auto left_title = pg.add("Остатки товаров", 120, 272, 396, true);
  const auto right_title = pg.add("Поступления за неделю", 1197, 273, 1593, true);
  for (const BoxI box : {BoxI{114, 359, 1109, 732}, BoxI{1191, 359, 2367, 733}}) {
    auto t = std::make_shared<Table>();
    t->rows = {{"a", "b"}, {"c", "d"}};
    t->bbox = box;
    pg.elements.push_back(t);
  }
  const auto note = pg.add("Остатки сверены с карточками учета. Заведующий складом", 120, 804, 1496, true);
  _align_in_columns(pg.elements, pg.leaves);
  EXPECT_EQ(title->align, "center");
  EXPECT_EQ(left_title->align, "left");
  EXPECT_EQ(right_title->align, "left");
  EXPECT_EQ(note->align, "left");
}

}  // namespace
}  // namespace orvanta::pagemind
