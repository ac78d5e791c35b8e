// How a written page looks against the page that was scanned, read off the
// PDF that LibreOffice makes of the document (`pdftotext -bbox` words):
//   - pages written against the one page scanned;
//   - alignment of every scanned line: a line centred or set to the right
//     edge of its column is so in the PDF, a line of a justified paragraph
//     stands in justified lines, a line of a ragged paragraph in none (a
//     line of a block parted into halves, such as a form's signatures, is
//     set against its half);
//   - heads: the written type size against the printed one;
//   - paragraphs split mid-sentence: two scanned lines of one sentence whose
//     words the document puts into two paragraphs;
//   - where the text ends down the sheet: the scanned lines' lowest bottom
//     against the written words' lowest bottom on the last page, each in %
//     of its sheet's height (a second page counts on from 100 %).
// The scanned lines come with their boxes on the page: the corpus' expected
// lines (exact boxes and printed sizes), else the recognised line records.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../../../engine/pagemind/tests/support/pdf_rules.hpp"
#include "../../../engine/pagemind/tests/support/pdf_words.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::bench {

using pagemind::testing::PdfText;
using pagemind::testing::PdfWord;

// One printed line of the scanned page.
struct ScanLine {
  std::string text;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // page pixels
  int column = 0;                         // lines of one column share their text edges
  bool head = false;                      // a title or a section head
  bool cell = false;                      // a line in a table's cell: the table's alignment, not the page's
  double printed_pt = 0;                  // its type size, when known
  // A line of a form among printed rules: run through by one (a row cut
  // across cells: no line of the page), or standing in a ruled cell, whose
  // edges (page pixels) it is set against rather than the page's.
  bool across_rule = false;
  std::optional<std::array<double, 2>> ruled_cell;
  // A line in one of two halves side by side that a rule parts (a signature
  // block): 1 left, 2 right. It is set against its half, not the page.
  int pane = 0;
};

// The lines judged together: a column, or one half of a parted block. The
// page's own edges, those of its lines across, take the halves' lines too.
constexpr int PANE_GROUP = 100;
inline int group_of(const ScanLine& l) { return l.pane ? PANE_GROUP + l.pane : l.column; }
inline bool is_pane(int group) { return group >= PANE_GROUP; }

// How a line stands against its column's text edges.
enum class Place { left, centre, right, full };

inline const char* place_name(Place p) {
  switch (p) {
    case Place::centre: return "centre";
    case Place::right: return "right";
    case Place::full: return "full";
    default: return "left";
  }
}

// The text edges of a set of lines: the left edge most lines start at (the
// smallest edge of the most common 20th of the line height), the right edge
// the farthest end of the lines starting there.
struct Edges {
  double left = 0, right = 0;
};

template <class Line, class Get>
Edges text_edges(const std::vector<Line>& lines, Get get, double bin) {
  Edges e;
  if (lines.empty()) return e;
  std::map<long, int> bins;
  for (const auto& l : lines) ++bins[std::lround(std::floor(get(l).x0 / bin))];
  long best = 0;
  int n = -1;
  for (const auto& [b, c] : bins)
    if (c > n) best = b, n = c;
  e.left = 1e18;
  for (const auto& l : lines)
    if (std::lround(std::floor(get(l).x0 / bin)) == best) e.left = std::min(e.left, get(l).x0);
  double margin_right = -1e18;
  for (const auto& l : lines)
    if (get(l).x0 <= e.left + 2 * bin) margin_right = std::max(margin_right, get(l).x1);
  // Lines set in by a first-line or list indent reach the right edge too.
  e.right = margin_right;
  for (const auto& l : lines)
    if (get(l).x0 <= e.left + 0.25 * (margin_right - e.left)) e.right = std::max(e.right, get(l).x1);
  return e;
}

