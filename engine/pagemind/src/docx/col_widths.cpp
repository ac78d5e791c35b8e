// Fixed column widths: the grid and the cells' preferred widths, in fixed layout.
#include <cmath>
#include <stdexcept>
#include <string>

#include "docx/blocks.hpp"

namespace orvanta::pagemind {

namespace {

// Widths at or below 0.05 in (NaN included) become 0.05 in.
double usable(double w) { return w > 0.05 ? w : 0.05; }

void fixed_layout(docx::Table& table) {
  auto pr = table.tblPr();
  docx::remove_children(pr, "w:tblLayout");
  docx::add_property(pr, "w:tblLayout").append_attribute("w:type") = "fixed";
}

// The columns in whole twips, rounded where their running sum falls, so that
// together they come to the rounded total: a table made to fill a cell or
// the text width must not come out a twip wider than it.
std::vector<long> column_twips(const std::vector<double>& widths_in) {
  std::vector<long> out;
  double sum = 0.0;
  long before = 0;
  for (double w : widths_in) {
    sum += usable(w);
    const long at = docx::in_to_twips(sum);
    out.push_back(at - before);
    before = at;
  }
  return out;
}

// In fixed layout the word processors size the columns from the grid, not
// from the cells: the grid must carry the widths.
void grid_widths(docx::Table& table, const std::vector<long>& twips) {
  auto grid = table.tblGrid();
  docx::remove_children(grid, "w:gridCol");
  for (long tw : twips) grid.append_child("w:gridCol").append_attribute("w:w") = std::to_string(tw).c_str();
}

}  // namespace

void _apply_fixed_col_widths(docx::Table table, const std::vector<double>& widths_in) {
  fixed_layout(table);
  const auto twips = column_twips(widths_in);
  grid_widths(table, twips);
  auto cells = table.cell_grid();
  for (size_t i = 0; i < twips.size(); ++i) {
    for (auto& row : cells) {
      if (i >= row.size()) throw docx::DocxError("the table has no column " + std::to_string(i));
      row[i].set_width_twips(twips[i]);
    }
  }
}

void _set_col_widths(docx::Table table, const std::vector<double>& widths_in) {
  fixed_layout(table);
  const auto twips = column_twips(widths_in);
  if (static_cast<int>(twips.size()) == table.column_count()) grid_widths(table, twips);
  for (size_t i = 0; i < twips.size(); ++i) {
    auto cells = table.column_cells(static_cast<int>(i));
    if (cells.empty()) throw docx::DocxError("the table has no column " + std::to_string(i));
    for (auto& cell : cells) cell.set_width_twips(twips[i]);
  }
}

void _apply_table_widths(docx::Table table, const Table& el, int dpi) {
  const int n = el.n_cols();
  std::vector<double> widths;
  if (el.col_edges && !el.col_edges->empty() &&
      static_cast<int>(el.col_edges->size()) == n + 1) {
    if (dpi == 0) throw std::invalid_argument("a resolution of 0 dpi");
    const auto& e = *el.col_edges;
    for (int i = 0; i < n; ++i) widths.push_back((e[i + 1] - e[i]) / dpi);
  } else if (el.bbox) {
    if (dpi == 0 || n == 0) throw std::invalid_argument("no resolution or no columns to split");
    const auto& b = *el.bbox;
    for (int i = 0; i < n; ++i) widths.push_back(static_cast<double>(b[2] - b[0]) / dpi / n);
  } else {
    return;
  }
  _set_col_widths(table, widths);
}

}  // namespace orvanta::pagemind
