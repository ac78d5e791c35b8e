// A multi-page document built from page records as recognition leaves them
// (one record per printed line, at its scan position), holding what the
// writers have to lay out right: a label/value grid, paragraphs with a
// first-line indent, a bulleted list, merged cells (some out of range), two
// columns of running text with a narrow gutter, a table among many lines
// (the positioned page), and a cell longer than a worksheet cell holds.
// Alongside, what a reader of the scan knows: which lines stand in which
// column, and which paragraphs have only a first-line indent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind::testing {

struct IndentedParagraph {
  ParagraphPtr first;  // the indented first line
  ParagraphPtr next;   // the line below it, at the paragraph's left edge
};

struct ColumnLine {
  ParagraphPtr line;
  int column = 0;  // 0 = left
};

struct WritersDocument {
  std::vector<LayoutPage> pages;
  std::vector<ColumnLine> column_lines;
  std::vector<IndentedParagraph> indented;
  // The table placed among lines on page 3, and that page's index.
  TablePtr placed_table;
  size_t placed_page = 0;
};

namespace writers_doc {

// Page geometry at 300 dpi: an A4 sheet whose text area matches the writers'
// text width, so positions in the document and on the scan compare directly.
inline constexpr int PAGE_W = 2480;
inline constexpr int PAGE_H = 3508;
inline constexpr int LEFT = 236;
inline constexpr int RIGHT = 2244;
inline constexpr int LINE_H = 42;  // a 12 pt line box
inline constexpr int PITCH = 62;
inline constexpr double CHAR_W = 22.5;  // a 12 pt character, on average

class Words {
 public:
  // Deterministic running text: words taken in a fixed pseudo-random order.
  std::string line(size_t chars) {
    static const char* const W[] = {
        "поставщик", "обязуется", "передать", "покупателю", "товар", "в", "количестве", "и", "сроки",
        "указанные", "спецификации", "к", "настоящему", "договору", "оплата", "производится", "безналичным",
        "расчётом", "на", "счёт", "продавца", "течение", "десяти", "банковских", "дней", "с", "момента",
        "получения", "счёта", "качество", "должно", "соответствовать", "стандартам", "приёмка", "по",
        "накладной", "стороны", "несут", "ответственность", "за", "неисполнение", "обязательств",
        "порядке", "предусмотренном", "законодательством", "споры", "решаются", "путём", "переговоров"};
    std::string out;
    while (true) {
      state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
      const std::string w = W[(state_ >> 33) % (sizeof W / sizeof W[0])];
      const size_t len = out.empty() ? 0 : chars_of(out) + 1;
      if (!out.empty() && len + chars_of(w) > chars) break;
      out += (out.empty() ? "" : " ") + w;
    }
    return out;
  }

 private:
  static size_t chars_of(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  }
  std::uint64_t state_ = 20240517;
};

inline ParagraphPtr line_at(int left, int top, int right, std::string text, double pt = 12, int indent_px = 0,
                            bool bold = false, std::string align = "left") {
  auto p = std::make_shared<Paragraph>();
  p->text = std::move(text);
  p->font_pt = pt;
  p->left = left;
  p->top = top;
  p->right = right;
  p->bottom = top + static_cast<int>(LINE_H * pt / 12.0);
  p->indent_px = indent_px;
  p->bold = bold;
  p->align = std::move(align);
  return p;
}

inline int width_of(const std::string& text, double pt = 12) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return static_cast<int>(n * CHAR_W * pt / 12.0);
}