// Centred: set in from both edges by about as much, and by more than a
// first-line indent; right: ending at the right edge from far in; full:
// reaching the right edge.
inline Place place_of(double x0, double x1, double h, const Edges& e) {
  const double w = std::max(1.0, e.right - e.left);
  const double gl = x0 - e.left, gr = e.right - x1;
  const double tol = std::max(0.5 * h, 0.01 * w);
  if (std::min(gl, gr) > std::max(3.0 * h, 0.06 * w) && std::abs(gl - gr) <= std::max(1.5 * h, 0.04 * w))
    return Place::centre;
  if (gr <= tol && gl > 0.25 * w) return Place::right;
  if (gr <= tol) return Place::full;
  return Place::left;
}

// How a line stands in a ruled cell, by the room on either side in its own
// heights: with little room it fills the cell and shows nothing (`full`);
// set in by about as much on both sides it is centred; against one side
// from farther in, at that side; anywhere else it shows nothing either.
inline std::optional<Place> place_in_cell(double x0, double x1, double h, double cell_x0, double cell_x1) {
  const double gl = x0 - cell_x0, gr = cell_x1 - x1, slack = gl + gr;
  if (slack < 1.5 * h) return Place::full;
  const double tol = std::max(0.75 * h, 0.15 * slack);
  if (std::abs(gl - gr) <= tol) return Place::centre;
  if (gr <= tol && gl > gr + tol) return Place::right;
  if (gl <= tol && gr > gl + tol) return Place::left;
  return std::nullopt;
}

// A line that opens a numbered clause or a list item: a bullet or dash and a
// space, or "1.", "2.3", "IV." or "а)" and a space.
inline bool opens_item(const std::string& t) {
  const std::u32string u = text::to_u32(t);
  size_t i = 0;
  while (i < u.size() && text::is_space(u[i])) ++i;
  auto space_at = [&](size_t k) { return k < u.size() && text::is_space(u[k]); };
  if (i >= u.size()) return false;
  if (std::u32string_view(U"•·*-–—").find(u[i]) != std::u32string_view::npos) return space_at(i + 1);
  if (i + 1 < u.size() && text::is_letter(u[i]) && text::is_lower(u[i]) && u[i + 1] == U')') return space_at(i + 2);
  size_t k = i;
  while (k < u.size() && std::u32string_view(U"IVXLC").find(u[k]) != std::u32string_view::npos) ++k;
  if (k > i && k - i <= 5 && k < u.size() && u[k] == U'.') return space_at(k + 1);
  k = i;
  int groups = 0;
  while (k < u.size() && u[k] >= U'0' && u[k] <= U'9') {
    const size_t d = k;
    while (k < u.size() && u[k] >= U'0' && u[k] <= U'9') ++k;
    if (k - d > 2 || ++groups > 4) return false;
    if (k < u.size() && u[k] == U'.') ++k;
  }
  return groups > 0 && space_at(k);
}

inline bool ends_sentence(const std::string& t) {
  const auto u = text::to_u32(text::strip(t));
  return !u.empty() && std::u32string_view(U".!?:;…").find(u.back()) != std::u32string_view::npos;
}

// The scanned page read as paragraphs: per line its place, whether the next
// line of its column goes on with its paragraph, and whether its paragraph
// is justified (every line but the last reaching the right edge).
struct ScanLayout {
  std::vector<Place> place;
  std::vector<int> next;        // index of the line that continues it, or -1
  std::vector<int> para;        // paragraph number
  std::vector<bool> justified;  // per paragraph
  std::vector<int> para_lines;  // per paragraph
};

