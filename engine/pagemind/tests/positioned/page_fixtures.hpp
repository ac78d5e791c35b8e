// Page records built by hand for the size and reflow tests.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../support/env_guard.hpp"
#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind::sizetest {

// Builds layout pages from hand-placed lines, tables and ruled forms, and reads the paragraphs
// back after a pass has changed them. Coordinates are page pixels and sizes are points; page_of
// joins the elements in the given order. Elements are held by shared pointers, so a test can keep
// one and see the changes made through the page.
inline ParagraphPtr line(std::string text, int left, int top, int right, int bottom,
                         double font_pt = 12.0, std::string align = "left") {
  auto p = std::make_shared<Paragraph>();
  p->text = std::move(text);
  p->left = left;
  p->top = top;
  p->right = right;
  p->bottom = bottom;
  p->font_pt = font_pt;
  p->align = std::move(align);
  return p;
}

inline TablePtr table_at(int left, int top, int right, int bottom) {
  auto t = std::make_shared<Table>();
  t->rows = {{"a", "b"}, {"c", "d"}};
  t->top = top;
  // A table with only a top takes no part in the room measurements, so the box is set as well.
  t->bbox = BoxI{left, top, right, bottom};
  return t;
}

inline FormTablePtr form_at(int left, int top, int right, int bottom) {
  auto f = std::make_shared<FormTable>();
  f->xs = {double(left), double(right)};
  f->ys = {double(top), double(bottom)};
  return f;
}

inline LayoutPage page_of(std::vector<Element> elements, int width_px = 2480, int dpi = 300) {
  LayoutPage page;
  page.elements = std::move(elements);
  page.width_px = width_px;
  page.height_px = 3508;
  page.dpi = dpi;
  return page;
}

// Skips tables and forms, so positions here can differ from those para_at takes.
inline std::vector<double> sizes_of(const LayoutPage& page) {
  std::vector<double> out;
  for (const auto& el : page.elements)
    if (auto p = element_as<Paragraph>(el)) out.push_back(p->font_pt);
  return out;
}

// The index counts elements of every type. The paragraph stays writable although the page is
// const.
inline ParagraphPtr para_at(const LayoutPage& page, size_t i) {
  return element_as<Paragraph>(page.elements.at(i));
}

// Sets (or clears, with nullopt) an environment variable for one scope.
using ScopedEnv = ::orvanta::pagemind::testing::EnvGuard;

}  // namespace orvanta::pagemind::sizetest
