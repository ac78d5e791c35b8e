#include <algorithm>
#include <cmath>
#include <optional>

#include "orvanta/layout/text.hpp"
#include "orvanta/textpass/textpass.hpp"
#include "text_util.hpp"

namespace orvanta::textpass {

namespace {

// How tall a line of text stands for the width of one of its characters:
// line pitch over the mean advance of a character in common book and office
// faces (about 1.15 em over 0.47 em). Used only where the page itself tells
// nothing of its type size.
constexpr double PITCH_PER_CHAR = 2.4;

// Words of one part laid into `lines` lines of about equal length, in order.
std::vector<std::string> balanced_lines(const std::vector<std::string>& words, size_t lines) {
  std::vector<std::string> out;
  if (words.empty()) return out;
  lines = std::clamp<size_t>(lines, 1, words.size());
  size_t total = 0;
  std::vector<size_t> ends;  // length up to the end of each word, spaces counted
  for (const auto& w : words) {
    total += (total ? 1 : 0) + text::length(w);
    ends.push_back(total);
  }
  size_t w = 0;
  for (size_t j = 0; j < lines; ++j) {
    const size_t left = lines - j;  // lines still to fill, this one included
    const double target = double(total) * double(j + 1) / double(lines);
    std::string line = words[w++];
    // Take the next word while it brings the line's end nearer the target and
    // leaves a word for every line still to come.
    while (w < words.size() && words.size() - w > left - 1) {
      const double now = std::fabs(double(ends[w - 1]) - target);
      const double next = std::fabs(double(ends[w]) - target);
      if (next > now && left > 1) break;
      line += " " + words[w++];
    }
    out.push_back(std::move(line));
  }
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// One non-blank part of a text (between line feeds): as written, its words,
// its length in characters.
struct Part {
  std::string text;
  std::vector<std::string> words;
  size_t length = 0;
};

std::vector<Part> parts_of(const std::string& text) {
  std::vector<Part> parts;
  size_t pos = 0;
  for (;;) {
    const size_t nl = text.find('\n', pos);
    Part part;
    part.text = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!is_blank_text(part.text)) {
      part.words = text::split_ws(part.text);
      if (part.words.empty()) part.words.push_back(layer_strip(part.text));
      part.length = part.words.size() - 1;
      for (const auto& w : part.words) part.length += text::length(w);
      parts.push_back(std::move(part));
    }
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return parts;
}

}  // namespace

std::optional<LineSize> page_line_size(const LayoutPage& lp) {
  // A paragraph is taken for one visual line when its box is no taller than
  // about twice the advance of its characters would make one line (two lines
  // of filled text stand over four times as tall).
  std::vector<double> advances, heights;
  for (const auto& e : lp.elements) {
    const auto p = element_as<Paragraph>(e);
    if (!p || kind_of(e) != "paragraph") continue;
    const auto parts = parts_of(p->text);
    const double w = double(p->right) - p->left, h = double(p->bottom) - p->top;
    if (parts.size() != 1 || parts[0].length < 8 || w <= 0 || h <= 0) continue;
    const double advance = w / double(parts[0].length);
    if (h / advance >= 3.0) continue;
    advances.push_back(advance);
    heights.push_back(h);
  }
  if (advances.size() < 3) return std::nullopt;
  return LineSize{median(advances), median(heights)};
}

namespace {

// The line step of every element. `text` is cut at line feeds; blank parts
// take no room. A part that fits its share of the box on one line gives one
// line, and parts that all do share the box's height equally. Recognition
// keeps the several visual lines of a table cell, or of a flowing paragraph,
// as one text, though; laid as one line its glyphs would stand as tall as the
// box and as narrow as the length allows, and text extraction drops or glues
// such characters. Such a part is wrapped into the lines it took on the page:
// its length over what a line of the box holds, judged from the page's own
// lines (`size`) or, without them, from the box. The lines have equal height
// and stand as a block in the middle of the box. Lines of a cell keep clear of
// the cell's sides, so that neighbouring cells' words are never read as one.
void _cell_lines(std::vector<TextLayerLine>& out, double cx1, double cy1, double cx2, double cy2,
                 const std::string& text, bool cell, const std::optional<LineSize>& size) {
  std::vector<Part> parts = parts_of(text);
  if (parts.empty()) return;
  const double w = cx2 - cx1, h = cy2 - cy1;
  const size_t np = parts.size();
  std::vector<size_t> takes(np, 1);
  double pitch = 0;  // height of one line; 0 while the box is shared equally
  if (size && size->advance > 0 && size->height > 0) {
    // A cell's text keeps some room from the cell's rules.
    const double room = std::max(w - (cell ? 0.5 * size->height : 0.0), 0.5 * w);
    size_t lines = 0;
    for (size_t k = 0; k < np; ++k) {
      const double need = double(parts[k].length) * size->advance / room;
      takes[k] = std::max<size_t>(1, static_cast<size_t>(std::ceil(need - 0.05)));
      lines += takes[k];
    }
    if (lines > np) {
      pitch = std::min(h / double(lines), 1.2 * size->height);
    } else {
      // Text of one line per part in a box taller than its type (a line that
      // climbs across a photographed page, a cell of a row that a neighbour
      // made tall) is laid as tall as its characters, in the middle of the
      // box: as tall as the box it reaches into the lines above and below,
      // and text extraction glues their words to its own. A paragraph's box
      // is as wide as its text, so its own characters tell a larger type.
      double type_h = size->height;
      if (!cell) {
        size_t longest = 0;
        for (const auto& p : parts) longest = std::max(longest, p.length);
        if (longest > 0) type_h = std::max(type_h, w / double(longest) * size->height / size->advance);
      }
      if (h / double(np) > 1.25 * type_h) pitch = type_h;
    }
  } else {
    // The fewest lines m such that, cut into m lines, the box holds them.
    auto fits = [&](size_t m, size_t n) {
      const double holds = w * PITCH_PER_CHAR * double(m) / h;
      return std::max<size_t>(1, static_cast<size_t>(std::nearbyint(double(n) / holds)));
    };
    size_t m = np;
    for (;; ++m) {
      size_t need = 0;
      for (const auto& p : parts) need += fits(m, p.length);
      if (need <= m || m >= std::max<size_t>(np, 64)) break;
    }
    size_t lines = 0;
    for (size_t k = 0; k < np; ++k) lines += takes[k] = fits(m, parts[k].length);
    if (lines > np) pitch = h / double(std::max(m, lines));
  }
  std::vector<std::string> lines;
  for (size_t k = 0; k < np; ++k) {
    if (takes[k] == 1) {
      lines.push_back(std::move(parts[k].text));  // as written
    } else {
      for (auto& l : balanced_lines(parts[k].words, takes[k])) lines.push_back(std::move(l));
    }
  }
  const double n = static_cast<double>(lines.size());
  const double band = pitch > 0 ? pitch : h / n;
  const double top = pitch > 0 ? cy1 + (h - band * n) / 2.0 : cy1;
  const double inset = cell ? std::min(0.15 * band, 0.05 * w) : 0.0;
  for (size_t j = 0; j < lines.size(); ++j) {
    const double jj = static_cast<double>(j);
    // Equal shares of the box are computed as the box's own fractions.
    const double y1 = pitch > 0 ? top + band * jj : cy1 + (h * jj) / n;
    const double y2 = pitch > 0 ? top + band * (jj + 1) : cy1 + (h * (jj + 1)) / n;
    out.push_back({cx1 + inset, y1, cx2 - inset, y2, std::move(lines[j])});
  }
}

void paragraph_lines(std::vector<TextLayerLine>& out, const Paragraph& p, const std::optional<LineSize>& size) {
  if (is_blank_text(p.text)) return;
  const double l = p.left, t = p.top, r = p.right, b = p.bottom;
  if (l >= r || t >= b) return;
  _cell_lines(out, l, t, r, b, p.text, false, size);
}

void table_lines(std::vector<TextLayerLine>& out, const Table& table, const std::optional<LineSize>& size) {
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
      if (cx2 > cx1 && cy2 > cy1) _cell_lines(out, cx1, cy1, cx2, cy2, cell, true, size);
    }
  }
}

void form_lines(std::vector<TextLayerLine>& out, const FormTable& form, const std::optional<LineSize>& size) {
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
    _cell_lines(out, x1, y1, x2, y2, text, true, size);
  }
}

