// Record builders shared by the band layout tests.
#pragma once

#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "orvanta/layout/records.hpp"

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

}  // namespace orvanta::pagemind::testing
