// Tables: the document operation that writes one, and the writers of
// recognised tables, ruled forms and side-by-side (grid) bands.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "odt_doc.hpp"

namespace orvanta::odt {

namespace detail {

namespace {
// Compared as a whole string when cells are merged, to tell a blank cell from one with content.
// The literals that _cell_paragraphs and add_table write for a blank paragraph have to stay the
// same as this one.
const std::string EMPTY_PARA = "<text:p text:style-name=\"Standard\"/>";
// The side padding of a cell of a table set tight (0.03 in), as the Word
// writer pads it.
constexpr double FIT_PAD_CM = 0.03 * 2.54;
}  // namespace

// Works in three stages: it makes the styles for table, columns and cells, merges the spans in a
// copy of the rows, and only then writes the XML row by row. The merging must be finished first,
// because a later span can still move text into a cell further up. Widths and gutters are in
// centimetres, and spans are given by inclusive indexes.
void OdtDoc::add_table(const std::vector<std::vector<CellContent>>& rows,
                       const std::optional<std::vector<double>>& col_widths_cm, bool borderless,
                       const std::optional<std::vector<Span>>& h_spans,
                       const std::optional<std::vector<Span>>& v_spans, const std::vector<double>& gutters_cm,
                       double fit_pt, Fragments* out, double text_pt,
                       const std::map<std::pair<int, int>, std::string>* cell_aligns,
                       const std::vector<int>* unruled_cols) {
  ++table_no_;
  size_t ncols = 0;
  for (const auto& r : rows) ncols = std::max(ncols, r.size());
  // Leaves before the waiting break is taken, so a table without columns does not use it up.
  if (ncols == 0) return;
  // A page's break and master go with the body's first block, never into a cell.
  auto [brk, master] = out ? std::pair<bool, std::string>{} : _take_pending();

  const std::vector<double> widths = col_widths_cm.value_or(std::vector<double>{});
  // Without widths the sum stays 0 and the table style gets no width.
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
    // A missing width and a width of 0 mean the same: the column is sized by its content. A width
    // list shorter than the table is therefore allowed.
    const bool given = c < widths.size() && widths[c] != 0.0;
    col_styles.push_back(table_styles.get(
        "table-column", given ? "<style:table-column-properties style:column-width=\"" + _num(widths[c]) + "cm\"/>"
                              : "<style:table-column-properties style:use-optimal-column-width=\"true\"/>"));
  }
  const std::string padding =
      fit_pt != 0.0 ? "fo:padding-top=\"0cm\" fo:padding-bottom=\"0cm\" fo:padding-left=\"" + _num(FIT_PAD_CM) +
                          "cm\" fo:padding-right=\"" + _num(FIT_PAD_CM) + "cm\""
                    : std::string("fo:padding=\"0.08cm\"");
  const std::string cell_style = table_styles.get(
      "table-cell", std::string("<style:table-cell-properties fo:border=\"") +
                        (borderless ? "none" : "0.05pt solid #000000") + "\" " + padding +
                        " style:vertical-align=\"top\"/>");
  // Each column starts with the common cell style. Those with an entry in gutters_cm get one with
  // the gutter as right padding and no other padding, which takes the place of the tight padding
  // as well.
  std::vector<std::string> col_cell_styles(ncols, cell_style);
  for (size_t c = 0; c < ncols && c < gutters_cm.size(); ++c)
    col_cell_styles[c] = table_styles.get(
        "table-cell", std::string("<style:table-cell-properties fo:border=\"") +
                          (borderless ? "none" : "0.05pt solid #000000") +
                          "\" fo:padding=\"0cm\" fo:padding-right=\"" + _num(gutters_cm[c]) +
                          "cm\" style:vertical-align=\"top\"/>");
  // A column drawn without rules keeps only the rule it shares with a ruled
  // column beside it.
  if (unruled_cols && !borderless) {
    auto unruled = [&](long c) {
      return std::find(unruled_cols->begin(), unruled_cols->end(), c) != unruled_cols->end();
    };
    const std::string rule = "0.05pt solid #000000";
    for (size_t c = 0; c < ncols; ++c) {
      if (!unruled(static_cast<long>(c))) continue;
      // Gives the rule for one edge by looking at the neighbour: a ruled column there keeps the
      // shared rule, while an unruled one or the table's outer edge gives none. With columns 1 and
      // 2 unruled out of four, column 1 keeps its left rule, column 2 its right one, and nothing
      // is drawn between them.
      auto side = [&](long n) {
        return n >= 0 && n < static_cast<long>(ncols) && !unruled(n) ? rule : std::string("none");
      };
      col_cell_styles[c] = table_styles.get(
          "table-cell", "<style:table-cell-properties fo:border-top=\"none\" fo:border-bottom=\"none\" "
                        "fo:border-left=\"" + side(static_cast<long>(c) - 1) + "\" fo:border-right=\"" +
                            side(static_cast<long>(c) + 1) + "\" " + padding + " style:vertical-align=\"top\"/>");
    }
  }