// Neighbouring lines whose boxes overlap a little in height (lines that lean
// more than the page's deskew, as on a curved book page or a photograph) meet
// half way: text extraction takes words of two overlapping lines for one line
// and glues the end of one to a word of the other ("recognisedCity"). Lines
// overlapping by more than half the upper one's height are left alone.
void separate_neighbours(std::vector<TextLayerLine>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    for (size_t j = i + 1; j < lines.size(); ++j) {
      const bool i_above = lines[i].y1 + lines[i].y2 <= lines[j].y1 + lines[j].y2;
      TextLayerLine& up = i_above ? lines[i] : lines[j];
      TextLayerLine& down = i_above ? lines[j] : lines[i];
      if (std::min(up.x2, down.x2) <= std::max(up.x1, down.x1)) continue;  // side by side
      if (down.y1 >= up.y2 || down.y2 <= up.y2) continue;
      if (down.y1 <= (up.y1 + up.y2) / 2.0) continue;
      const double mid = (up.y2 + down.y1) / 2.0;
      up.y2 = mid;
      down.y1 = mid;
    }
  }
}

}  // namespace

std::vector<TextLayerLine> _layout_text_lines(const LayoutPage& lp) {
  std::vector<TextLayerLine> out;
  const auto size = page_line_size(lp);
  for (const auto& e : lp.elements) {
    const std::string& kind = kind_of(e);
    if (kind == "paragraph") {
      if (auto p = element_as<Paragraph>(e)) paragraph_lines(out, *p, size);
    } else if (kind == "table") {
      if (auto t = element_as<Table>(e)) table_lines(out, *t, size);
    } else if (kind == "form_table") {
      if (auto f = element_as<FormTable>(e)) form_lines(out, *f, size);
    }
  }
  separate_neighbours(out);
  return out;
}

}  // namespace orvanta::textpass