inline ScanLayout read_scan(const std::vector<ScanLine>& lines) {
  ScanLayout s;
  const size_t n = lines.size();
  s.place.assign(n, Place::left);
  s.next.assign(n, -1);
  s.para.assign(n, -1);
  std::map<int, std::vector<size_t>> cols;
  for (size_t i = 0; i < n; ++i) cols[group_of(lines[i])].push_back(i);
  // Lines across a page set in columns stand against the columns' outer
  // edges.
  std::map<int, Edges> col_edges;
  for (auto& [c, idx] : cols) {
    std::vector<ScanLine> cl;
    std::vector<double> hs;
    for (size_t i = 0; i < n; ++i)
      if (group_of(lines[i]) == c || (c == 0 && lines[i].pane))
        cl.push_back(lines[i]), hs.push_back(lines[i].y1 - lines[i].y0);
    std::sort(hs.begin(), hs.end());
    col_edges[c] = text_edges(cl, [](const ScanLine& l) { return l; }, 0.4 * (hs.empty() ? 10 : hs[hs.size() / 2]));
  }
  if (cols.count(0))
    for (const auto& [c, e] : col_edges)
      if (c != 0 && !is_pane(c))
        col_edges[0].left = std::min(col_edges[0].left, e.left), col_edges[0].right = std::max(col_edges[0].right, e.right);
  for (auto& [c, idx] : cols) {
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return lines[a].y0 < lines[b].y0; });
    std::vector<double> hs, steps;
    for (size_t k = 0; k < idx.size(); ++k) hs.push_back(lines[idx[k]].y1 - lines[idx[k]].y0);
    std::sort(hs.begin(), hs.end());
    const double h = hs.empty() ? 10 : hs[hs.size() / 2];
    // The pitch of the text's lines: a table's cells, several to a row and
    // rows set tighter than prose, are none of them, nor is a second line
    // on one row (a place and a date).
    const ScanLine* above = nullptr;
    for (size_t i : idx) {
      if (lines[i].cell) continue;
      if (above && lines[i].y0 - above->y0 > 0.5 * h) steps.push_back(lines[i].y0 - above->y0);
      above = &lines[i];
    }
    std::sort(steps.begin(), steps.end());
    const double pitch = steps.empty() ? 1.2 * h : steps[steps.size() / 2];
    const Edges e = col_edges[c];
    for (size_t i : idx) s.place[i] = place_of(lines[i].x0, lines[i].x1, lines[i].y1 - lines[i].y0, e);
    const double tol = std::max(0.5 * h, 0.01 * (e.right - e.left));
    size_t first = 0;  // the first line of the paragraph being read
    for (size_t k = 0; k + 1 < idx.size(); ++k) {
      const ScanLine &a = lines[idx[k]], &b = lines[idx[k + 1]];
      if (k == 0 || s.next[idx[k - 1]] < 0) first = idx[k];
      const bool set_off = s.place[idx[k]] == Place::centre || s.place[idx[k]] == Place::right ||
                           s.place[idx[k + 1]] == Place::centre || s.place[idx[k + 1]] == Place::right ||
                           a.head || b.head;
      // (lines more than two of their heights apart, one and a half spacing
      // and all, stand a paragraph apart: a page of few lines tells no pitch)
      if (set_off || opens_item(b.text) || b.y0 - a.y0 > 1.6 * pitch || b.y0 - a.y0 > 2.2 * h) continue;
      // At the left edge, or under the text of a list item.
      const bool under = b.x0 <= e.left + tol ||
                         (opens_item(lines[first].text) && b.x0 > lines[first].x0 && b.x0 <= lines[first].x0 + 4 * h);
      if (!under) continue;
      // The line broke there because the next word did not fit.
      const auto words = text::split_ws(b.text);
      const double adv = (b.x1 - b.x0) / std::max<double>(1, text::length(b.text));
      const bool fits =
          !words.empty() && adv * (double(text::length(words.front())) + 1) <= e.right - a.x1 - tol;
      if (s.place[idx[k]] == Place::full || !fits) s.next[idx[k]] = static_cast<int>(idx[k + 1]);
    }
  }
  // Paragraphs: chains of continuing lines.
  std::vector<bool> has_prev(n, false);
  for (size_t i = 0; i < n; ++i)
    if (s.next[i] >= 0) has_prev[static_cast<size_t>(s.next[i])] = true;
  for (size_t i = 0; i < n; ++i) {
    if (has_prev[i]) continue;
    const int p = static_cast<int>(s.justified.size());
    bool just = true;
    int count = 0;
    for (int j = static_cast<int>(i); j >= 0; j = s.next[static_cast<size_t>(j)]) {
      s.para[static_cast<size_t>(j)] = p;
      ++count;
      if (s.next[static_cast<size_t>(j)] >= 0 && s.place[static_cast<size_t>(j)] != Place::full) just = false;
    }
    s.justified.push_back(just && count >= 2);
    s.para_lines.push_back(count);
  }
  return s;
}

