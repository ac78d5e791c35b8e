// A page as recognition leaves it from a dense scan: a Letter sheet at
// 300 dpi set in 9.5-pt type from margin to margin (half an inch all round),
// sixty-five lines in paragraphs of eight with a first-line indent. Written
// at 12 pt on A4 with the usual margins it takes two pages.
#pragma once

#include "orvanta/layout/text.hpp"
#include "writers_document.hpp"

namespace orvanta::pagemind::testing {

inline LayoutPage dense_letter_page() {
  using namespace writers_doc;
  constexpr int W = 2550, H = 3300, MARGIN = 150, LINE = 36, STEP = 46;
  constexpr double CHAR = CHAR_W * 9.5 / 12.0;
  LayoutPage p;
  p.page_number = 1;
  p.width_px = W;
  p.height_px = H;
  p.dpi = 300;
  Words w;
  const size_t full = static_cast<size_t>((W - 2 * MARGIN) / CHAR);
  int top = MARGIN;
  for (int k = 0; top + LINE <= H - MARGIN; ++k, top += STEP) {
    const int at = k % 8;
    const int left = MARGIN + (at == 0 ? 60 : 0);
    const std::string t = w.line(at == 7 ? full / 2 : full - (at == 0 ? 4 : 0));
    auto l = std::make_shared<Paragraph>();
    l->text = t;
    l->font_pt = 9.0;  // 36 px of full line at 300 dpi
    l->left = left;
    l->right = at == 7 ? left + static_cast<int>(text::length(t) * CHAR) : W - MARGIN;
    l->top = top;
    l->bottom = top + LINE;
    l->indent_px = at == 0 ? 60 : 0;
    p.elements.push_back(l);
  }
  return p;
}

}  // namespace orvanta::pagemind::testing
