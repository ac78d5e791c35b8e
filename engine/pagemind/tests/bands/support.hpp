// Record builders shared by the band layout tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "orvanta/layout/records.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind::testing {

inline ParagraphPtr para_at(int left, int top, int right, int bottom, std::string text = "строка текста",
                            double pt = 12) {
  auto p = std::make_shared<Paragraph>();
  p->text = std::move(text);
  p->font_pt = pt;
  p->left = left;
  p->top = top;
  p->right = right;
  p->bottom = bottom;
  return p;
}

inline PicturePtr pic_at(int left, int top, int w, int h, int dpi = 300) {
  auto p = std::make_shared<Picture>();
  p->image = cv::Mat(std::max(h, 0), std::max(w, 0), CV_8UC3, cv::Scalar(30, 120, 200));
  p->left = left;
  p->top = top;
  p->dpi = dpi;
  return p;
}

inline TablePtr table_at(int left, int top, int right, int bottom, int rows = 2, int cols = 2) {
  auto t = std::make_shared<Table>();
  t->rows.assign(static_cast<size_t>(rows), std::vector<std::string>(static_cast<size_t>(cols), "ячейка"));
  t->top = top;
  t->bbox = BoxI{left, top, right, bottom};
  return t;
}

inline LayoutPage page_of(int w, int h, std::vector<Element> els, int dpi = 300) {
  LayoutPage p;
  p.page_number = 1;
  p.width_px = w;
  p.height_px = h;
  p.dpi = dpi;
  p.elements = std::move(els);
  return p;
}

// A page set in two columns of running text (53 px gutter at 1213..1266)
// between full-width text: the intro's last line is short and ends well
// inside the left column, the left column runs two lines longer, and a
// heading set off by a blank line follows the columns.
struct TwoColumns {
  std::vector<Element> els;
  std::vector<ParagraphPtr> left, right;
  ParagraphPtr intro_end, heading;
};

inline TwoColumns two_columns() {
  const std::string words = "строка текста колонки из нескольких слов подряд";
  TwoColumns t;
  for (int i = 0; i < 2; ++i) t.els.push_back(para_at(236, 100 + 62 * i, 2244, 142 + 62 * i, words + " и дальше"));
  t.intro_end = para_at(236, 224, 1000, 266, words);
  t.els.push_back(t.intro_end);
  for (int i = 0; i < 12; ++i) {
    const int y = 330 + 62 * i;
    t.left.push_back(para_at(236, y, i == 0 ? 700 : 1213, y + 42, i == 0 ? "Приёмка товара" : words));
    if (i < 10) t.right.push_back(para_at(1266, y, i == 9 ? 1800 : 2244, y + 42, words));
  }
  for (auto& p : t.left) t.els.push_back(p);
  for (auto& p : t.right) t.els.push_back(p);
  t.heading = para_at(236, 330 + 62 * 12 + 70, 800, 330 + 62 * 12 + 112, "Заключение");
  t.els.push_back(t.heading);
  t.els.push_back(para_at(236, 330 + 62 * 14 + 70, 2244, 330 + 62 * 14 + 112, words + " и конец"));
  return t;
}

// A form's blocks set side by side on a landscape page (3508 px wide): the
// status box (short lines, few of them, a narrow column) beside the header
// lines, the goods table, and under it the two halves of the signature
// block, a rule apart, their lines of several words each, row for row.
struct SideBlocks {
  std::vector<Element> els;
  std::vector<ParagraphPtr> status, header, left_half, right_half;
};

inline SideBlocks side_blocks() {
  SideBlocks b;
  // 8-pt type at 300 dpi: about 17 px a character.
  auto chars = [](const char* t) { return static_cast<int>(orvanta::text::length(t)); };
  const char* status[] = {"Универсальный", "передаточный документ", "Статус: 1", "1 — счет-фактура и",
                          "передаточный документ (акт)"};
  const char* header[] = {"Счет-фактура № 45 от 12.03.2024", "Исправление № -- от --", "Продавец: ООО «Альфа»",
                          "Адрес: 123456, г. Москва, ул. Ленина, д. 1", "ИНН/КПП продавца: 7701234567/770101001",
                          "Грузоотправитель и его адрес: он же", "Покупатель: АО «Бета»"};
  for (int i = 0; i < 7; ++i) {
    const int y = 130 + 38 * i;
    if (i < 5) b.status.push_back(para_at(125, y, 125 + 17 * chars(status[i]), y + 32, status[i], 8));
    b.header.push_back(para_at(650, y, 650 + 17 * chars(header[i]), y + 32, header[i], 8));
  }
  const char* left[] = {"Товар (груз) передал / услуги, результаты работ сдал",
                        "Генеральный директор ____________ Петров А. В.",
                        "Дата отгрузки, передачи (сдачи) «12» марта 2024 г.",
                        "Составитель документа: ООО «Альфа»"};
  const char* right[] = {"Товар (груз) получил / услуги, результаты работ принял",
                         "Директор ____________ Смирнов И. П.", "Дата получения (приемки) «12» марта 2024 г.",
                         "Получатель документа: АО «Бета»"};
  for (int i = 0; i < 4; ++i) {
    const int y = 1730 + 38 * i;
    b.left_half.push_back(para_at(130, y, 130 + 17 * chars(left[i]), y + 32, left[i], 8));
    b.right_half.push_back(para_at(1760, y, 1760 + 17 * chars(right[i]), y + 32, right[i], 8));
  }
  for (const auto* v : {&b.status, &b.header, &b.left_half, &b.right_half})
    for (const auto& p : *v) b.els.push_back(p);
  b.els.push_back(table_at(118, 730, 3390, 1490, 8, 15));
  return b;
}

// Two ruled tables side by side, each under its own title, between a title
// centred over the page and a line under the tables: stock on the left
// (7 x 5), receipts on the right (7 x 6).
struct SideTables {
  std::vector<Element> els;
  ParagraphPtr page_title, left_title, right_title, under;
  TablePtr left, right;
};

inline SideTables side_tables(int title_top = 126) {
  SideTables t;
  t.page_title = para_at(841, title_top, 1640, title_top + 31, "Склад № 2: остатки и поступления на 12.03.2024", 8);
  t.left_title = para_at(120, 272, 396, 303, "Остатки товаров", 8);
  t.right_title = para_at(1197, 273, 1593, 303, "Поступления за неделю", 8);
  t.left = table_at(114, 359, 1109, 732, 7, 5);
  t.right = table_at(1191, 359, 2367, 733, 7, 6);
  t.under = para_at(120, 804, 1496, 845, "Остатки сверены с карточками учета. Заведующий складом П. П. Орлова", 8);
  t.els = {t.page_title, t.left_title, t.left, t.right_title, t.right, t.under};
  return t;
}

}  // namespace orvanta::pagemind::testing