// A paragraph of `n` lines between `left` and `right` from `top`: the first
// line indented by `indent` (marked in indent_px, as recognition of a single
// column marks it), the last one short. Returns the lines; `top` moves on.
inline std::vector<ParagraphPtr> paragraph(Words& w, int left, int right, int& top, int n, int indent,
                                           bool mark_indent = true) {
  std::vector<ParagraphPtr> out;
  const size_t full = static_cast<size_t>((right - left) / CHAR_W);
  for (int i = 0; i < n; ++i) {
    const int l = i == 0 ? left + indent : left;
    const bool last = i == n - 1 && n > 1;
    const std::string t = w.line(last ? full / 2 : (i == 0 ? full - static_cast<size_t>(indent / CHAR_W) : full));
    const int r = last ? std::min(right, l + width_of(t)) : right;
    out.push_back(line_at(l, top, r, t, 12, i == 0 && mark_indent ? indent : 0));
    top += PITCH;
  }
  return out;
}

}  // namespace writers_doc

inline WritersDocument make_writers_document() {
  using namespace writers_doc;
  WritersDocument doc;
  Words w;
  auto page_of = [](int number) {
    LayoutPage p;
    p.page_number = number;
    p.width_px = PAGE_W;
    p.height_px = PAGE_H;
    p.dpi = 300;
    return p;
  };
  auto add = [](LayoutPage& p, const std::vector<ParagraphPtr>& lines) {
    for (const auto& l : lines) p.elements.push_back(l);
  };

  // Page 1: a contract.
  {
    auto p = page_of(1);
    int top = 240;
    const std::string title = "ДОГОВОР ПОСТАВКИ № 17";
    const int tw = width_of(title, 16);
    p.elements.push_back(line_at((PAGE_W - tw) / 2, top, (PAGE_W + tw) / 2, title, 16, 0, true, "center"));
    top += 150;
    const char* const labels[] = {"Поставщик:", "Покупатель:", "Основание:", "Срок поставки:"};
    const char* const values[] = {"ООО «Северный ветер», ИНН 7701234567, КПП 770101001",
                                  "АО «Южный порт», ИНН 2301765432, КПП 230101001",
                                  "счёт № 45 от 12 марта 2024 года и спецификация № 2",
                                  "до 30 апреля 2024 года включительно, партиями"};
    for (int i = 0; i < 4; ++i) {
      p.elements.push_back(line_at(LEFT, top, LEFT + width_of(labels[i]), labels[i]));
      p.elements.push_back(line_at(880, top, 880 + width_of(values[i]), values[i]));
      top += 70;
    }
    top += 60;
    // A two-line paragraph: its first line is the longer one, so it speaks
    // for the paragraph, with its first-line indent mark.
    auto para1 = paragraph(w, LEFT, RIGHT, top, 2, 148);
    add(p, para1);
    doc.indented.push_back({para1[0], para1[1]});
    auto para2 = paragraph(w, LEFT, RIGHT, top, 4, 148);
    add(p, para2);
    doc.indented.push_back({para2[0], para2[1]});
    top += 30;
    p.elements.push_back(line_at(LEFT, top, LEFT + width_of("Стороны договорились о следующем:"),
                                 "Стороны договорились о следующем:"));
    top += PITCH;
    for (int i = 0; i < 3; ++i) {
      const std::string t = "• " + w.line(i == 1 ? 86 : 50);
      p.elements.push_back(line_at(LEFT, top, i == 1 ? RIGHT : LEFT + width_of(t), t));
      top += PITCH;
      if (i == 1) {  // a continuation line at the hanging indent
        const std::string c = w.line(40);
        p.elements.push_back(line_at(LEFT + 45, top, LEFT + 45 + width_of(c), c));
        top += PITCH;
      }
    }
    top += 60;
    // A ruled table with a merged cell over a filled cell, and spans that
    // reach past the table.
    auto t = std::make_shared<Table>();
    t->rows = {{"Наименование", "Количество", "Цена"},
               {"Болт М8", "120", "15,50"},
               {"Итого", "примечание к итогу", "1860,00"}};
    t->top = top;
    t->bbox = BoxI{LEFT, top, RIGHT, top + 240};
    t->col_edges = std::vector<double>{LEFT, 1200, 1700, RIGHT};
    t->row_edges = std::vector<double>{double(top), top + 80.0, top + 160.0, top + 240.0};
    t->h_spans = std::vector<Span>{{2, 0, 1}, {1, 1, 4}};
    t->v_spans = std::vector<Span>{{2, 0, 5}};
    p.elements.push_back(t);
    top += 300;
    add(p, paragraph(w, LEFT, RIGHT, top, 3, 148));
    doc.pages.push_back(std::move(p));
  }

  // Page 2: two columns of running text with a 53 px gutter, stored column
  // by column, between full-width text.
  {
    auto p = page_of(2);
    int top = 240;
    const std::string head = "Порядок исполнения обязательств";
    const int hw = width_of(head, 16);
    p.elements.push_back(line_at((PAGE_W - hw) / 2, top, (PAGE_W + hw) / 2, head, 16, 0, true, "center"));
    top += 130;
    auto intro = paragraph(w, LEFT, RIGHT, top, 3, 148);
    add(p, intro);
    doc.indented.push_back({intro[0], intro[1]});
    top += 60;
    const int col_l[2] = {LEFT, 1266};
    const int col_r[2] = {1213, RIGHT};
    const int col_top = top;
    for (int c = 0; c < 2; ++c) {
      int y = col_top;
      const std::string h = c == 0 ? "Приёмка товара" : "Расчёты сторон";
      auto hl = line_at(col_l[c], y, col_l[c] + width_of(h), h, 12, 0, true);
      p.elements.push_back(hl);
      doc.column_lines.push_back({hl, c});
      y += PITCH;
      const int sizes[2][3] = {{6, 5, 6}, {5, 6, 3}};
      for (int k = 0; k < 3; ++k) {
        auto lines = paragraph(w, col_l[c], col_r[c], y, sizes[c][k], 60, false);
        for (const auto& l : lines) {
          p.elements.push_back(l);
          doc.column_lines.push_back({l, c});
        }
        doc.indented.push_back({lines[0], lines[1]});
      }
      top = std::max(top, y);
    }
    top += 70;
    const std::string tail = "Заключительные положения";
    p.elements.push_back(line_at(LEFT, top, LEFT + width_of(tail), tail, 12, 0, true));
    top += PITCH;
    add(p, paragraph(w, LEFT, RIGHT, top, 3, 148));
    doc.pages.push_back(std::move(p));
  }

  // Page 3: a table standing among many lines, in the page's lower half.
  {
    auto p = page_of(3);
    int top = 240;
    for (int k = 0; k < 7; ++k) add(p, paragraph(w, LEFT, RIGHT, top, 4, 148));
    top += 60;
    auto t = std::make_shared<Table>();
    t->rows = {{"Показатель", "Значение"}, {"Масса нетто", "1250 кг"}, {"Объём", "4,2 куб. м"}};
    t->top = top;
    t->bbox = BoxI{400, top, 2000, top + 270};
    t->col_edges = std::vector<double>{400, 900, 2000};
    t->row_edges = std::vector<double>{double(top), top + 90.0, top + 180.0, top + 270.0};
    p.elements.push_back(t);
    doc.placed_table = t;
    doc.placed_page = 2;
    top += 330;
    for (int k = 0; k < 2; ++k) add(p, paragraph(w, LEFT, RIGHT, top, 4, 148));
    doc.pages.push_back(std::move(p));
  }

  // Page 4: a register whose note is longer than a worksheet cell holds.
  {
    auto p = page_of(4);
    int top = 240;
    add(p, paragraph(w, LEFT, RIGHT, top, 2, 148));
    std::string note;
    while (note.size() < 80000) note += w.line(80) + ". ";  // 40,000 characters and more
    auto t = std::make_shared<Table>();
    t->rows = {{"Номер", "Примечание"}, {"1", note}};
    t->top = top + 40;
    t->bbox = BoxI{LEFT, top + 40, RIGHT, top + 400};
    t->col_edges = std::vector<double>{LEFT, 600, RIGHT};
    p.elements.push_back(t);
    doc.pages.push_back(std::move(p));
  }
  return doc;
}

}  // namespace orvanta::pagemind::testing
