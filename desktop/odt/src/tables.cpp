// Tables: the document operation that writes one, and the writers of
// recognised tables, ruled forms and side-by-side (grid) bands.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "odt_doc.hpp"

namespace orvanta::odt {

namespace detail {

void OdtDoc::add_table(const std::vector<std::vector<CellContent>>& rows,
                       const std::optional<std::vector<double>>& col_widths_cm, bool borderless,
                       const std::optional<std::vector<Span>>& h_spans,
                       const std::optional<std::vector<Span>>& v_spans) {
  ++table_no_;
  size_t ncols = 0;
  for (const auto& r : rows) ncols = std::max(ncols, r.size());
  if (ncols == 0) return;
  auto [brk, master] = _take_pending();

  const std::vector<double> widths = col_widths_cm.value_or(std::vector<double>{});
  double total = 0.0;
  for (double w : widths) total += w;
  std::string tprops = "<style:table-properties table:align=\"left\"";
  if (brk) tprops += " fo:break-before=\"page\"";
  if (total != 0.0) tprops += " style:width=\"" + _num(total) + "cm\"";
  tprops += "/>";
  const std::string tstyle = table_styles.get(
      "table", tprops, "", master.empty() ? std::string() : "style:master-page-name=" + _quote_attr(master));

  std::vector<std::string> col_styles;
  for (size_t c = 0; c < ncols; ++c) {
    const bool given = c < widths.size() && widths[c] != 0.0;
    col_styles.push_back(table_styles.get(
        "table-column", given ? "<style:table-column-properties style:column-width=\"" + _num(widths[c]) + "cm\"/>"
                              : "<style:table-column-properties style:use-optimal-column-width=\"true\"/>"));
  }
  const std::string cell_style = table_styles.get(
      "table-cell", std::string("<style:table-cell-properties fo:border=\"") +
                        (borderless ? "none" : "0.05pt solid #000000") +
                        "\" fo:padding=\"0.08cm\" style:vertical-align=\"top\"/>");

  // (columns spanned, rows spanned) of every anchor.
  std::map<std::pair<int, int>, std::pair<int, int>> span;
  auto at = [&](int r, int c) -> std::pair<int, int>& {
    auto it = span.find({r, c});
    if (it == span.end()) it = span.emplace(std::make_pair(r, c), std::make_pair(1, 1)).first;
    return it->second;
  };
  if (h_spans)
    for (const auto& s : *h_spans)
      if (s[2] > s[1]) at(s[0], s[1]).first = s[2] - s[1] + 1;
  if (v_spans)
    for (const auto& s : *v_spans)
      if (s[2] > s[1]) at(s[1], s[0]).second = s[2] - s[1] + 1;
  std::set<std::pair<int, int>> covered;
  for (const auto& [pos, cs_rs] : span)
    for (int dr = 0; dr < cs_rs.second; ++dr)
      for (int dc = 0; dc < cs_rs.first; ++dc)
        if (dr || dc) covered.insert({pos.first + dr, pos.second + dc});

  std::string x = "<table:table table:name=" + _quote_attr("Table" + std::to_string(table_no_)) +
                  " table:style-name=" + _quote_attr(tstyle) + ">";
  for (const auto& cs : col_styles) x += "<table:table-column table:style-name=" + _quote_attr(cs) + "/>";
  std::string text_style;  // made on first use
  for (size_t r = 0; r < rows.size(); ++r) {
    x += "<table:table-row>";
    for (size_t c = 0; c < ncols; ++c) {
      const auto pos = std::make_pair(static_cast<int>(r), static_cast<int>(c));
      if (covered.count(pos)) {
        x += "<table:covered-table-cell/>";
        continue;
      }
      x += "<table:table-cell table:style-name=" + _quote_attr(cell_style) + " office:value-type=\"string\"";
      if (auto it = span.find(pos); it != span.end()) {
        if (it->second.first > 1) x += " table:number-columns-spanned=\"" + std::to_string(it->second.first) + "\"";
        if (it->second.second > 1) x += " table:number-rows-spanned=\"" + std::to_string(it->second.second) + "\"";
      }
      x += ">";
      const CellContent empty_text = std::string();
      const CellContent& cell = c < rows[r].size() ? rows[r][c] : empty_text;
      if (const auto* frags = std::get_if<Fragments>(&cell)) {
        if (frags->empty())
          x += "<text:p text:style-name=\"Standard\"/>";
        else
          for (const auto& f : *frags) x += f;
      } else {
        if (text_style.empty()) text_style = para_styles.get("paragraph", _para_props(), "Table_20_Contents");
        x += "<text:p text:style-name=" + _quote_attr(text_style) + ">" + _esc_text(std::get<std::string>(cell)) +
             "</text:p>";
      }
      x += "</table:table-cell>";
    }
    x += "</table:table-row>";
  }
  x += "</table:table>";
  body.push_back(std::move(x));
  body.push_back("<text:p text:style-name=\"Standard\"/>");
}

}  // namespace detail

Fragments _cell_paragraphs(detail::OdtDoc& doc, const std::vector<CellLine>& lines, double dpi,
                           const std::string& default_align) {
  Fragments out;
  for (const auto& line : lines) {
    if (const auto* text = std::get_if<std::string>(&line)) {
      ParaKwargs kw;
      kw.align = default_align;
      doc.add_paragraph(*text, kw, &out);
    } else if (const auto* p = std::get_if<ParagraphPtr>(&line)) {
      if (!*p) continue;
      doc.add_paragraph((*p)->text, _para_kwargs(**p, dpi), &out);
    } else {
      const auto& fl = std::get<FormLine>(line);
      ParaKwargs kw;
      kw.align = fl.align.empty() ? default_align : fl.align;
      kw.font_pt = fl.font_pt;
      kw.bold = fl.bold;
      kw.italic = fl.italic;
      kw.font_name = fl.font_name;
      kw.space_before = fl.space_before_pt;
      doc.add_paragraph(fl.text, kw, &out);
    }
  }
  if (out.empty()) out.push_back("<text:p text:style-name=\"Standard\"/>");
  return out;
}

void _emit_table(const OdtExport& ex, detail::OdtDoc& doc, const Table& el, const LayoutPage& page,
                 double text_width_cm) {
  if (el.rows.empty()) return;
  size_t ncols = 0;
  for (const auto& r : el.rows) ncols = std::max(ncols, r.size());
  std::vector<std::vector<CellContent>> cells;
  for (const auto& r : el.rows) {
    std::vector<CellContent> row(r.begin(), r.end());
    row.resize(ncols, std::string());
    cells.push_back(std::move(row));
  }
  const int nrows = static_cast<int>(cells.size());
  const int nc = static_cast<int>(ncols);

  std::optional<std::vector<double>> widths;
  try {
    if (ex.api && ex.api->_table_widths_in && ex.ctx) {
      auto w = ex.api->_table_widths_in(*ex.ctx, el, text_width_cm / 2.54);
      if (!w.empty()) {
        for (double& v : w) v *= 2.54;
        widths = std::move(w);
      }
    }
  } catch (const std::exception&) {
    widths.reset();
  }
  if (!widths && el.col_edges && el.col_edges->size() >= 2) {
    const auto& e = *el.col_edges;
    const double span = std::max(1.0, e.back() - e.front());
    std::vector<double> w;
    for (size_t i = 0; i + 1 < e.size(); ++i) w.push_back((e[i + 1] - e[i]) / span * text_width_cm);
    if (w.size() > ncols) w.resize(ncols);
    widths = std::move(w);
  }
  const double dpi = page.dpi ? page.dpi : 300;

  std::map<std::pair<int, int>, PicturePtr> pics;
  if (el.cell_pics)
    for (const auto& cp : *el.cell_pics)
      if (cp.picture) pics[{cp.row, cp.col}] = cp.picture;

  auto inside = [&](int r, int c) { return r >= 0 && r < nrows && c >= 0 && c < nc; };
  if (el.cell_paras)
    for (const auto& [key, paras] : *el.cell_paras) {
      if (!inside(key.first, key.second)) continue;
      std::vector<CellLine> lines(paras.begin(), paras.end());
      cells[key.first][key.second] = _cell_paragraphs(doc, lines, dpi);
    }
  for (const auto& [key, pic] : pics) {
    if (!inside(key.first, key.second)) continue;
    const double col_w = (widths && key.second < static_cast<int>(widths->size())) ? (*widths)[key.second]
                                                                                    : text_width_cm;
    Fragments frag;
    doc.add_picture_inline(pic->image, pic->dpi, "center", std::max(0.5, col_w - 0.2), &frag);
    cells[key.first][key.second] = std::move(frag);
  }
  doc.add_table(cells, widths, el.borderless, el.h_spans, el.v_spans);
}

void _emit_form_table(detail::OdtDoc& doc, const FormTable& ft, double text_width_cm) {
  const int ncol = ft.ncol();
  const int nrow = ft.nrow();
  if (ncol <= 0 || nrow <= 0) return;
  const double dpi = ft.dpi ? ft.dpi : 300;
  const double span = std::max(1.0, ft.xs.back() - ft.xs.front());
  std::vector<double> widths;
  for (int i = 0; i < ncol; ++i) widths.push_back((ft.xs[i + 1] - ft.xs[i]) / span * text_width_cm);

  std::vector<std::vector<CellContent>> grid(nrow, std::vector<CellContent>(ncol, std::string()));
  std::vector<Span> hs, vs;
  for (const auto& cell : ft.cells) {
    const int r0 = std::max(0, cell.r0), c0 = std::max(0, cell.c0);
    const int r1 = std::min(nrow - 1, cell.r1), c1 = std::min(ncol - 1, cell.c1);
    if (r0 > r1 || c0 > c1) continue;
    const std::string align = cell.align.empty() ? "left" : cell.align;
    if (!cell.lines.empty()) {
      std::vector<CellLine> lines(cell.lines.begin(), cell.lines.end());
      grid[r0][c0] = _cell_paragraphs(doc, lines, dpi, align);
    } else if (!cell.text.empty()) {
      ParaKwargs kw;
      kw.align = align;
      kw.font_pt = cell.font_pt;
      kw.bold = cell.bold;
      kw.italic = cell.italic;
      kw.font_name = cell.font_name;
      Fragments frag;
      doc.add_paragraph(cell.text, kw, &frag);
      grid[r0][c0] = std::move(frag);
    }
    if (c1 > c0) hs.push_back({r0, c0, c1});
    if (r1 > r0) vs.push_back({c0, r0, r1});
  }
  doc.add_table(grid, widths, false, hs, vs);
}

void _emit_grid_band(const OdtExport& ex, detail::OdtDoc& doc, const LayoutPage& page,
                     const std::vector<pagemind::BandItemRow>& rows, double dpi, double text_width_cm) {
  const int page_w = page.width_px ? page.width_px : 2000;
  std::vector<std::pair<int, int>> cols;
  if (ex.api && ex.api->_band_columns) cols = ex.api->_band_columns(rows, page_w);
  if (cols.size() < 2) {
    int lo = 0, hi = 0;
    bool any = false;
    for (const auto& row : rows)
      for (const auto& it : row) {
        lo = any ? std::min(lo, it.box[0]) : it.box[0];
        hi = any ? std::max(hi, it.box[2]) : it.box[2];
        any = true;
      }
    cols = {{lo, hi}};
  }
  double span = 0.0;
  for (const auto& [l, r] : cols) span += r - l;
  span = std::max(1.0, span);
  std::vector<double> widths;
  for (const auto& [l, r] : cols) widths.push_back(std::max(0.5, (r - l) / span * text_width_cm));

  std::vector<std::vector<CellContent>> grid(rows.size(), std::vector<CellContent>(cols.size(), Fragments{}));
  for (size_t ri = 0; ri < rows.size(); ++ri) {
    for (const auto& it : rows[ri]) {
      const double cx = (it.box[0] + it.box[2]) / 2.0;
      size_t ci = cols.size();
      for (size_t k = 0; k < cols.size(); ++k)
        if (cols[k].first <= cx && cx <= cols[k].second) {
          ci = k;
          break;
        }
      if (ci == cols.size()) {
        double best = 0.0;
        for (size_t k = 0; k < cols.size(); ++k) {
          const double d = std::min(std::abs(cx - cols[k].first), std::abs(cx - cols[k].second));
          if (ci == cols.size() || d < best) {
            best = d;
            ci = k;
          }
        }
      }
      auto& frags = std::get<Fragments>(grid[ri][ci]);
      if (auto pic = element_as<Picture>(it.element)) {
        const bool keep = ex.api && ex.api->_band_keep_picture ? ex.api->_band_keep_picture(*pic, page) : true;
        if (keep) doc.add_picture_inline(pic->image, pic->dpi, "center", std::max(0.4, widths[ci] - 0.2), &frags);
      } else if (auto para = element_as<Paragraph>(it.element)) {
        doc.add_paragraph(para->text, _para_kwargs(*para, dpi), &frags);
      }
    }
  }
  doc.add_table(grid, widths, true);
}

}  // namespace orvanta::odt