  // Merged cells as the Word writer makes them: spans in range only, the
  // horizontal ones first; a span whose block would cut through a block
  // merged before is left out, and the text of the cells a block swallows
  // moves into its first cell.
  const int nr = static_cast<int>(rows.size()), nc = static_cast<int>(ncols);
  // A copy, since merging moves text between cells. Short rows are filled with empty strings, so
  // every position can be indexed below.
  std::vector<std::vector<CellContent>> content(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    content[r] = rows[r];
    content[r].resize(ncols, std::string());
  }
  // Corners are inclusive, so a single cell has r0 equal to r1 and c0 equal to c1.
  struct Block {
    int r0, c0, r1, c1;
  };
  std::vector<Block> blocks;
  // For each position, the index in blocks of the block that covers it, or -1 while it stands
  // alone.
  std::vector<std::vector<int>> owner(rows.size(), std::vector<int>(ncols, -1));
  // A position outside any block counts as a block of one cell, so merge treats both alike. The
  // result is a copy on purpose: merge appends to blocks, which could leave a reference dangling.
  auto block_at = [&](int r, int c) -> Block {
    const int b = owner[r][c];
    return b < 0 ? Block{r, c, r, c} : blocks[b];
  };
  // The text cells' paragraph style, by the cell's alignment (empty: the
  // table's own, at the left).
  auto cell_text_style = [&](int r, int c) {
    std::string align;
    if (cell_aligns)
      if (auto it = cell_aligns->find({r, c}); it != cell_aligns->end() && (it->second == "center" || it->second == "right"))
        align = it->second;
    // The tight size goes before the measured one; with both at 0 no size is written and the
    // paragraph style decides.
    const double pt = fit_pt != 0.0 ? fit_pt : text_pt;
    return para_styles.get("paragraph", _para_props(align) + (pt != 0.0 ? _text_props(pt) : std::string()),
                           "Table_20_Contents");
  };
  auto text_para = [&](const std::string& t, int r, int c) {
    return "<text:p text:style-name=" + _quote_attr(cell_text_style(r, c)) + ">" + _esc_text(t) + "</text:p>";
  };
  // Gives what a cell adds to a merged block, and nothing for a blank cell, so that swallowed
  // blanks do not turn into empty lines. The position passed in is the one whose alignment is
  // used, which need not be the cell's own.
  auto as_fragments = [&](const CellContent& cell, int r, int c) -> Fragments {
    if (const auto* f = std::get_if<Fragments>(&cell)) {
      for (const auto& frag : *f)
        if (frag != EMPTY_PARA) return *f;
      return {};
    }
    const auto& t = std::get<std::string>(cell);
    if (t.empty()) return {};
    return {text_para(t, r, c)};
  };
  // Joins two blocks into the rectangle round both. Say row 0 has columns 0 to 1 merged and a span
  // then asks for rows 0 to 1 of column 1: the rectangle is rows 0 to 1 by columns 0 to 1, and the
  // lone cell at row 1, column 0 comes along.
  auto merge = [&](const Block& a, const Block& b) {
    const Block m{std::min(a.r0, b.r0), std::min(a.c0, b.c0), std::max(a.r1, b.r1), std::max(a.c1, b.c1)};
    for (int r = m.r0; r <= m.r1; ++r)
      for (int c = m.c0; c <= m.c1; ++c) {
        // Every block met must lie wholly inside the rectangle. If row 1 has columns 1 to 2
        // merged, a rectangle ending at column 1 would cut it, and the return leaves blocks, owner
        // and content as they were.
        const Block e = block_at(r, c);
        if (e.r0 < m.r0 || e.c0 < m.c0 || e.r1 > m.r1 || e.c1 > m.c1) return;
      }
    Fragments joined;
    bool moved = false;
    for (int r = m.r0; r <= m.r1; ++r)
      for (int c = m.c0; c <= m.c1; ++c) {
        const Block e = block_at(r, c);
        // Swallowed cells keep their old content, as nothing clears it. Reading it again in a
        // later merge would write the text twice.
        if (e.r0 != r || e.c0 != c) continue;  // inside another block: its first cell speaks for it
        // (set as the block's first cell is: its alignment is the block's)
        auto f = as_fragments(content[r][c], m.r0, m.c0);
        if (f.empty()) continue;
        moved = moved || r != m.r0 || c != m.c0;
        joined.insert(joined.end(), f.begin(), f.end());
      }
    // When only the first cell has text it is left in its first form, so a plain string is still
    // written as one later.
    if (moved) content[m.r0][m.c0] = std::move(joined);
    // Blocks absorbed here stay in the list, but the loop below points all their positions at the
    // new one, so no lookup reaches them again.
    blocks.push_back(m);
    for (int r = m.r0; r <= m.r1; ++r)
      for (int c = m.c0; c <= m.c1; ++c) owner[r][c] = static_cast<int>(blocks.size()) - 1;
  };
  // A horizontal span is row, first column, last column; a vertical one is column, first row, last
  // row. Spans of one cell or outside the table are passed over.
  if (h_spans)
    for (const auto& [r, c0, c1] : *h_spans)
      if (0 <= r && r < nr && 0 <= c0 && c0 < c1 && c1 < nc) merge(block_at(r, c0), block_at(r, c1));
  if (v_spans)
    for (const auto& [c, r0, r1] : *v_spans)
      if (0 <= c && c < nc && 0 <= r0 && r0 < r1 && r1 < nr) merge(block_at(r0, c), block_at(r1, c));
  // (columns spanned, rows spanned) of every anchor, and the covered positions.
  std::map<std::pair<int, int>, std::pair<int, int>> span;
  std::set<std::pair<int, int>> covered;
  for (int r = 0; r < nr; ++r)
    for (int c = 0; c < nc; ++c) {
      // A block of rows 0 to 1 by columns 0 to 1 gives its first cell a span of 2 by 2 and marks
      // the other three positions as covered.
      const Block e = block_at(r, c);
      if (e.r0 == r && e.c0 == c)
        span[{r, c}] = {e.c1 - e.c0 + 1, e.r1 - e.r0 + 1};
      else
        covered.insert({r, c});
    }

