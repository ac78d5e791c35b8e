// The check of a written document against the records it was written from,
// on the PDF LibreOffice makes of it: the text in the document's reading
// order against the records' text (character error rate), the lines of text
// columns on their side of the gutter, where the columns of grid bands start,
// whether paragraphs with only a first-line indent got no left indent, and
// where a positioned page's table stands. Used by the writers' LibreOffice
// tests and by the writers' measurement program.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvanta/layout/records.hpp"
#include "orvanta/layout/text.hpp"
#include "orvanta/pagemind/pagemind.hpp"
#include "pdf_words.hpp"
#include "writers_document.hpp"

namespace orvanta::pagemind::testing {

// --- What the records say ---------------------------------------------------

// The expected words of the pages in their stored order, and for each
// paragraph record the range of its words.
struct Expected {
  std::vector<std::string> words;
  std::map<const Paragraph*, std::pair<size_t, size_t>> of_para;
  std::map<const Table*, std::pair<size_t, size_t>> of_table;
};

inline bool ends_with_hyphen(const std::string& t) {
  const auto u = text::to_u32(text::strip(t));
  return !u.empty() && (u.back() == U'-' || u.back() == U'\u2010');
}

inline Expected expected_words(const std::vector<LayoutPage>& pages) {
  Expected ex;
  bool join_next = false;  // the last paragraph broke a word at its end
  for (const auto& page : pages) {
    for (const auto& el : page.elements) {
      if (auto p = element_as<Paragraph>(el)) {
        auto ws = norm_words(p->text);
        const size_t start = ex.words.size();
        if (join_next && !ws.empty() && text::is_lower(text::to_u32(ws.front()).front()) && !ex.words.empty()) {
          auto& last = ex.words.back();
          last = text::to_utf8(text::to_u32(last).substr(0, text::length(last) - 1)) + ws.front();
          ws.erase(ws.begin());
        }
        for (auto& w : ws) ex.words.push_back(std::move(w));
        ex.of_para[p.get()] = {start, ex.words.size()};
        join_next = ends_with_hyphen(p->text);
      } else if (auto t = element_as<Table>(el)) {
        const size_t start = ex.words.size();
        for (const auto& row : t->rows)
          for (const auto& cell : row)
            for (auto& w : norm_words(cell)) ex.words.push_back(std::move(w));
        ex.of_table[t.get()] = {start, ex.words.size()};
        join_next = false;
      } else if (auto f = element_as<FormTable>(el)) {
        for (const auto& c : f->cells)
          for (auto& w : norm_words(c.lines.empty() ? c.text : [&] {
                 std::string s;
                 for (const auto& l : c.lines) s += l.text + " ";
                 return s;
               }()))
            ex.words.push_back(std::move(w));
        join_next = false;
      }
    }
  }
  return ex;
}

// The pages as the band layout writes them: without the lines it leaves out
// (those read within a kept picture, which the picture shows).
inline std::vector<LayoutPage> band_written_pages(const PagemindApi& api, const std::vector<LayoutPage>& pages) {
  if (!api._page_bands) return pages;
  std::vector<LayoutPage> out = pages;
  for (auto& page : out) {
    std::set<const void*> banded;
    for (const auto& band : api._page_bands(page))
      for (const auto& row : band.rows)
        for (const auto& it : row) banded.insert(element_as<Paragraph>(it.element).get());
    std::erase_if(page.elements, [&](const Element& e) {
      auto p = element_as<Paragraph>(e);
      return p && !banded.count(p.get());
    });
  }
  return out;
}

// What a reader of the scan knows about a page besides its text.
struct Truth {
  std::vector<ColumnLine> column_lines;
  std::vector<IndentedParagraph> indented;
  TablePtr placed_table;
  size_t placed_page = 0;
};

// For a recognised page: column lines from the band layout (when the engine
// knows text columns) and first-line indents read off the line geometry.
inline Truth truth_of(const PagemindApi& api, const LayoutPage& page) {
  Truth t;
  if (!api._page_bands) return t;
  const int page_w = page.width_px > 0 ? page.width_px : 2000;
  const bool columns = api.abi_version >= 3 && api._band_text_columns;
  for (const auto& band : api._page_bands(page)) {
    if (band.mode != "flow" && band.mode != "columns") continue;
    std::vector<std::pair<int, int>> cols{{0, page_w}};
    if (band.mode == "columns" && columns) cols = api._band_text_columns(band.rows, page_w);
    std::vector<std::vector<ParagraphPtr>> groups(cols.size());
    for (const auto& row : band.rows)
      for (const auto& it : row)
        if (auto p = element_as<Paragraph>(it.element)) {
          const double cx = (it.box[0] + it.box[2]) / 2.0;
          size_t k = 0;
          while (k + 1 < cols.size() && cx > cols[k].second) ++k;
          groups[k].push_back(p);
          if (cols.size() > 1) t.column_lines.push_back({p, static_cast<int>(k)});
        }
    for (auto& g : groups) {
      std::stable_sort(g.begin(), g.end(), [](const auto& a, const auto& b) { return a->top < b->top; });
      if (g.size() < 2) continue;
      int gl = g.front()->left, gr = g.front()->right;
      std::vector<double> hs;
      for (const auto& p : g) {
        gl = std::min(gl, p->left);
        gr = std::max(gr, p->right);
        hs.push_back(p->bottom - p->top);
      }
      std::sort(hs.begin(), hs.end());
      const double h = std::max(1.0, hs[hs.size() / 2]);
      const double width = std::max(1, gr - gl);
      for (size_t i = 0; i + 1 < g.size(); ++i) {
        const auto& a = g[i];
        const auto& b = g[i + 1];
        const bool adjacent = b->top - a->bottom < h;
        const int shift = a->left - b->left;
        const bool starts = i == 0 || g[i - 1]->right < gr - 0.1 * width || a->top - g[i - 1]->bottom >= h;
        if (adjacent && starts && shift >= std::max(0.6 * h, 0.02 * width) && shift <= 0.25 * width &&
            b->left <= gl + 0.6 * h && b->right >= gr - 0.1 * width)
          t.indented.push_back({a, b});
      }
    }
  }
  // The first table with a box is where a positioned page must put it.
  for (const auto& el : page.elements)
    if (auto tb = element_as<Table>(el); tb && tb->bbox) {
      t.placed_table = tb;
      break;
    }
  return t;
}

// --- Measures ----------------------------------------------------------------

struct LayoutFigures {
  std::string doc, fmt;  // filled by the caller
  size_t words = 0;
  double cer = 0;
  int col_ok = 0, col_n = 0;
  double grid_dev = -1;  // % of the band width; -1: no grid band
  int ind_ok = 0, ind_n = 0;
  int lost_lines = 0;  // line records none of whose words the document shows
  double table_dev = -1;  // % of the page; -1: not measured
};

// The PDF words of one record's words: those the alignment matched, or,
// where it matched fewer than half of them (text read in another order), the
// first place where the record's words stand one after another.
inline std::vector<const PdfWord*> pdf_words_of(const Alignment& al, const PdfText& pdf, std::pair<size_t, size_t> range) {
  std::vector<const PdfWord*> out;
  for (size_t i = range.first; i < range.second; ++i)
    if (al.match[i] >= 0) out.push_back(&pdf.words[static_cast<size_t>(al.match[i])]);
  const size_t n = range.second - range.first;
  if (n == 0 || 2 * out.size() >= n || !al.want) return out;
  const size_t k = std::min<size_t>(n, 4);
  for (size_t j = 0; j + k <= pdf.words.size(); ++j) {
    size_t q = 0;
    while (q < k && norm_word(pdf.words[j + q].text) == (*al.want)[range.first + q]) ++q;
    if (q < k) continue;
    out.clear();
    for (size_t t = 0; t < n && j + t < pdf.words.size(); ++t) out.push_back(&pdf.words[j + t]);
    break;
  }
  return out;
}

inline void measure_columns(LayoutFigures& row, const std::vector<ColumnLine>& lines, const Expected& ex, const Alignment& al,
                     const PdfText& pdf) {
  // Per PDF page, the right end of each left-side line and the left end of
  // each right-side line; one separating x is sought per page.
  struct Side {
    int column;
    double lo, hi;
  };
  std::map<int, std::vector<Side>> by_page;
  for (const auto& cl : lines) {
    ++row.col_n;
    auto it = ex.of_para.find(cl.line.get());
    if (it == ex.of_para.end()) continue;
    const auto ws = pdf_words_of(al, pdf, it->second);
    if (ws.empty()) continue;
    // The page most of the line's words stand on.
    std::map<int, int> pages;
    for (auto* w : ws) ++pages[w->page];
    const int pg = std::max_element(pages.begin(), pages.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    double lo = 1e9, hi = -1e9;
    for (auto* w : ws)
      if (w->page == pg) lo = std::min(lo, w->x0), hi = std::max(hi, w->x1);
    by_page[pg].push_back({cl.column, lo, hi});
  }
  for (const auto& [pg, sides] : by_page) {
    int best = 0;
    std::vector<double> cands{-1e9, 1e9};
    for (const auto& s : sides) cands.push_back(s.column == 0 ? s.hi : s.lo);
    for (double sep : cands) {
      int ok = 0;
      for (const auto& s : sides) ok += s.column == 0 ? s.hi <= sep : s.lo >= sep;
      best = std::max(best, ok);
    }
    row.col_ok += best;
  }
}

inline void measure_grid(const PagemindApi& api, LayoutFigures& row, const std::vector<LayoutPage>& pages, const Expected& ex,
                  const Alignment& al, const PdfText& pdf) {
  if (!api._page_bands || !api._band_columns) return;
  for (const auto& page : pages) {
    const int page_w = page.width_px > 0 ? page.width_px : 2000;
    const double text_w_pt = (api._band_text_width_in ? api._band_text_width_in(page) : 6.69) * 72.0;
    for (const auto& band : api._page_bands(page)) {
      if (band.mode != "grid") continue;
      const auto cols = api._band_columns(band.rows, page_w);
      if (cols.size() < 2) continue;
      std::vector<double> x(cols.size(), 1e9);
      for (const auto& r : band.rows)
        for (const auto& it : r) {
          auto p = element_as<Paragraph>(it.element);
          if (!p) continue;
          const double cx = (it.box[0] + it.box[2]) / 2.0;
          size_t k = 0;
          double best = 1e18;
          for (size_t c = 0; c < cols.size(); ++c) {
            const double d = (cols[c].first <= cx && cx <= cols[c].second)
                                 ? 0.0
                                 : std::min(std::abs(cx - cols[c].first), std::abs(cx - cols[c].second));
            if (d < best) best = d, k = c;
          }
          auto itp = ex.of_para.find(p.get());
          if (itp == ex.of_para.end()) continue;
          for (auto* w : pdf_words_of(al, pdf, itp->second)) x[k] = std::min(x[k], w->x0);
        }
      const double span = std::max(1, cols.back().second - cols.front().first);
      for (size_t k = 1; k < cols.size(); ++k) {
        if (x[k] > 1e8 || x[0] > 1e8) continue;
        const double f_scan = (cols[k].first - cols.front().first) / span;
        const double f_pdf = (x[k] - x[0]) / text_w_pt;
        row.grid_dev = std::max(row.grid_dev, 100.0 * std::abs(f_pdf - f_scan));
      }
    }
  }
}

inline void measure_indents(LayoutFigures& row, const std::vector<IndentedParagraph>& pairs, const std::vector<LayoutPage>& pages,
                     const std::vector<ColumnLine>& column_lines, const Expected& ex, const Alignment& al,
                     const PdfText& pdf) {
  std::map<const Paragraph*, int> column;
  for (const auto& cl : column_lines) column[cl.line.get()] = cl.column;
  auto column_of = [&](const Paragraph* p) {
    auto it = column.find(p);
    return it == column.end() ? -1 : it->second;
  };
  for (const auto& ip : pairs) {
    ++row.ind_n;
    auto f = ex.of_para.find(ip.first.get());
    if (f == ex.of_para.end()) continue;
    const auto first_ws = pdf_words_of(al, pdf, f->second);
    if (first_ws.empty()) continue;
    const int line = first_ws.back()->line;
    const size_t next = static_cast<size_t>(line) + 1;
    if (next >= pdf.line_x0.size() || pdf.line_page[next] != pdf.line_page[static_cast<size_t>(line)]) continue;
    // The text's left edge: where the PDF lines of the scan lines that start
    // at the paragraph's left edge begin.
    double ref = 1e9;
    const int col = column_of(ip.next.get());
    for (const auto& page : pages)
      for (const auto& el : page.elements) {
        auto p = element_as<Paragraph>(el);
        if (!p || std::abs(p->left - ip.next->left) > 5 || column_of(p.get()) != col) continue;
        auto it = ex.of_para.find(p.get());
        if (it == ex.of_para.end()) continue;
        for (auto* w : pdf_words_of(al, pdf, it->second))
          if (w->page == pdf.line_page[next]) ref = std::min(ref, pdf.line_x0[static_cast<size_t>(w->line)]);
      }
    if (ref < 1e8 && pdf.line_x0[next] <= ref + 3.0) ++row.ind_ok;
  }
}

inline void measure_table(LayoutFigures& row, const Truth& truth, const std::vector<LayoutPage>& pages, const Expected& ex,
                   const Alignment& al, const PdfText& pdf) {
  if (!truth.placed_table || !truth.placed_table->bbox) return;
  auto it = ex.of_table.find(truth.placed_table.get());
  if (it == ex.of_table.end()) return;
  const auto ws = pdf_words_of(al, pdf, it->second);
  if (ws.empty()) {
    row.table_dev = 100;
    return;
  }
  double x0 = 1e9, y0 = 1e9;
  for (auto* w : ws) x0 = std::min(x0, w->x0), y0 = std::min(y0, w->y0);
  const auto& pg = pdf.pages[static_cast<size_t>(ws.front()->page)];
  const auto& page = pages[truth.placed_page];
  const auto& b = *truth.placed_table->bbox;
  row.table_dev = 100.0 * std::max(std::abs(x0 / pg.width - double(b[0]) / page.width_px),
                                   std::abs(y0 / pg.height - double(b[1]) / page.height_px));
}


// What the records document's builder knows.
inline Truth truth_of(const WritersDocument& doc) {
  return Truth{doc.column_lines, doc.indented, doc.placed_table, doc.placed_page};
}

// The figures of one written document, from its PDF. `positioned`: every
// line stands in a frame of its own, so the text is read in the page's
// geometric order and the placed table is measured instead of grids and
// indents.
inline LayoutFigures measure_pdf(const PagemindApi& api, const std::vector<LayoutPage>& pages, const Truth& truth,
                       const std::filesystem::path& pdf, const std::filesystem::path& work, bool positioned = false) {
  LayoutFigures row;
  const Expected ex = expected_words(positioned ? pages : band_written_pages(api, pages));
  row.words = ex.words.size();
  if (!std::filesystem::exists(pdf)) {
    row.cer = 1.0;
    return row;
  }
  const PdfText text = read_pdf_words(pdf, work, !positioned);
  // Marker words normalise to nothing; keep the indices of the others.
  std::vector<std::string> got;
  std::vector<size_t> back;
  for (size_t i = 0; i < text.words.size(); ++i) {
    auto w = norm_word(text.words[i].text);
    if (!w.empty()) got.push_back(std::move(w)), back.push_back(i);
  }
  Alignment al = align_words(ex.words, got);
  al.want = &ex.words;
  for (auto& m : al.match)
    if (m >= 0) m = static_cast<int>(back[static_cast<size_t>(m)]);
  row.cer = al.cer();
  for (const auto& [para, range] : ex.of_para)
    if (range.second > range.first && pdf_words_of(al, text, range).empty()) ++row.lost_lines;
  measure_columns(row, truth.column_lines, ex, al, text);
  if (!positioned) {
    measure_grid(api, row, pages, ex, al, text);
    measure_indents(row, truth.indented, pages, truth.column_lines, ex, al, text);
  } else {
    measure_table(row, truth, pages, ex, al, text);
  }
  return row;
}

// What the band writers must show of the records document: its text in
// order, every line, the columns on their sides, the grid's columns within
// 2 % of the band width of the scan's, no left indent for first-line indents.
inline ::testing::AssertionResult band_figures_hold(const LayoutFigures& f) {
  std::string bad;
  if (f.cer > 0.005) bad += " CER " + std::to_string(f.cer * 100) + " %;";
  if (f.lost_lines) bad += " lines lost " + std::to_string(f.lost_lines) + ";";
  if (f.col_n == 0 || f.col_ok != f.col_n)
    bad += " column lines on their side " + std::to_string(f.col_ok) + "/" + std::to_string(f.col_n) + ";";
  if (f.grid_dev < 0 || f.grid_dev > 2.0) bad += " grid x off " + std::to_string(f.grid_dev) + " %;";
  if (f.ind_ok != f.ind_n) bad += " no left indent " + std::to_string(f.ind_ok) + "/" + std::to_string(f.ind_n) + ";";
  if (bad.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad;
}

}  // namespace orvanta::pagemind::testing
