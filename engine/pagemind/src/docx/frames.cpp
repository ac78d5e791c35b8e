// Absolute frames for paragraphs and page-anchored floating tables.
//
// Both elements go to their place in the schema's property sequence: a frame
// after a paragraph's style reference, the table position right after the
// table's style reference (or first), which is where strict readers look.
#include <algorithm>
#include <string>

#include "docx/blocks.hpp"

namespace orvanta::pagemind {

namespace {

void attr(pugi::xml_node e, const char* name, long v) {
  e.append_attribute(name) = std::to_string(v).c_str();
}

}  // namespace

void _set_frame(docx::Paragraph p, long x_tw, long y_tw, long w_tw, const char* wrap) {
  auto frame = docx::add_property(p.pPr(), "w:framePr");
  attr(frame, "w:w", std::max(1L, w_tw));
  frame.append_attribute("w:hAnchor") = "page";
  frame.append_attribute("w:vAnchor") = "page";
  attr(frame, "w:x", x_tw);
  attr(frame, "w:y", y_tw);
  frame.append_attribute("w:wrap") = wrap;
}

void _set_table_position(docx::Table table, long x_tw, long y_tw, const char* vert_anchor) {
  auto pr = table.tblPr();
  auto pos = docx::add_property(pr, "w:tblpPr");
  pos.append_attribute("w:vertAnchor") = vert_anchor;
  pos.append_attribute("w:horzAnchor") = "page";
  attr(pos, "w:tblpX", x_tw);
  attr(pos, "w:tblpY", y_tw);
  for (const char* a : {"w:leftFromText", "w:rightFromText", "w:topFromText", "w:bottomFromText"})
    pos.append_attribute(a) = "0";
  docx::add_property(pr, "w:tblOverlap").append_attribute("w:val") = "never";
}

}  // namespace orvanta::pagemind