// The PDF's lines: words one after another on one baseline, each with the
// column of the scanned lines its words come from and its place against the
// text edges of that column on its page, and whether a line is justified
// (ending at the right edge with word spaces wider than the page's plain
// ones).
struct PdfLayout {
  struct Line {
    int page = 0;
    int column = 0;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    std::vector<size_t> words;
    Place place = Place::left;
    bool at_edge = false;    // ends at the right text edge
    bool stretched = false;  // ... with word spaces wider than plain ones
  };
  std::vector<Line> lines;
  std::vector<int> line_of;  // per PDF word
  std::map<std::pair<int, int>, Edges> edges;  // per page and column
};

// `column_of`: per PDF word, the column of the scanned line it was matched
// to, or -1.
inline PdfLayout read_pdf(const PdfText& pdf, const std::vector<int>& column_of) {
  PdfLayout L;
  L.line_of.assign(pdf.words.size(), -1);
  for (size_t i = 0; i < pdf.words.size(); ++i) {
    const auto& w = pdf.words[i];
    if (static_cast<size_t>(w.line) >= L.lines.size()) L.lines.resize(static_cast<size_t>(w.line) + 1);
    auto& l = L.lines[static_cast<size_t>(w.line)];
    if (l.words.empty()) l.page = w.page, l.x0 = w.x0, l.x1 = w.x1, l.y0 = w.y0, l.y1 = w.y1;
    l.x0 = std::min(l.x0, w.x0), l.x1 = std::max(l.x1, w.x1);
    l.y0 = std::min(l.y0, w.y0), l.y1 = std::max(l.y1, w.y1);
    l.words.push_back(i);
    L.line_of[i] = w.line;
  }
  for (auto& l : L.lines) {
    std::map<int, int> votes;
    for (size_t w : l.words)
      if (column_of[w] >= 0) ++votes[column_of[w]];
    int best = -1;
    for (const auto& [c, n] : votes)
      if (best < 0 || n > votes[best]) best = c;
    l.column = std::max(best, 0);
  }
  // Plain word spaces, in line heights: the narrowest space of most lines.
  std::vector<double> min_gaps;
  for (const auto& l : L.lines) {
    if (l.words.size() < 3) continue;
    double g = 1e9;
    for (size_t k = 1; k < l.words.size(); ++k)
      g = std::min(g, pdf.words[l.words[k]].x0 - pdf.words[l.words[k - 1]].x1);
    min_gaps.push_back(g / std::max(1.0, l.y1 - l.y0));
  }
  std::sort(min_gaps.begin(), min_gaps.end());
  const double plain = min_gaps.empty() ? 0.2 : min_gaps[min_gaps.size() / 4];
  // Text edges per page and column (or half of a parted block); lines across
  // the columns (column 0) of a page that has columns stand against the
  // columns' outer edges, and the halves' lines count among them.
  std::map<std::pair<int, int>, std::vector<const PdfLayout::Line*>> groups;
  for (const auto& l : L.lines)
    if (!l.words.empty()) groups[{l.page, l.column}].push_back(&l);
  for (const auto& [key, ls] : groups) {
    std::vector<const PdfLayout::Line*> with = ls;
    if (key.second == 0)
      for (const auto& [k2, ls2] : groups)
        if (k2.first == key.first && is_pane(k2.second)) with.insert(with.end(), ls2.begin(), ls2.end());
    L.edges[key] = text_edges(with, [](const PdfLayout::Line* l) { return *l; }, 2.0);
  }
  for (auto& [key, e] : L.edges) {
    if (key.second != 0) continue;
    for (const auto& [k2, e2] : L.edges)
      if (k2.first == key.first && k2.second != 0 && !is_pane(k2.second))
        e.left = std::min(e.left, e2.left), e.right = std::max(e.right, e2.right);
  }
  for (auto& l : L.lines) {
    if (l.words.empty()) continue;
    const Edges& e = L.edges.at({l.page, l.column});
    l.place = place_of(l.x0, l.x1, l.y1 - l.y0, e);
    std::vector<double> gaps;
    for (size_t k = 1; k < l.words.size(); ++k)
      gaps.push_back((pdf.words[l.words[k]].x0 - pdf.words[l.words[k - 1]].x1) / std::max(1.0, l.y1 - l.y0));
    std::sort(gaps.begin(), gaps.end());
    l.at_edge = e.right - l.x1 <= 1.5;
    l.stretched = !gaps.empty() && l.at_edge && gaps[gaps.size() / 2] > 1.15 * plain;
  }
  return L;
}

