// The box of any page element in page pixels, as (left, top, right, bottom)
// with every value truncated toward zero. Page analyses and the document
// writers measure elements with it.
#pragma once

#include <cmath>
#include <stdexcept>
#include <variant>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

inline int elem_box_trunc(double v) { return static_cast<int>(std::trunc(v)); }

inline BoxI _elem_box(const Table& t) {
  if (t.bbox) return *t.bbox;
  return {0, t.top, 0, t.top};
}
inline BoxI _elem_box(const Paragraph& p) { return {p.left, p.top, p.right, p.bottom}; }
inline BoxI _elem_box(const Picture& p) { return {p.left, p.top, p.right(), p.bottom()}; }
inline BoxI _elem_box(const FormTable& f) {
  if (f.xs.empty() || f.ys.empty()) throw std::invalid_argument("form table without grid edges");
  return {elem_box_trunc(f.xs.front()), elem_box_trunc(f.ys.front()), elem_box_trunc(f.xs.back()),
          elem_box_trunc(f.ys.back())};
}

// Any element; a null record is an error.
inline BoxI _elem_box(const Element& el) {
  return std::visit(
      [](const auto& p) -> BoxI {
        if (!p) throw std::invalid_argument("page element is empty");
        return _elem_box(*p);
      },
      el);
}

}  // namespace orvanta::pagemind
