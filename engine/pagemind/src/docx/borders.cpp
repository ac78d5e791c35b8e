// Table borders, cell borders and cell margins.
#include <string>

#include "docx/blocks.hpp"

namespace orvanta::pagemind {

// Writes border and margin settings directly into the table and cell property elements. Each
// setter removes the element it is about to write and adds it anew, so a repeated call replaces
// the earlier setting instead of leaving two. The borderless setter drops the table style too,
// since a style can bring rules of its own.
void _set_table_borderless(docx::Table table) {
  auto pr = table.tblPr();
  docx::remove_children(pr, "w:tblStyle");
  docx::remove_children(pr, "w:tblBorders");
  auto b = docx::add_property(pr, "w:tblBorders");
  for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"})
    b.append_child(side).append_attribute("w:val") = "nil";
}

void _set_cell_borders(docx::Cell cell, bool top, bool right, bool bottom, bool left) {
  auto pr = cell.tcPr();
  docx::remove_children(pr, "w:tcBorders");
  auto b = docx::add_property(pr, "w:tcBorders");
  // In the schema's order of sides, which differs from the parameters' top, right, bottom, left.
  const std::pair<const char*, bool> sides[] = {
      {"w:top", top}, {"w:left", left}, {"w:bottom", bottom}, {"w:right", right}};
  for (const auto& [side, ruled] : sides) {
    auto e = b.append_child(side);
    if (ruled) {
      e.append_attribute("w:val") = "single";
      // Eighths of a point: 4 gives a half-point rule.
      e.append_attribute("w:sz") = "4";
      e.append_attribute("w:space") = "0";
      e.append_attribute("w:color") = "000000";
    } else {
      // Written out, because a side left unset falls back to the table's borders.
      e.append_attribute("w:val") = "nil";
    }
  }
}

void _set_form_cell_margins(docx::Table table, long lr_dxa, long tb_dxa) {
  auto pr = table.tblPr();
  while (auto old = pr.child("w:tblCellMar")) pr.remove_child(old);  // margins set again replace the earlier
  auto m = docx::add_property(pr, "w:tblCellMar");
  const std::pair<const char*, long> sides[] = {
      {"w:top", tb_dxa}, {"w:left", lr_dxa}, {"w:bottom", tb_dxa}, {"w:right", lr_dxa}};
  for (const auto& [side, v] : sides) {
    auto e = m.append_child(side);
    e.append_attribute("w:w") = std::to_string(v).c_str();
    e.append_attribute("w:type") = "dxa";
  }
}

}  // namespace orvanta::pagemind