  // A row broken across pages leaves half its cells' lines behind: the header
  // row stays whole, and every row of a table set tight (a form's goods) too,
  // as the Word writer keeps them.
  const std::string whole_row =
      table_styles.get("table-row", "<style:table-row-properties fo:keep-together=\"always\"/>");
  auto row_open = [&](size_t r) {
    return r == 0 || fit_pt != 0.0 ? "<table:table-row table:style-name=" + _quote_attr(whole_row) + ">"
                                   : std::string("<table:table-row>");
  };

  std::string x = "<table:table table:name=" + _quote_attr("Table" + std::to_string(table_no_)) +
                  " table:style-name=" + _quote_attr(tstyle) + ">";
  for (const auto& cs : col_styles) x += "<table:table-column table:style-name=" + _quote_attr(cs) + "/>";
  for (size_t r = 0; r < rows.size(); ++r) {
    x += row_open(r);
    for (size_t c = 0; c < ncols; ++c) {
      const auto pos = std::make_pair(static_cast<int>(r), static_cast<int>(c));
      // ODF wants an element for each covered position too; left out, the cells after it would
      // move to the left.
      if (covered.count(pos)) {
        x += "<table:covered-table-cell/>";
        continue;
      }
      // A merged cell is drawn in the style of its first column.
      x += "<table:table-cell table:style-name=" + _quote_attr(col_cell_styles[c]) + " office:value-type=\"string\"";
      if (auto it = span.find(pos); it != span.end()) {
        if (it->second.first > 1) x += " table:number-columns-spanned=\"" + std::to_string(it->second.first) + "\"";
        if (it->second.second > 1) x += " table:number-rows-spanned=\"" + std::to_string(it->second.second) + "\"";
      }
      x += ">";
      const CellContent& cell = content[r][c];
      if (const auto* frags = std::get_if<Fragments>(&cell)) {
        if (frags->empty())
          x += "<text:p text:style-name=\"Standard\"/>";
        else
          for (const auto& f : *frags) x += f;
      } else {
        // An empty string is also written in the cell's own style, so a blank cell in a tight
        // table has the small type's line height.
        x += text_para(std::get<std::string>(cell), static_cast<int>(r), static_cast<int>(c));
      }
      x += "</table:table-cell>";
    }
    x += "</table:table-row>";
  }
  x += "</table:table>";
  Fragments& into = out ? *out : body;
  into.push_back(std::move(x));
  // A blank paragraph follows the table, in a cell as in the body, and keeps it apart from another
  // table right after it.
  into.push_back("<text:p text:style-name=\"Standard\"/>");
}

}  // namespace detail

