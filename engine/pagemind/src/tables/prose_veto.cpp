#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "orvanta/layout/text.hpp"
#include "reflow/line_tests.hpp"
#include "tables/table_vetoes.hpp"

namespace orvanta::pagemind {

bool _is_prose_split_table(const Table& table) {
  const int ncols = table.n_cols();
  if (ncols < 2 || table.n_rows() < 2) return false;
  std::vector<long> filled(static_cast<size_t>(ncols)), col_len(static_cast<size_t>(ncols)),
      prose(static_cast<size_t>(ncols)), markers(static_cast<size_t>(ncols));
  for (const auto& row : table.rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      const std::string t = text::strip(row[c]);
      if (t.empty()) continue;
      const size_t len = text::length(t);
      ++filled[c];
      col_len[c] += static_cast<long>(len);
      if (len >= 50 && text::split_ws(t).size() >= 7) ++prose[c];
      if (_is_item_marker(t)) ++markers[c];
    }
  }
  size_t dom = 0;
  for (size_t c = 1; c < col_len.size(); ++c) {
    if (col_len[c] > col_len[dom]) dom = c;
  }
  if (prose[dom] < 2) return false;
  long other = 0;
  for (size_t c = 0; c < col_len.size(); ++c) {
    if (c != dom) other += col_len[c];
  }
  if (other > 0.25 * col_len[dom]) return false;
  // A column left of the prose that holds list markers alone ("1.1.", "2.",
  // "а)", bullets) is the numbers of a list's items, not a data column.
  for (size_t c = 0; c < filled.size(); ++c) {
    const bool item_numbers = c < dom && markers[c] == filled[c];
    if (c != dom && filled[c] >= 3 && !item_numbers) return false;
  }
  return true;
}

}  // namespace orvanta::pagemind

namespace orvanta::pagemind {

namespace {


// A line of running text: five words or more across most of the box, the
// spaces between them even (a table row read as one line has wide gaps
// between its cells).
bool prose_line(std::vector<BoxI> words, const BoxI& box) {
  if (words.size() < 5) return false;
  std::sort(words.begin(), words.end(), [](const BoxI& a, const BoxI& b) { return a[0] < b[0]; });
  const int x0 = words.front()[0], x1 = words.back()[2];
  if (x1 - x0 < 0.6 * (box[2] - box[0])) return false;
  std::vector<double> gaps;
  double height = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    height = std::max(height, double(words[i][3] - words[i][1]));
    if (i) gaps.push_back(std::max(0, words[i][0] - words[i - 1][2]));
  }
  std::vector<double> sorted = gaps;
  std::sort(sorted.begin(), sorted.end());
  const double med = sorted[sorted.size() / 2];
  return sorted.back() <= std::max(2.5 * med, 0.8 * height);
}

// One line of type, not a table row read as one line: three words or more
// across most of the box with no gap wider than a space of their size can be
// (a table row's cells stand further apart).
bool one_line_of_type(std::vector<BoxI> words, const BoxI& box) {
  if (words.size() < 3) return false;
  std::sort(words.begin(), words.end(), [](const BoxI& a, const BoxI& b) { return a[0] < b[0]; });
  if (words.back()[2] - words.front()[0] < 0.6 * (box[2] - box[0])) return false;
  int height = 0, widest = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    height = std::max(height, words[i][3] - words[i][1]);
    if (i) widest = std::max(widest, words[i][0] - words[i - 1][2]);
  }
  return widest <= 0.8 * height;
}

// Whether a line's words stand on both sides of one of the inner edges of
// the columns at `col_edges` (their outer edges first and last).
bool runs_across_edge(const std::vector<BoxI>& words, const std::vector<int>& col_edges) {
  for (size_t e = 1; e + 1 < col_edges.size(); ++e) {
    bool left = false, right = false;
    for (const BoxI& w : words) ((w[0] + w[2]) / 2.0 < col_edges[e] ? left : right) = true;
    if (left && right) return true;
  }
  return false;
}

