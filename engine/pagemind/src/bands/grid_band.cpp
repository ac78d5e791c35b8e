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
  if (!table.bbox) return text_w;
  // The page's content across, as the text width holds it.
  int left = (*table.bbox)[0], right = (*table.bbox)[2];
  for (const auto& e : page.elements) {
    const BoxI b = _elem_box(e);
    if (b[2] <= b[0]) continue;
    left = std::min(left, b[0]);
    right = std::max(right, b[2]);
  }
  const double share = double((*table.bbox)[2] - (*table.bbox)[0]) / std::max(1, right - left);
  return share > 0 && share < detail::NARROW_TABLE_SHARE ? share * text_w : text_w;
}

std::vector<double> _band_col_widths(const std::vector<ColumnInterval>& cols, double text_w) {
  std::vector<double> widths;
  if (cols.empty()) return widths;
  const double span = std::max(1, cols.back().second - cols.front().first);
  for (size_t k = 0; k < cols.size(); ++k) {
    const int right = k + 1 < cols.size() ? cols[k + 1].first : cols[k].second;
    widths.push_back((right - cols[k].first) / span * text_w);
  }
  return widths;
}

void _render_grid_band(const ExportContext&, docx::Document& doc, const LayoutPage& page,
                       const std::vector<BandRow>& rows, int) {
  const int page_w = page.width_px > 0 ? page.width_px : detail::UNKNOWN_PAGE_W;
  auto cols = _band_columns(rows, page_w);
  if (cols.size() < 2) {
    int lo = 0, hi = 0;
    bool first = true;
    for (const auto& r : rows)
      for (const auto& e : r) {
        lo = first ? e.box[0] : std::min(lo, e.box[0]);
        hi = first ? e.box[2] : std::max(hi, e.box[2]);
        first = false;
      }
    cols = {{lo, hi}};
  }
  auto table = doc.add_table(static_cast<int>(rows.size()), static_cast<int>(cols.size()));
  _set_table_borderless(table);
  _set_form_cell_margins(table, 0, 0);
  const double text_w = _band_text_width_in(page);
  std::vector<double> widths;
  for (double w : _band_col_widths(cols, text_w)) widths.push_back(std::max(w, 0.2));
  _apply_fixed_col_widths(table, widths);
  auto grid = table.cell_grid();
  for (size_t ri = 0; ri < rows.size(); ++ri)
    for (const auto& en : rows[ri]) {
      const double cx = (en.box[0] + en.box[2]) / 2.0;
      size_t best = 0;
      double best_d = 0;
      for (size_t k = 0; k < cols.size(); ++k) {
        const double l = cols[k].first, r = cols[k].second;
        const double d = (l <= cx && cx <= r) ? 0.0 : std::min(std::abs(cx - r), std::abs(cx - l));
        if (k == 0 || d < best_d) {
          best = k;
          best_d = d;
        }
      }
      auto cell = grid[ri][best];
      const auto paras = cell.paragraphs();
      const bool fresh = !paras.empty() && !paras.front().has_runs() && paras.front().text().empty();
      if (kind_of(en.element) == "picture") {
        auto pic = element_as<Picture>(en.element);
        if (!_band_keep_picture(*pic, page)) continue;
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
