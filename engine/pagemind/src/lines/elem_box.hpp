// The box of any page element in page pixels, as (left, top, right, bottom)
// with every value truncated toward zero: a table's bbox (or a zero-size box
// at its top), a paragraph's or picture's edges, a form table's outer grid
// edges. The definitions live with the DOCX units, which measure with them too;
// page analyses include this small header instead of the writer's.
#pragma once

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

BoxI _elem_box(const Element& el);
BoxI _elem_box(const Paragraph& el);
BoxI _elem_box(const Picture& el);
BoxI _elem_box(const Table& el);
BoxI _elem_box(const FormTable& el);

}  // namespace orvanta::pagemind