// Type size of a PDF word: LibreOffice's serif faces give word boxes 1.3
// type sizes high.
inline double pdf_word_pt(const PdfWord& w) { return (w.y1 - w.y0) / 1.3; }

struct Agreement {
  int pages = 0;
  int align_ok = 0, align_n = 0;
  int centre_ok = 0, centre_n = 0;
  int right_ok = 0, right_n = 0;
  int ragged_justified = 0, ragged_n = 0;  // ragged paragraphs written justified, of all ragged ones
  int heads_ok = 0, heads_n = 0;           // heads within 1 pt of their printed size
  double head_off = 0;                     // the largest difference
  int splits = 0, joins_n = 0;             // sentences split into two paragraphs, of all line joins
  double end_scan = -1, end_written = -1;  // where the text ends, % of the sheet's height (-1: not known)
};

// `match`: per scanned line, the PDF words (indices) its words were matched
// to; `sheet_top` and `sheet_h`: the scanned sheet down the page, in page
// pixels (`sheet_h` 0: not known); `rules`: the PDF's vertical rules, per
// page. A scanned line in a ruled cell is judged in the written cell around
// its words (none: a line at the left of its cell must stand so in its
// column, any other is not as on the page); a line across rules is not
// judged.
// `cell_inset` is the side margin, in PDF points, that the writer leaves in
// a table's cells: a line set at the left of a written cell starts that far
// in from its rule, and a short word in a narrow cell would otherwise pass
// for centred.
inline Agreement agree(const std::vector<ScanLine>& lines, const std::vector<std::vector<size_t>>& match,
                       const PdfText& pdf, double sheet_top = 0, double sheet_h = 0,
                       const std::vector<std::vector<pagemind::testing::VerticalRule>>& rules = {},
                       double cell_inset = 0) {
  Agreement a;
  a.pages = static_cast<int>(pdf.pages.size());
  if (sheet_h > 0 && !lines.empty() && !pdf.words.empty()) {
    double end = 0;
    for (const auto& l : lines) end = std::max(end, l.y1);
    a.end_scan = 100.0 * (end - sheet_top) / sheet_h;
    int last = 0;
    for (const auto& w : pdf.words) last = std::max(last, w.page);
    double bottom = 0;
    for (const auto& w : pdf.words)
      if (w.page == last) bottom = std::max(bottom, w.y1);
    const double h = static_cast<size_t>(last) < pdf.pages.size() ? pdf.pages[static_cast<size_t>(last)].height : 0;
    if (h > 0) a.end_written = 100.0 * (last + bottom / h);
  }
  const ScanLayout s = read_scan(lines);
  std::vector<int> column_of(pdf.words.size(), -1);
  for (size_t i = 0; i < lines.size(); ++i)
    for (size_t w : match[i]) column_of[w] = group_of(lines[i]);
  const PdfLayout L = read_pdf(pdf, column_of);
  const bool debug = std::getenv("WRITERS_BENCH_DEBUG") != nullptr;
  auto lines_of = [&](size_t i) {
    std::set<int> out;
    for (size_t w : match[i]) out.insert(L.line_of[w]);
    return out;
  };
  // The PDF line of each paragraph's last matched word.
  std::map<int, int> last_line;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!match[i].empty() && s.para[i] >= 0) last_line[s.para[i]] = L.line_of[match[i].back()];
  std::set<int> ragged_seen, ragged_bad;
  // A line in a ruled cell: placed in its cell on the scan and in the cell
  // the PDF draws around its words on every line it is written on.
  auto judge_in_cell = [&](size_t i) {
    const ScanLine& l = lines[i];
    const std::optional<Place> want = place_in_cell(l.x0, l.x1, l.y1 - l.y0, (*l.ruled_cell)[0], (*l.ruled_cell)[1]);
    std::map<int, std::array<double, 4>> parts;  // per PDF line: x0, x1, y0, y1 of this line's words
    for (size_t w : match[i]) {
      const PdfWord& pw = pdf.words[w];
      auto [it, fresh] = parts.try_emplace(pw.line, std::array<double, 4>{pw.x0, pw.x1, pw.y0, pw.y1});
      if (!fresh)
        it->second = {std::min(it->second[0], pw.x0), std::max(it->second[1], pw.x1), std::min(it->second[2], pw.y0),
                      std::max(it->second[3], pw.y1)};
    }
    bool ok = true;
    std::string got;
    for (const auto& [k, b] : parts) {
      const int page = L.lines[static_cast<size_t>(k)].page;
      const auto placed = static_cast<size_t>(page) < rules.size()
                              ? pagemind::testing::ruled_place(rules[static_cast<size_t>(page)], b[0], b[1], (b[2] + b[3]) / 2)
                              : pagemind::testing::RuledPlace{};
      if (!placed.cell) {
        // Written without its cell's rules (a framed block written as
        // lines): a line at the left of its cell stands as well at the left
        // of its column; one centred or set right there is lost.
        const Place p = L.lines[static_cast<size_t>(k)].place;
        ok = ok && !placed.across && (!want || *want == Place::left || *want == Place::full) &&
             p != Place::centre && p != Place::right;
        got += std::string(placed.across ? " across" : " no cell, ") + place_name(p);
        continue;
      }
      // The written line in that cell may hold the next scanned line too
      // (a name printed over two lines written on one): all its words there.
      double x0 = b[0], x1 = b[1];
      for (size_t w : L.lines[static_cast<size_t>(k)].words)
        if (pdf.words[w].x0 >= placed.cell->first && pdf.words[w].x1 <= placed.cell->second)
          x0 = std::min(x0, pdf.words[w].x0), x1 = std::max(x1, pdf.words[w].x1);
      const std::optional<Place> p =
          place_in_cell(x0, x1, b[3] - b[2], placed.cell->first + cell_inset, placed.cell->second - cell_inset);
      got += std::string(" ") + (p ? place_name(*p) : "between");
      if (want && *want != Place::full && p && *p != Place::full && *p != *want) ok = false;
    }
    if (want == Place::centre) ++a.centre_n, a.centre_ok += ok;
    if (want == Place::right) ++a.right_n, a.right_ok += ok;
    ++a.align_n, a.align_ok += ok;
    if (debug && !ok)
      std::fprintf(stderr, "  align: %s (%s in its cell) written%s\n", l.text.c_str(),
                   want ? place_name(*want) : "between", got.c_str());
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    if (match[i].empty() || lines[i].cell || lines[i].across_rule) continue;
    if (lines[i].ruled_cell) {
      judge_in_cell(i);
      continue;
    }
    const auto pl = lines_of(i);
    auto all = [&](Place p) {
      return std::all_of(pl.begin(), pl.end(), [&](int k) { return L.lines[static_cast<size_t>(k)].place == p; });
    };
    auto none_set_off = [&]() {
      return std::none_of(pl.begin(), pl.end(), [&](int k) {
        const Place p = L.lines[static_cast<size_t>(k)].place;
        return p == Place::centre || p == Place::right;
      });
    };
    const int p = s.para[i];
    bool ok = false;
    if (s.place[i] == Place::centre) {
      ok = all(Place::centre);
      ++a.centre_n, a.centre_ok += ok;
    } else if (s.place[i] == Place::right) {
      ok = all(Place::right);
      ++a.right_n, a.right_ok += ok;
    } else if (p >= 0 && s.para_lines[static_cast<size_t>(p)] >= 2 && s.justified[static_cast<size_t>(p)]) {
      ok = none_set_off() && (s.next[i] < 0 || std::any_of(pl.begin(), pl.end(), [&](int k) {
                                return L.lines[static_cast<size_t>(k)].at_edge || k == last_line[p];
                              }));
    } else if (p >= 0 && s.para_lines[static_cast<size_t>(p)] >= 2) {
      const bool stretched = std::any_of(pl.begin(), pl.end(), [&](int k) {
        return L.lines[static_cast<size_t>(k)].stretched && k != last_line[p];
      });
      ok = none_set_off() && !stretched;
      ragged_seen.insert(p);
      if (stretched) ragged_bad.insert(p);
    } else {
      ok = none_set_off();
    }
    ++a.align_n, a.align_ok += ok;
    if (debug && !ok) {
      std::string got;
      for (int k : pl) got += std::string(" ") + place_name(L.lines[static_cast<size_t>(k)].place) +
                              (L.lines[static_cast<size_t>(k)].stretched ? "/stretched" : "");
      std::fprintf(stderr, "  align: %s (%s%s) written%s\n", lines[i].text.c_str(), place_name(s.place[i]),
                   p >= 0 && s.para_lines[static_cast<size_t>(p)] >= 2
                       ? (s.justified[static_cast<size_t>(p)] ? ", justified" : ", ragged")
                       : "",
                   got.c_str());
    }
  }
  a.ragged_n = static_cast<int>(ragged_seen.size());
  a.ragged_justified = static_cast<int>(ragged_bad.size());

  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].head || lines[i].printed_pt <= 0 || match[i].empty()) continue;
    std::vector<double> pts;
    for (size_t w : match[i]) pts.push_back(pdf_word_pt(pdf.words[w]));
    std::sort(pts.begin(), pts.end());
    // (to a tenth of a point: a box's height read off the PDF is no finer,
    // and 13.0 must not count as more than a point from 12 for a rounding)
    const double off = std::round(10 * std::abs(pts[pts.size() / 2] - lines[i].printed_pt)) / 10;
    if (debug && off > 1.0)
      std::fprintf(stderr, "  head: %s printed %.1f pt, written %.1f pt\n", lines[i].text.c_str(), lines[i].printed_pt,
                   pts[pts.size() / 2]);
    ++a.heads_n;
    a.heads_ok += off <= 1.0;
    a.head_off = std::max(a.head_off, off);
  }

  // Two lines of one sentence: the words on both sides of the join stand in
  // one paragraph unless the next word would have fitted on the line before
  // it, or the next line starts set in, on a new page or after a gap.
  for (size_t i = 0; i < lines.size(); ++i) {
    const int j = s.next[i];
    if (j < 0 || ends_sentence(lines[i].text) || match[i].empty() || match[static_cast<size_t>(j)].empty()) continue;
    ++a.joins_n;
    const PdfWord& w1 = pdf.words[match[i].back()];
    const PdfWord& w2 = pdf.words[match[static_cast<size_t>(j)].front()];
    const auto& l1 = L.lines[static_cast<size_t>(w1.line)];
    const auto& l2 = L.lines[static_cast<size_t>(w2.line)];
    if (w1.line == w2.line) continue;
    bool split = w2.page != w1.page || w2.line != w1.line + 1 || l2.y0 - l1.y1 > 0.8 * (l1.y1 - l1.y0);
    if (!split && l1.words.back() == match[i].back() && l2.words.front() == match[static_cast<size_t>(j)].front()) {
      const Edges& e = L.edges.at({l1.page, l1.column});
      const double space = 0.25 * (w2.y1 - w2.y0) / 1.3;
      // A line set in under a full one opens a paragraph, unless the full
      // one opens a list item whose text the line goes on under.
      const bool item = pagemind::testing::norm_word(pdf.words[l1.words.front()].text).empty() ||
                        opens_item(pdf.words[l1.words.front()].text + " ");
      split = l1.x1 + space + (w2.x1 - w2.x0) <= e.right - 1.0 || (l1.at_edge && !item && l2.x0 > l1.x0 + 3.0);
    }
    a.splits += split;
    if (debug && split)
      std::fprintf(stderr, "  split: %s | %s\n", lines[i].text.c_str(), lines[static_cast<size_t>(j)].text.c_str());
  }
  return a;
}

}  // namespace orvanta::bench