// Writes each line through add_paragraph into its own list, so nothing reaches the body and a
// waiting break is untouched. The result is never empty: without lines it holds one blank
// paragraph. default_align serves plain strings and form lines without an alignment; a full
// paragraph brings its own through _para_kwargs, with left as its fallback.
Fragments _cell_paragraphs(detail::OdtDoc& doc, const std::vector<CellLine>& lines, double dpi,
                           const std::string& default_align) {
  Fragments out;
  for (const auto& line : lines) {
    if (const auto* text = std::get_if<std::string>(&line)) {
      ParaKwargs kw;
      kw.align = default_align;
      doc.add_paragraph(*text, kw, &out);
    } else if (const auto* p = std::get_if<ParagraphPtr>(&line)) {
      // A null paragraph is skipped and leaves no blank line.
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

// Fills the cells in order of precedence: plain text first, then measured paragraphs, then
// pictures, each replacing what the cell had. All of them are written to lists of their own, so a
// waiting break is left for add_table, which takes it when out is null.
void _emit_table(const OdtExport& ex, detail::OdtDoc& doc, const Table& el, const LayoutPage& page,
                 double text_width_cm, Fragments* out) {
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
      // The layout engine works in inches, so the text width is divided by 2.54 going in and the
      // widths multiplied coming out. An empty answer counts as none and lets the column edges
      // decide.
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
    // Shares the text width out by the printed columns: edges at 0, 100 and 400 over 16 cm give 4
    // and 12 cm.
    for (size_t i = 0; i + 1 < e.size(); ++i) w.push_back((e[i + 1] - e[i]) / span * text_width_cm);
    if (w.size() > ncols) w.resize(ncols);
    widths = std::move(w);
  }
  // A dense table that would come out much taller than it was printed is set
  // smaller, at the size and widths the Word writer gives it.
  double fit_pt = 0.0;
  try {
    if (ex.api && ex.api->abi_version >= 7 && ex.api->_band_table_fit && ex.ctx)
      if (auto fit = ex.api->_band_table_fit(*ex.ctx, el, text_width_cm / 2.54);
          fit && fit->widths_in.size() == ncols) {
        // Size and widths are taken together, and only if there is a width for each column. They
        // then replace whatever was found above, since the small size was worked out for these
        // widths.
        fit_pt = fit->pt;
        widths = std::vector<double>();
        for (double v : fit->widths_in) widths->push_back(v * 2.54);
      }
  } catch (const std::exception&) {
    fit_pt = 0.0;
  }
  const double dpi = page.dpi ? page.dpi : 300;

  std::map<std::pair<int, int>, PicturePtr> pics;
  if (el.cell_pics)
    for (const auto& cp : *el.cell_pics)
      if (cp.picture) pics[{cp.row, cp.col}] = cp.picture;

  auto inside = [&](int r, int c) { return r >= 0 && r < nrows && c >= 0 && c < nc; };
  if (el.cell_paras)
    for (const auto& [key, paras] : *el.cell_paras) {
      // Positions outside the rows are dropped here and for the pictures, as they would index past
      // the grid.
      if (!inside(key.first, key.second)) continue;
      std::vector<CellLine> lines(paras.begin(), paras.end());
      cells[key.first][key.second] = _cell_paragraphs(doc, lines, dpi);
    }
  for (const auto& [key, pic] : pics) {
    if (!inside(key.first, key.second)) continue;
    const double col_w = (widths && key.second < static_cast<int>(widths->size())) ? (*widths)[key.second]
                                                                                    : text_width_cm;
    Fragments frag;
    // The 0.2 cm taken off leaves room for the cell's padding, which is 0.08 cm on either side: a
    // column of 5 cm takes a picture of at most 4.8. The limit does not go below 0.5 cm.
    doc.add_picture_inline(pic->image, pic->dpi, "center", std::max(0.5, col_w - 0.2), &frag);
    cells[key.first][key.second] = std::move(frag);
  }
  // The cells' measured type, as in Word; without one they take the body's.
  double text_pt = 0.0;
  if (ex.api && ex.api->abi_version >= 13 && ex.api->_table_cell_pt && ex.ctx)
    text_pt = ex.api->_table_cell_pt(*ex.ctx, el);
  doc.add_table(cells, widths, el.borderless, el.h_spans, el.v_spans, {}, fit_pt, out, text_pt,
                el.cell_align ? &*el.cell_align : nullptr, el.unruled_cols ? &*el.unruled_cols : nullptr);
}

// Lays the form's cells on a full grid and hands add_table the spans it finds. xs holds the column
// edges, one more than there are columns, and their distances are scaled to the text width.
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
  // Which placed cell holds each position (its first row and column); a cell
  // that overlaps one placed before it gets no span, as in the Word writer,
  // and its text goes to its first position or to the cell that holds it.
  std::vector<std::vector<std::pair<int, int>>> owner(nrow, std::vector<std::pair<int, int>>(ncol, {-1, -1}));
  for (const auto& cell : ft.cells) {
    // Cells reaching over the border are cut to the grid; one lying wholly outside has its first
    // index above its last and is skipped.
    const int r0 = std::max(0, cell.r0), c0 = std::max(0, cell.c0);
    const int r1 = std::min(nrow - 1, cell.r1), c1 = std::min(ncol - 1, cell.c1);
    if (r0 > r1 || c0 > c1) continue;
    const std::string align = cell.align.empty() ? "left" : cell.align;
    Fragments frag;
    if (!cell.lines.empty()) {
      std::vector<CellLine> lines(cell.lines.begin(), cell.lines.end());
      frag = _cell_paragraphs(doc, lines, dpi, align);
    } else if (!cell.text.empty()) {
      ParaKwargs kw;
      kw.align = align;
      kw.font_pt = cell.font_pt;
      kw.bold = cell.bold;
      kw.italic = cell.italic;
      kw.font_name = cell.font_name;
      doc.add_paragraph(cell.text, kw, &frag);
    }
    // Free only if no position of the cell is held yet. A span over a held position would draw
    // both cells into one block.
    bool free = true;
    for (int r = r0; r <= r1 && free; ++r)
      for (int c = c0; c <= c1 && free; ++c) free = owner[r][c].first < 0;
    if (free) {
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) owner[r][c] = {r0, c0};
      // One span along the first row and one down the first column are enough for a whole
      // rectangle. A cell over rows 1 to 2 and columns 0 to 2 gives columns 0 to 2 in row 1 and
      // rows 1 to 2 in column 0, and merge fills in the rest.
      if (c1 > c0) hs.push_back({r0, c0, c1});
      if (r1 > r0) vs.push_back({c0, r0, r1});
    } else if (owner[r0][c0].first < 0) {
      // The overlapping cell takes just its first position, so later cells see it as held.
      owner[r0][c0] = {r0, c0};
    }
    if (frag.empty()) continue;
    // Leads to the cell itself, or to the earlier one that holds its first position. That position
    // is always held by now.
    const auto [ar, ac] = owner[r0][c0];
    auto& at = grid[ar][ac];
    // Grid cells start as empty strings, so the first text replaces the string and any further
    // text is added after it.
    if (auto* have = std::get_if<Fragments>(&at))
      have->insert(have->end(), frag.begin(), frag.end());
    else
      at = std::move(frag);
  }
  doc.add_table(grid, widths, false, hs, vs);
}

