// Ruled forms as exact tables: the form's grid, exact rows, one merged cell
// per form cell with its own borders and line-by-line formatting.
#include <algorithm>
#include <cmath>

#include "docx/blocks.hpp"
#include "orvanta/layout/env.hpp"

namespace orvanta::pagemind {

namespace {

// The form cells that can be written: inside the grid and not overlapping a
// cell earlier in the list. The others are left out rather than failing the
// whole page.
std::vector<const FormCell*> placeable_cells(const FormTable& ft) {
  const int nrow = ft.nrow(), ncol = ft.ncol();
  std::vector<char> taken(static_cast<size_t>(nrow) * ncol, 0);
  std::vector<const FormCell*> out;
  for (const auto& fc : ft.cells) {
    // Cell bounds are inclusive, so r1 and c1 must be below the grid's counts.
    if (fc.r0 < 0 || fc.c0 < 0 || fc.r1 < fc.r0 || fc.c1 < fc.c0 || fc.r1 >= nrow || fc.c1 >= ncol)
      continue;
    bool free = true;
    for (int r = fc.r0; r <= fc.r1 && free; ++r)
      for (int c = fc.c0; c <= fc.c1 && free; ++c) free = !taken[static_cast<size_t>(r) * ncol + c];
    if (!free) continue;
    // Marked only once the whole span is known to be free, so a rejected cell blocks nothing: if A
    // holds columns 0-1 and B asks for 1-2, B is dropped and column 2 stays open to a later cell.
    for (int r = fc.r0; r <= fc.r1; ++r)
      for (int c = fc.c0; c <= fc.c1; ++c) taken[static_cast<size_t>(r) * ncol + c] = 1;
    // Points into ft.cells, so the result is valid only while that list is unchanged.
    out.push_back(&fc);
  }
  return out;
}

}  // namespace

// Sets the grid and column widths first, then the row heights, and last merges and fills the
// cells. A form without rows or columns returns nullopt before anything is added to the container.
std::optional<docx::Table> _render_form_table(docx::Container container, const FormTable& ft) {
  const int nrow = ft.nrow(), ncol = ft.ncol();
  if (nrow < 1 || ncol < 1) return std::nullopt;
  const bool formfit = switch_set("ORVANTA_FORMFIT");
  const double dpi = ft.dpi;

  auto table = container.add_table(nrow, ncol);
  table.set_alignment("left");
  table.set_autofit(false);
  _set_form_cell_margins(table);

  std::vector<double> col_w(ncol), row_h(nrow);
  for (int j = 0; j < ncol; ++j) {
    const double w = (ft.xs[j + 1] - ft.xs[j]) / dpi;
    // The minimum of 0.03 in, 43 twips, keeps coinciding or reversed edges from giving a zero or
    // negative width; NaN fails the comparison and gets it too.
    col_w[j] = w > 0.03 ? w : 0.03;
  }
  for (int i = 0; i < nrow; ++i) {
    const double h = (ft.ys[i + 1] - ft.ys[i]) / dpi;
    row_h[i] = h > 0.03 ? h : 0.03;
  }

  auto grid = table.tblGrid();
  docx::remove_children(grid, "w:gridCol");
  for (int j = 0; j < ncol; ++j)
    grid.append_child("w:gridCol").append_attribute("w:w") =
        std::to_string(static_cast<long>(std::nearbyint(col_w[j] * 1440))).c_str();
  for (int j = 0; j < ncol; ++j)
    for (auto& cell : table.column_cells(j)) cell.set_width_in(col_w[j]);

  const auto cells = placeable_cells(ft);
  auto span_w = [&](const FormCell& fc) {
    double w = 0.0;
    for (int j = fc.c0; j <= fc.c1; ++j) w += col_w[j];
    return w;
  };

  // Rows whose text needs more than their own height. Sizes are fitted to the cell's whole span,
  // but the need is held against its first row: a cell over two 0.25 in rows that needs 25 pt fits
  // its 35 pt span, yet exceeds the first row's 17 pt, so that row may grow.
  std::vector<bool> grow(nrow, false);
  if (formfit) {
    for (const FormCell* fc : cells) {
      const auto lines = _form_cell_lines(*fc);
      if (lines.empty()) continue;
      const double w = span_w(*fc);
      const double span_h = std::max((ft.ys[fc->r1 + 1] - ft.ys[fc->r0]) / dpi, 0.03);
      const double first_h = std::max((ft.ys[fc->r0 + 1] - ft.ys[fc->r0]) / dpi, 0.03);
      const auto fits = _form_cell_fit_pts(lines, w, ft.dpi, span_h);
      const double need = _form_cell_need_pt(lines, fits, w, ft.dpi);
      if (need > first_h * 72 - 1) grow[fc->r0] = true;
    }
  }
  // An exact row cuts off what does not fit, while an atLeast row gets taller. Without the switch
  // no row is marked, and all are exact.
  for (int i = 0; i < nrow; ++i)
    table.row(i).set_height_twips(static_cast<long>(std::nearbyint(row_h[i] * 1440)),
                                  grow[i] ? "atLeast" : "exact");

  for (const FormCell* fc : cells) {
    auto cell = table.cell(fc->r0, fc->c0);
    if (fc->r1 > fc->r0 || fc->c1 > fc->c0) {
      try {
        cell = table.merge(cell, table.cell(fc->r1, fc->c1));
      } catch (const docx::DocxError&) {
        // A refused merge costs only the span: the text and borders still go into the top left
        // cell.
        cell = table.cell(fc->r0, fc->c0);
      }
    }
    const double h = std::max((ft.ys[fc->r1 + 1] - ft.ys[fc->r0]) / dpi, 0.0);
    _fill_form_cell(cell, *fc, span_w(*fc), ft.dpi, h);
    _set_cell_borders(cell, fc->top, fc->right, fc->bottom, fc->left);
  }
  return table;
}

}  // namespace orvanta::pagemind
