// A side-by-side grid band as a borderless table across the text width,
// each column starting where it starts on the scan.
#include <algorithm>
#include <cmath>

#include "bands/bands.hpp"
#include "docx/blocks.hpp"
#include "lines/elem_box.hpp"
#include "writer/writer.hpp"

namespace orvanta::pagemind {

double _band_text_width_in(const LayoutPage& page) { return _page_sheet(page).text_width_in(); }

double _band_table_width_in(const LayoutPage& page, const Table& table) {
  const double text_w = _band_text_width_in(page);
  // A table without a box cannot be measured against the page and takes the full text width.
  if (!table.bbox) return text_w;
  // The page's content across, as the text width holds it.
  int left = (*table.bbox)[0], right = (*table.bbox)[2];
  for (const auto& e : page.elements) {
    const BoxI b = _elem_box(e);
    if (b[2] <= b[0]) continue;
    left = std::min(left, b[0]);
    right = std::max(right, b[2]);
  }
  // The span starts from the table's own box and only widens, so the share cannot pass 1. A table
  // from 100 to 400 on content from 100 to 1100 has a share of 0.3; if that is below
  // NARROW_TABLE_SHARE it gets 0.3 of the text width, otherwise all of it.
  const double share = double((*table.bbox)[2] - (*table.bbox)[0]) / std::max(1, right - left);
  return share > 0 && share < detail::NARROW_TABLE_SHARE ? share * text_w : text_w;
}

void _render_grid_band(const ExportContext&, docx::Document& doc, const LayoutPage& page,
                       const std::vector<BandRow>& rows, int) {
  const int page_w = page.width_px > 0 ? page.width_px : detail::UNKNOWN_PAGE_W;
  const auto cols = grid_band_columns(_band_columns(rows, page_w), rows);
  auto table = doc.add_table(static_cast<int>(rows.size()), static_cast<int>(cols.size()));
  _set_table_borderless(table);
  _set_form_cell_margins(table, 0, 0);
  const double text_w = _band_text_width_in(page);
  std::vector<double> widths;
  // A column narrower than 0.2 in is widened to that, so it can still hold something.
  for (double w : band_col_widths(cols, text_w)) widths.push_back(std::max(w, 0.2));
  _apply_fixed_col_widths(table, widths);
  auto grid = table.cell_grid();
  for (size_t ri = 0; ri < rows.size(); ++ri)
    for (const auto& en : rows[ri]) {
      // Several entries of a row may fall in one column; they then stack in the cell in the row's
      // order.
      const size_t best = grid_column_of(cols, en.box[0], en.box[2]);
      auto cell = grid[ri][best];
      const auto paras = cell.paragraphs();
      // A new cell already holds one empty paragraph. The first entry fills it and later ones add
      // their own, so no blank line stands on top; the cell is looked at anew for each entry.
      const bool fresh = !paras.empty() && !paras.front().has_runs() && paras.front().text().empty();
      if (kind_of(en.element) == "picture") {
        auto pic = element_as<Picture>(en.element);
        if (!_band_keep_picture(*pic, page)) continue;
        // The picture's limit may exceed its column: in one of 0.2 in it is still 0.4 in.
        const double limit = std::max(widths[best], 0.4);
        _render_picture(cell, *pic, fresh, limit);
      } else if (auto p = element_as<Paragraph>(en.element)) {
        auto para = _render_paragraph(cell, *p, fresh);
        para.set_spacing(0.0, 0.0);
        para.set_line_spacing(1.0);
      }
    }
}

}  // namespace orvanta::pagemind