// Of the inner edges of `col_edges` that a line runs across, how many fall
// inside one of its words or in a space between two of them (a gap no wider
// than a space of its type can be), and how many in all.
std::pair<int, int> edges_cut_in_type(std::vector<BoxI> words, const std::vector<int>& col_edges) {
  std::sort(words.begin(), words.end(), [](const BoxI& a, const BoxI& b) { return a[0] < b[0]; });
  int height = 0;
  for (const BoxI& w : words) height = std::max(height, w[3] - w[1]);
  int in_type = 0, crossed = 0;
  for (size_t e = 1; e + 1 < col_edges.size(); ++e) {
    const int x = col_edges[e];
    if (x <= words.front()[0] || x >= words.back()[2]) continue;
    ++crossed;
    for (size_t i = 0; i < words.size(); ++i) {
      if (words[i][0] < x && x < words[i][2]) {
        ++in_type;
        break;
      }
      if (i + 1 < words.size() && words[i][2] <= x && x <= words[i + 1][0]) {
        if (words[i + 1][0] - words[i][2] <= 0.8 * height) ++in_type;
        break;
      }
    }
  }
  return {in_type, crossed};
}

// A line of text beside a gutter: -1 left of it, 1 right of it, 0 across.
struct ColumnRow {
  int side;
  int x0, y0, x1, y1;
  int space;  // the widest space between its words
  size_t words;
};

// The page's Tesseract lines inside a box as lines on either side of a
// gutter. On a photo Tesseract often reads a justified line as pieces split
// at its wide spaces; pieces on one side at one height, no further apart
// than the spaces of that line (a table's cells stand further apart than the
// spaces inside them), are one line.
std::vector<ColumnRow> column_rows(const std::map<std::array<int, 3>, std::vector<BoxI>>& lines, double gutter) {
  std::vector<ColumnRow> pieces;
  for (const auto& [key, line] : lines) {
    std::vector<BoxI> ws = line;
    std::sort(ws.begin(), ws.end(), [](const BoxI& a, const BoxI& b) { return a[0] < b[0]; });
    bool left = false, right = false;
    ColumnRow r{0, ws.front()[0], ws.front()[1], ws.front()[2], ws.front()[3], 0, ws.size()};
    for (size_t i = 0; i < ws.size(); ++i) {
      ((ws[i][0] + ws[i][2]) / 2.0 < gutter ? left : right) = true;
      r.y0 = std::min(r.y0, ws[i][1]);
      r.y1 = std::max(r.y1, ws[i][3]);
      r.x1 = std::max(r.x1, ws[i][2]);
      if (i) r.space = std::max(r.space, ws[i][0] - ws[i - 1][2]);
    }
    r.side = left == right ? 0 : (left ? -1 : 1);
    pieces.push_back(r);
  }
  std::sort(pieces.begin(), pieces.end(), [](const ColumnRow& a, const ColumnRow& b) { return a.x0 < b.x0; });
  std::vector<ColumnRow> rows;
  for (const ColumnRow& p : pieces) {
    auto same = std::find_if(rows.begin(), rows.end(), [&](const ColumnRow& o) {
      if (p.side == 0 || o.side != p.side) return false;
      const int overlap = std::min(o.y1, p.y1) - std::max(o.y0, p.y0);
      if (overlap < 0.5 * std::min(o.y1 - o.y0, p.y1 - p.y0)) return false;
      const int gap = p.x0 - o.x1;
      const int space = std::max(o.space, p.space);
      return gap >= 0 && gap <= (space > 0 ? 1.5 * space : double(p.y1 - p.y0));
    });
    if (same == rows.end()) {
      rows.push_back(p);
      continue;
    }
    same->space = std::max({same->space, p.space, p.x0 - same->x1});
    same->x1 = std::max(same->x1, p.x1);
    same->y0 = std::min(same->y0, p.y0);
    same->y1 = std::max(same->y1, p.y1);
    same->words += p.words;
  }
  return rows;
}

}  // namespace

