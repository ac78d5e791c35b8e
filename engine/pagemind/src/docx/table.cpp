// Ordinary tables: cell texts, grid style or none, column widths, merged
// cells, and the paragraphs and pictures attached to single cells.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "docx/blocks.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

// The size the Word template gives text that sets none.
constexpr double TEMPLATE_PT = 12.0;

bool last_block_is_table(pugi::xml_node el) {
  std::string_view last;
  for (auto c = el.first_child(); c; c = c.next_sibling()) {
    std::string_view name = c.name();
    const auto colon = name.find(':');
    if (colon != std::string_view::npos) name = name.substr(colon + 1);
    if (name == "p" || name == "tbl") last = name;
  }
  return last == "tbl";
}

// Widths from the scan's column edges when the table is narrow enough for
// every column to get its least width.
void geometry_widths(docx::Table& table, const Table& el) {
  const int n = el.n_cols();
  const double M = detail::TABLE_MIN_COL_IN;
  const double P = detail::TABLE_CELL_PAD_IN;
  const double B = detail::BAND_TEXT_WIDTH_IN;
  const auto& E = el.col_edges;
  if (!E || E->empty() || static_cast<int>(E->size()) != n + 1 || !(E->back() > E->front()))
    return;
  if (!(M * n <= 0.75 * (B - 2 * n * P))) return;
  const double U = std::max(B - 2 * n * P, 1.0);
  const double span = E->back() - E->front();
  const double R = U - M * n;
  std::vector<double> x(n);
  for (int c = 0; c < n; ++c) x[c] = std::max(((*E)[c + 1] - (*E)[c]) / span * U - M, 0.0);
  const double X = std::max(std::accumulate(x.begin(), x.end(), 0.0), 0.000001);
  std::vector<double> widths;
  for (int c = 0; c < n; ++c) widths.push_back(M + x[c] / X * R);
  _set_col_widths(table, widths);
}

bool blank(const std::string& t) {
  for (char32_t ch : text::to_u32(t))
    if (!detail::is_text_space(ch)) return false;
  return true;
}

// A span merges its own slots only; false where it is refused. Where a
// corner slot is already part of a cell reaching beyond them (a column's
// span meeting a row's span at the table's edge) the writer would merge the
// rectangle around both, and spans crossing one another would swallow the
// whole table into one cell, its words one under the other.
bool merge_guarded(docx::Table& table, int r0, int c0, int r1, int c1) {
  try {
    for (const auto& corner : {table.cell(r0, c0), table.cell(r1, c1)}) {
      const auto e = table.extent(corner);
      if (e[0] < r0 || e[1] < c0 || e[2] > r1 || e[3] > c1) return false;
    }
    table.merge(table.cell(r0, c0), table.cell(r1, c1));
    return true;
  } catch (const docx::DocxError&) {
    // The writer refused this merge; the other merges still apply.
    return false;
  }
}

// The cells' text at `pt`: a table set smaller than the body (`tight`) has
// no space around its paragraphs either. Without a size the cells would take
// the template's 12 pt, larger than the body the columns were measured for;
// an empty cell too, whose line is its paragraph mark's: a goods table's
// blank rows would stand as tall as lines of 12 pt type.
void set_cells_size(docx::Table& table, double pt, bool tight) {
  for (auto& row : table.rows())
    for (auto& cell : row.cells())
      for (auto& p : cell.paragraphs()) {
        if (tight) p.set_spacing(0.0, 0.0);
        p.set_mark_size_pt(pt);
        for (auto& run : p.runs()) run.set_size_pt(pt);
      }
}

// A row that breaks across pages leaves half its cells' lines behind: the
// header row never breaks and stays with the row under it; every row of a
// dense table (a form's goods) stays whole.
void keep_rows_whole(docx::Table& table, bool every_row) {
  const auto rows = table.rows();
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r > 0 && !every_row) break;
    docx::add_property(rows[r].trPr(), "w:cantSplit");
  }
  if (rows.size() > 1)
    for (auto& cell : rows.front().cells())
      for (auto& p : cell.paragraphs()) docx::add_property(p.pPr(), "w:keepNext");
}

}  // namespace