namespace {

// Column widths (cm) over the text width, each column reaching to the next
// one's left edge, so that it starts where it starts on the scan.
std::vector<double> scan_widths(const std::vector<std::pair<int, int>>& cols, double text_width_cm) {
  std::vector<double> widths = pagemind::band_col_widths(cols, text_width_cm);
  // Keeps a very narrow column wide enough to be usable.
  for (double& w : widths) w = std::max(0.5, w);
  return widths;
}

}  // namespace

// Sets side-by-side items in a borderless table with one row for each band row. Items sharing a
// cell follow each other in the order they come, and those that are neither picture nor paragraph
// write nothing.
void _emit_grid_band(const OdtExport& ex, detail::OdtDoc& doc, const LayoutPage& page,
                     const std::vector<pagemind::BandItemRow>& rows, double dpi, double text_width_cm) {
  const int page_w = page.width_px ? page.width_px : 2000;
  const auto cols = pagemind::grid_band_columns(
      ex.api && ex.api->_band_columns ? ex.api->_band_columns(rows, page_w) : std::vector<std::pair<int, int>>{}, rows);
  const std::vector<double> widths = scan_widths(cols, text_width_cm);

  // The cells start as empty fragment lists and not as strings, because the std::get below would
  // throw on a string.
  std::vector<std::vector<CellContent>> grid(rows.size(), std::vector<CellContent>(cols.size(), Fragments{}));
  for (size_t ri = 0; ri < rows.size(); ++ri) {
    for (const auto& it : rows[ri]) {
      const size_t ci = pagemind::grid_column_of(cols, it.box[0], it.box[2]);
      auto& frags = std::get<Fragments>(grid[ri][ci]);
      if (auto pic = element_as<Picture>(it.element)) {
        // Without the engine's say a picture is kept.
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

namespace orvanta::odt {

// Writes the band as a table of a single row, one cell for each column, with write_flow filling
// the cells. It has two measures: with placed_cm and cm_per_px given, columns keep their own size
// on the sheet; otherwise the band is stretched over the text width. cols must not be empty when
// the band is stretched, as its ends give the scale.
void _emit_columns_band(detail::OdtDoc& doc, const std::vector<std::pair<int, int>>& cols,
                        const std::vector<pagemind::BandItemRow>& rows, double text_width_cm,
                        const std::function<void(const std::vector<Element>&, Fragments&, double)>& write_flow,
                        const std::vector<double>& placed_cm, double cm_per_px, bool blocks) {
  const auto per_col = pagemind::column_elements(rows, cols);
  // The gutter is each cell's right padding, scaled like the columns.
  const bool placed = placed_cm.size() == cols.size() && cm_per_px > 0;
  // Columns from 100 to 900 and 1000 to 1900 over 18 cm give 18 / 1800 = 0.01 cm for a pixel, so
  // the gap of 100 pixels becomes a gutter of 1 cm.
  const double scale = placed ? cm_per_px : text_width_cm / std::max(1, cols.back().second - cols.front().first);
  const std::vector<double> widths = placed ? placed_cm : scan_widths(cols, text_width_cm);
  std::vector<double> gutters;
  // The gutter has a limit only for placed columns and blocks; elsewhere the largest double leaves
  // the gap as measured.
  const double gutter_max = placed || blocks ? pagemind::BLOCK_GUTTER_IN * 2.54 : std::numeric_limits<double>::max();
  for (size_t k = 0; k < cols.size(); ++k)
    gutters.push_back(k + 1 == cols.size() ? 0.0 : std::min(gutter_max, (cols[k + 1].first - cols[k].second) * scale));
  std::vector<CellContent> cells;
  for (size_t k = 0; k < cols.size(); ++k) {
    // write_flow has to put everything in this list: the table joins the body only after all
    // columns are done, so text sent straight there would come before it.
    Fragments frags;
    // A column's own width on the sheet: the last one set where it stands
    // has the room up to the text's right edge, more than it takes.
    write_flow(per_col[k], frags,
               std::max(0.5, placed ? (cols[k].second - cols[k].first) * scale : widths[k] - gutters[k]));
    cells.emplace_back(std::move(frags));
  }
  doc.add_table({cells}, widths, true, std::nullopt, std::nullopt, gutters);
}

}  // namespace orvanta::odt