bool _is_running_text_table(const Table& table, const BoxI& box, const std::optional<double>& gutter,
                            const std::vector<TessWord>& words, const std::vector<int>& col_edges) {
  if (table.n_cols() < 2 || table.n_rows() < 2) return false;
  std::map<std::array<int, 3>, std::vector<BoxI>> lines;
  bool ruled = false;  // a word holds "|": a rule crossing a line
  for (const TessWord& w : words) {
    const double cx = (w.box[0] + w.box[2]) / 2.0, cy = (w.box[1] + w.box[3]) / 2.0;
    if (box[0] <= cx && cx <= box[2] && box[1] <= cy && cy <= box[3]) {
      lines[w.key].push_back(w.box);
      ruled = ruled || w.text.find('|') != std::string::npos;
    }
  }
  if (lines.empty()) return false;
  // Two text columns read across: the table lies over their gutter, and most
  // lines inside it are lines of words that keep to one side of it.
  if (gutter && box[0] < *gutter && *gutter < box[2] && table.n_cols() <= 4) {
    const std::vector<ColumnRow> rows = column_rows(lines, *gutter);
    const auto column_lines =
        std::count_if(rows.begin(), rows.end(), [](const ColumnRow& r) { return r.side != 0 && r.words >= 4; });
    if (rows.size() >= 3 && double(column_lines) >= 0.6 * double(rows.size())) return true;
  }
  // A table no taller than two of its one line of text is that line cut into
  // rows (a slanted line of a photographed page, a title): a table's rows are
  // lines of their own. A taller box may hold more than the text pass read;
  // a line read with "|" in it is a ruled table's row.
  if (lines.size() == 1) {
    if (ruled) return false;
    const std::vector<BoxI>& ws = lines.begin()->second;
    int height = 0;
    for (const BoxI& b : ws) height = std::max(height, b[3] - b[1]);
    return box[3] - box[1] <= 2 * height && (prose_line(ws, box) || one_line_of_type(ws, box));
  }
  // A paragraph cut into cells: most of the lines inside are running text,
  // or all of them when a table of two lines is all there is (a photographed
  // page whose curved lines were cut into rows).
  size_t prose = 0;
  for (const auto& [key, ws] : lines)
    if (prose_line(ws, box)) ++prose;
  if ((prose >= 3 && prose >= 0.6 * double(lines.size())) || (prose >= 2 && prose == lines.size())) return true;
  // Justified lines cut into cells at their rivers: the stretched spaces of
  // a justified paragraph, wide on a photo, can line up down a few lines
  // into what looks like gutters. The lines that run across the columns'
  // inner edges are then lines of prose, their spaces even; a table's row
  // runs across them with gaps wider than the spaces inside its cells. A
  // line within one column (a paragraph's short last line beside the
  // paragraph's lines) shows neither.
  if (ruled) return false;
  // Lines of type cut into cells: the edges a line runs across fall inside
  // its words or in the spaces between them, two edges or more and most of
  // those it crosses (the underlined values of a form's header, where letter
  // strokes joining two underlines look like the rules of narrow cells). A
  // table's row read as one line is crossed in the gaps between its cells.
  size_t across = 0, prose_across = 0, cut_across = 0;
  for (const auto& [key, ws] : lines) {
    if (!runs_across_edge(ws, col_edges)) continue;
    ++across;
    if (prose_line(ws, box)) ++prose_across;
    const auto [cut, crossed] = edges_cut_in_type(ws, col_edges);
    if (cut >= 2 && 4 * cut >= 3 * crossed) ++cut_across;
  }
  return across >= 2 && (prose_across == across || cut_across == across);
}

}  // namespace orvanta::pagemind