std::optional<docx::Table> _render_table(const ExportContext& ctx, docx::Container container,
                                         const Table& el, std::optional<double> text_width_in) {
  const int n_rows = el.n_rows();
  const int n_cols = el.n_cols();
  if (n_rows == 0 || n_cols == 0) return std::nullopt;

  // Two tables in a row would fuse into one: keep them apart.
  if (last_block_is_table(container.element())) {
    auto sep = container.add_paragraph();
    sep.set_spacing(0.0, 0.0);
  }
  auto table = container.add_table(n_rows, n_cols);
  if (el.borderless)
    _set_table_borderless(table);
  else
    table.set_style("Table Grid");
  // A column drawn without rules keeps only the rule it shares with a ruled
  // column beside it, on both cells, so that neither word processor takes
  // the missing side for the rule.
  if (el.unruled_cols && !el.borderless) {
    const auto& open = *el.unruled_cols;
    auto ruled = [&](int c) { return 0 <= c && c < n_cols && std::find(open.begin(), open.end(), c) == open.end(); };
    for (int c : open) {
      if (c < 0 || c >= n_cols) continue;
      for (int r = 0; r < n_rows; ++r) _set_cell_borders(table.cell(r, c), false, ruled(c + 1), false, ruled(c - 1));
    }
  }

  {
    auto cells = table.cell_grid();
    for (int r = 0; r < n_rows; ++r) {
      const auto& row = el.rows[r];
      for (int c = 0; c < n_cols; ++c)
        cells[r][c].set_text(c < static_cast<int>(row.size()) ? _xml_safe(row[c]) : "");
    }
  }

  std::optional<TableFit> fit;
  const double cell_pt = _table_cell_pt(ctx, el);
  if (text_width_in && *text_width_in != 0.0) {
    fit = _band_table_fit(el, *text_width_in, cell_pt);
    _apply_fixed_col_widths(table, fit ? fit->widths_in : _table_widths_in(ctx, el, *text_width_in));
  } else {
    geometry_widths(table, el);
  }

  if (el.h_spans) {
    for (const auto& [r, c0, c1] : *el.h_spans)
      if (0 <= r && r < n_rows && 0 <= c0 && c0 < c1 && c1 < n_cols) merge_guarded(table, r, c0, r, c1);
  }
  if (el.v_spans) {
    for (const auto& [c, r0, r1] : *el.v_spans)
      if (0 <= c && c < n_cols && 0 <= r0 && r0 < r1 && r1 < n_rows) merge_guarded(table, r0, c, r1, c);
  }
  if (el.merge_col && n_rows > 1 && 0 <= *el.merge_col && *el.merge_col < n_cols) {
    // The column becomes one cell, row by row. A merge the writer refuses
    // (the column crosses a merged span) is passed over like a refused span:
    // the chain starts again below it instead of ending the export.
    const int mc = *el.merge_col;
    int from = 0;
    for (int r = 1; r < n_rows; ++r)
      if (!merge_guarded(table, from, mc, r, mc)) from = r;
  }

  // A cell's text stands where the page sets it, a merged cell's all of
  // it: the text of a span may have come from any of its slots.
  if (el.cell_align)
    for (const auto& [key, align] : *el.cell_align)
      if (0 <= key.first && key.first < n_rows && 0 <= key.second && key.second < n_cols)
        for (auto& p : table.cell(key.first, key.second).paragraphs()) p.set_alignment(detail::align_jc(align));

  if (fit) {
    set_cells_size(table, fit->pt, true);
    const long pad = std::lround(detail::TABLE_FIT_PAD_IN * 1440);
    _set_form_cell_margins(table, pad, 0);
  } else if (text_width_in && *text_width_in != 0.0 && cell_pt != TEMPLATE_PT) {
    // Written in the flow, the columns were measured at the cell size (the
    // type of the table's letters, else the body's): the cells take that
    // size rather than the template's, as the ODT's do.
    set_cells_size(table, cell_pt, false);
  }
  keep_rows_whole(table, fit.has_value());

  if (el.cell_paras) {
    for (const auto& [key, paras] : *el.cell_paras) {
      const auto [r, c] = key;
      if (!(0 <= r && r < n_rows && 0 <= c && c < n_cols)) continue;
      auto cell = table.cell(r, c);
      bool first = true;
      for (const auto& rec : paras) {
        if (!rec) continue;
        auto p = _render_paragraph(cell, *rec, first);
        p.set_spacing(0.0, 0.0);
        p.set_line_spacing(1.0);
        first = false;
      }
    }
  }

  if (el.cell_pics) {
    for (const auto& cp : *el.cell_pics) {
      const int r = cp.row, c = cp.col;
      if (!(0 <= r && r < n_rows && 0 <= c && c < n_cols) || !cp.picture) continue;
      const Picture& pic = *cp.picture;
      const int res = std::max(1, pic.dpi > 0 ? pic.dpi : PDF_RENDER_DPI);
      double W = 2.5;
      if (el.col_edges && !el.col_edges->empty() &&
          static_cast<int>(el.col_edges->size()) == n_cols + 1)
        W = ((*el.col_edges)[c + 1] - (*el.col_edges)[c]) / res;
      else if (el.bbox)
        W = static_cast<double>((*el.bbox)[2] - (*el.bbox)[0]) / res / std::max(n_cols, 1);
      const double cap = std::max(W * 0.96, 0.4);
      auto cell = table.cell(r, c);
      const auto paras = cell.paragraphs();
      const bool reuse = !paras.empty() && blank(paras[0].text());
      _render_picture(cell, pic, reuse, cap);
    }
  }
  return table;
}

}  // namespace orvanta::pagemind
