#include "orvanta/textpass/textpass.hpp"
#include "text_util.hpp"

namespace orvanta::textpass {

namespace {

// Cuts `text` at line feeds and gives every non-blank part an equal band of
// the box, top to bottom; blank parts take no room.
void _cell_lines(std::vector<TextLayerLine>& out, double cx1, double cy1, double cx2, double cy2,
                 const std::string& text) {
  std::vector<std::string> parts;
  size_t pos = 0;
  for (;;) {
    const size_t nl = text.find('\n', pos);
    std::string part = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!is_blank_text(part)) parts.push_back(std::move(part));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  const double k = static_cast<double>(parts.size());
  for (size_t j = 0; j < parts.size(); ++j) {
    const double jj = static_cast<double>(j);
    out.push_back({cx1, cy1 + ((cy2 - cy1) * jj) / k, cx2, cy1 + ((cy2 - cy1) * (jj + 1)) / k, std::move(parts[j])});
  }
}

void paragraph_lines(std::vector<TextLayerLine>& out, const Paragraph& p) {
  if (is_blank_text(p.text)) return;
  const double l = p.left, t = p.top, r = p.right, b = p.bottom;
  if (l >= r || t >= b) return;
  _cell_lines(out, l, t, r, b, p.text);
}

void table_lines(std::vector<TextLayerLine>& out, const Table& table) {
  if (!table.bbox || table.rows.empty()) return;
  const double bx1 = (*table.bbox)[0], by1 = (*table.bbox)[1], bx2 = (*table.bbox)[2], by2 = (*table.bbox)[3];
  const auto& ce = table.col_edges;
  const auto& re = table.row_edges;
  const double nr = static_cast<double>(table.rows.size());
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const auto& row = table.rows[r];
    const double nc = static_cast<double>(std::max<size_t>(row.size(), 1));
    for (size_t c = 0; c < row.size(); ++c) {
      const std::string& cell = row[c];
      if (is_blank_text(cell)) continue;  // moves no other cell
      double cx1, cx2, cy1, cy2;
      if (ce && ce->size() > c + 1) {
        cx1 = (*ce)[c];
        cx2 = (*ce)[c + 1];
      } else {
        cx1 = bx1 + ((bx2 - bx1) * double(c)) / nc;
        cx2 = bx1 + ((bx2 - bx1) * double(c + 1)) / nc;
      }
      if (re && re->size() > r + 1) {
        cy1 = (*re)[r];
        cy2 = (*re)[r + 1];
      } else {
        cy1 = by1 + ((by2 - by1) * double(r)) / nr;
        cy2 = by1 + ((by2 - by1) * double(r + 1)) / nr;
      }
      if (cx2 > cx1 && cy2 > cy1) _cell_lines(out, cx1, cy1, cx2, cy2, cell);
    }
  }
}

void form_lines(std::vector<TextLayerLine>& out, const FormTable& form) {
  if (form.xs.empty() || form.ys.empty()) return;
  const auto in = [](int i, const std::vector<double>& v) { return i >= 0 && static_cast<size_t>(i) < v.size(); };
  for (const auto& cell : form.cells) {
    if (!in(cell.c0, form.xs) || !in(cell.c1 + 1, form.xs) || !in(cell.r0, form.ys) || !in(cell.r1 + 1, form.ys))
      continue;
    const double x1 = form.xs[cell.c0], x2 = form.xs[cell.c1 + 1];
    const double y1 = form.ys[cell.r0], y2 = form.ys[cell.r1 + 1];
    std::string text;
    if (!cell.lines.empty()) {
      for (const auto& line : cell.lines) {
        if (line.text.empty()) continue;
        if (!text.empty()) text += '\n';
        text += line.text;
      }
    } else {
      text = cell.text;
    }
    if (is_blank_text(text) || x2 <= x1 || y2 <= y1) continue;
    _cell_lines(out, x1, y1, x2, y2, text);
  }
}

}  // namespace

std::vector<TextLayerLine> _layout_text_lines(const LayoutPage& lp) {
  std::vector<TextLayerLine> out;
  for (const auto& e : lp.elements) {
    const std::string& kind = kind_of(e);
    if (kind == "paragraph") {
      if (auto p = element_as<Paragraph>(e)) paragraph_lines(out, *p);
    } else if (kind == "table") {
      if (auto t = element_as<Table>(e)) table_lines(out, *t);
    } else if (kind == "form_table") {
      if (auto f = element_as<FormTable>(e)) form_lines(out, *f);
    }
  }
  return out;
}

}  // namespace orvanta::textpass
