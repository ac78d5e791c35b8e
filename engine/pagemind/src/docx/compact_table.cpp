// Positioned tables that would overflow their scan box: exact row heights
// and cell sizes fitted to the rows and columns.
#include <algorithm>
#include <cmath>

#include "docx/blocks.hpp"
#include "metrics/text_metrics.hpp"
#include "orvanta/layout/constants.hpp"

namespace orvanta::pagemind {

void _compact_positioned_table(docx::Table table, const Table& el, int dpi, double cap_pt) {
  if (!el.bbox) return;
  const auto& box = *el.bbox;
  const int n_rows = el.n_rows();
  const int n_cols = el.n_cols();
  const double bbox_h_pt = std::max((box[3] - box[1]) * 72.0 / dpi, 1.0);
  const bool er_ok = el.row_edges && !el.row_edges->empty() &&
                     static_cast<int>(el.row_edges->size()) == n_rows + 1;
  const bool ec_ok = el.col_edges && !el.col_edges->empty() &&
                     static_cast<int>(el.col_edges->size()) == n_cols + 1;

  auto txt = [&](int r, int c) -> const std::string& {
    static const std::string empty;
    const auto& row = el.rows[r];
    return c < static_cast<int>(row.size()) ? row[c] : empty;
  };
  auto col_w_px = [&](int c) -> int {
    if (ec_ok) return static_cast<int>(std::max((*el.col_edges)[c + 1] - (*el.col_edges)[c], 8.0));
    return std::max(8, static_cast<int>(static_cast<double>(box[2] - box[0]) / std::max(n_cols, 1)));
  };
  auto nat_at = [&](double pt) {
    double total = 0.0;
    for (int r = 0; r < n_rows; ++r) {
      int max_lines = 1;
      for (int c = 0; c < n_cols; ++c) {
        const auto& t = txt(r, c);
        if (!t.empty())
          max_lines = std::max(max_lines, _estimate_wrapped_lines(t, pt, col_w_px(c), dpi, false, false));
      }
      total += max_lines * pt * 1.2;
    }
    return total;
  };
  auto cells = table.cell_grid();
  auto rows = table.rows();
  auto each_cell_runs = [&](int r, int c, auto&& fn_para, auto&& fn_run) {
    if (r >= static_cast<int>(cells.size()) || c >= static_cast<int>(cells[r].size()))
      throw docx::DocxError("the table is smaller than its record");
    for (auto& p : cells[r][c].paragraphs()) {
      fn_para(p);
      for (auto& run : p.runs()) fn_run(run);
    }
  };

  if (cap_pt > 12 && nat_at(cap_pt) <= 1.2 * bbox_h_pt) {
    for (int r = 0; r < n_rows; ++r)
      for (int c = 0; c < n_cols; ++c)
        each_cell_runs(r, c, [](docx::Paragraph&) {}, [&](docx::Run& run) { run.set_size_pt(cap_pt); });
    return;
  }
  if (nat_at(12.0) <= 1.2 * bbox_h_pt) return;

  const double cap = std::min(cap_pt, 12.0);
  for (int r = 0; r < n_rows; ++r) {
    const double row_h_pt =
        er_ok ? std::max(((*el.row_edges)[r + 1] - (*el.row_edges)[r]) * 72.0 / dpi, 5.0)
              : std::max(bbox_h_pt / n_rows, 5.0);
    if (r >= static_cast<int>(rows.size())) throw docx::DocxError("the table is smaller than its record");
    rows[r].set_height_twips(static_cast<long>(std::nearbyint(row_h_pt * 20)), "exact");
    const double base = std::max(static_cast<double>(MIN_FONT_PT), std::min(row_h_pt * 0.72, cap));
    for (int c = 0; c < n_cols; ++c) {
      const auto& t = txt(r, c);
      const double size = t.empty() ? base : _fit_font_pt(t, base, col_w_px(c), dpi, false, false);
      const double run_pt = std::max(size, static_cast<double>(MIN_FONT_PT));
      each_cell_runs(
          r, c, [](docx::Paragraph& p) { p.set_spacing(0.0, 0.0); },
          [&](docx::Run& run) { run.set_size_pt(run_pt); });
    }
  }
}

}  // namespace orvanta::pagemind
