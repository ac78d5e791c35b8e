#include "tables/cell_spans.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "orvanta/layout/env.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

bool blank_cell(const std::optional<TableRows>& rows, int r, int c) {
  if (!rows || r < 0 || static_cast<size_t>(r) >= rows->size()) return true;
  const auto& row = (*rows)[static_cast<size_t>(r)];
  if (c < 0 || static_cast<size_t>(c) >= row.size()) return true;
  return text::strip(row[static_cast<size_t>(c)]).empty();
}

cv::Mat ink_raster(const cv::Mat& page) {
  cv::Mat grey;
  switch (page.channels()) {
    case 1: grey = page; break;
    case 3: cv::cvtColor(page, grey, cv::COLOR_RGB2GRAY); break;
    case 4: cv::cvtColor(page, grey, cv::COLOR_RGBA2GRAY); break;
    default: return {};
  }
  if (grey.depth() != CV_8U) grey.convertTo(grey, CV_8U);
  cv::Mat ink;
  cv::adaptiveThreshold(grey, ink, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 15, 10);
  return ink;
}

// Share of the stretch's positions where the band holds ink; true (drawn)
// for an empty band or a stretch shorter than 4 pixels.
bool rule_drawn(const cv::Mat& ink, bool vertical, int at, int from, int to) {
  const int across = vertical ? ink.cols : ink.rows;
  const int along = vertical ? ink.rows : ink.cols;
  const int b0 = std::max(0, at - detail::SPAN_EDGE_BAND);
  const int b1 = std::min(across, at + detail::SPAN_EDGE_BAND + 1);
  const int s0 = std::max(0, from), s1 = std::min(along, to);
  if (b1 <= b0 || s1 - s0 < 4) return true;
  int inked = 0;
  for (int s = s0; s < s1; ++s) {
    for (int b = b0; b < b1; ++b) {
      const uchar v = vertical ? ink.at<uchar>(s, b) : ink.at<uchar>(b, s);
      if (v) {
        ++inked;
        break;
      }
    }
  }
  return static_cast<double>(inked) / (s1 - s0) >= detail::SPAN_EDGE_INK;
}

// The band's ink along the stretch, one flag per position.
std::vector<bool> band_profile(const cv::Mat& ink, bool vertical, int at, int s0, int s1) {
  const int across = vertical ? ink.cols : ink.rows;
  const int b0 = std::max(0, at - detail::SPAN_EDGE_BAND);
  const int b1 = std::min(across, at + detail::SPAN_EDGE_BAND + 1);
  std::vector<bool> out(static_cast<size_t>(std::max(0, s1 - s0)));
  for (int s = s0; s < s1; ++s)
    for (int b = b0; b < b1; ++b)
      if (vertical ? ink.at<uchar>(s, b) : ink.at<uchar>(b, s)) {
        out[static_cast<size_t>(s - s0)] = true;
        break;
      }
  return out;
}

// Whether the band's ink along the stretch is drawn only by the strokes of
// letters standing on the grid line: pieces clear of both ends of the
// stretch (white between them and the ink at an end), none as long as most
// of the stretch, without which the ink left falls short of a drawn rule's
// share. A word written across a merged cell puts a letter's stem on the
// line where the rule is missing; what the ends hold is the crossing of the
// rules bounding the stretch, or a rule of the next cell run on to them.
bool letter_strokes_only(const cv::Mat& ink, bool vertical, int at, int from, int to) {
  const int along = vertical ? ink.rows : ink.cols;
  const int s0 = std::max(0, from), s1 = std::min(along, to);
  const int len = s1 - s0;
  if (len < 4) return false;
  const int end_zone = std::max(4, len / 8);
  const std::vector<bool> p = band_profile(ink, vertical, at, s0, s1);
  bool inside = false;
  int at_ends = 0;
  for (int a = 0; a < len;) {
    if (!p[static_cast<size_t>(a)]) {
      ++a;
      continue;
    }
    int b = a;
    while (b < len && p[static_cast<size_t>(b)]) ++b;
    if (a < end_zone || b > len - end_zone) at_ends += b - a;
    else if (b - a >= 0.6 * len) return false;
    else inside = true;
    a = b;
  }
  return inside && double(at_ends) / len < detail::SPAN_EDGE_INK;
}

// Whether the texts on both sides of the grid line at `at` are one line of
// words: beside the line, between the row's bounding rules, the white is no
// wider than a word space (under half the row's height), where two cells
// whose rule is missing keep their padding on both sides. The line's own
// band is left out: a faded rule leaves specks there.
bool words_run_across(const cv::Mat& ink, int at, int from, int to) {
  const int h = to - from, pad = std::max(4, h / 6), band = detail::SPAN_EDGE_BAND;
  const int y0 = std::max(0, from + pad), y1 = std::min(ink.rows, to - pad);
  if (y1 <= y0) return false;
  auto inked = [&](int x) { return cv::countNonZero(ink(cv::Range(y0, y1), cv::Range(x, x + 1))) > 0; };
  const int reach = h / 2 + 2 * band + 2;
  int left = at - band - 1, right = at + band + 1;
  while (left >= 0 && right - left <= reach && !inked(left)) --left;
  while (right < ink.cols && right - left <= reach && !inked(right)) ++right;
  return left >= 0 && right < ink.cols && right - left <= reach;
}

// Straight runs of ink along one axis at least `len` long: a rule stays, the
// strokes of letters (and the white between two runs) do not.
cv::Mat straight_runs(const cv::Mat& ink, bool vertical, int len) {
  cv::Mat runs;
  cv::morphologyEx(ink, runs, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_RECT, vertical ? cv::Size(1, len) : cv::Size(len, 1)));
  return runs;
}

// Whether a straight run of the rule passes anywhere within `slack` pixels of
// the grid line along the stretch: on a photo taken at a slant the rules
// lean, and a grid line drawn through a rule's middle misses its ends by a
// few pixels.
bool rule_leans_by(const cv::Mat& runs, bool vertical, int at, int from, int to, int slack) {
  for (int d = -slack; d <= slack; d += detail::SPAN_EDGE_BAND)
    if (rule_drawn(runs, vertical, at + d, from, to)) return true;
  return false;
}

// The cells [first, last] of row r of a run of cells with no rule between
// them, when their texts are one line of words that the grid's columns cut
// apart ("Всего" | "к оплате" under a total row's merged cell): texts of
// one line each in neighbouring cells, the words running across each line
// between them. The first and last cells with text.
std::optional<Span> one_line_across(const std::optional<TableRows>& rows, const cv::Mat& ink, int r, int c, int c1,
                                    const std::vector<int>& row_edges, const std::vector<int>& col_edges) {
  int first = -1, last = -1;
  for (int k = c; k <= c1; ++k) {
    if (blank_cell(rows, r, k)) continue;
    if ((*rows)[static_cast<size_t>(r)][static_cast<size_t>(k)].find('\n') != std::string::npos) return std::nullopt;
    if (last >= 0 && last != k - 1) return std::nullopt;
    if (first < 0) first = k;
    last = k;
  }
  if (first < 0 || last == first) return std::nullopt;
  for (int k = first + 1; k <= last; ++k)
    if (!words_run_across(ink, col_edges[static_cast<size_t>(k)], row_edges[static_cast<size_t>(r)],
                          row_edges[static_cast<size_t>(r) + 1]))
      return std::nullopt;
  return Span{r, first, last};
}

}  // namespace

bool _span_targets_empty(const std::optional<TableRows>& rows, int r, int c0, int c1) {
  if (!rows || r < 0 || static_cast<size_t>(r) >= rows->size()) {
    // A missing row has no texts; its horizontal runs are not merged.
    return false;
  }
  for (int c = c0 + 1; c <= c1; ++c) {
    if (!blank_cell(rows, r, c)) return false;
  }
  return true;
}

void apply_span_joins(TableRows& rows, const CellSpans& spans) {
  for (const auto& [r, first, last] : spans.joined) {
    if (r < 0 || static_cast<size_t>(r) >= rows.size()) continue;
    auto& row = rows[static_cast<size_t>(r)];
    if (first < 0 || last <= first || static_cast<size_t>(last) >= row.size()) continue;
    const auto f = static_cast<size_t>(first);
    for (size_t k = f + 1; k <= static_cast<size_t>(last); ++k) {
      row[f] += " " + row[k];
      row[k].clear();
    }
  }
  apply_span_moves(rows, spans.moved);
  for (const auto& [c, from, to] : spans.v_moved) {
    if (c < 0 || from < 0 || to < 0 || to >= from || static_cast<size_t>(from) >= rows.size()) continue;
    auto& src = rows[static_cast<size_t>(from)];
    auto& dst = rows[static_cast<size_t>(to)];
    if (static_cast<size_t>(c) >= src.size() || static_cast<size_t>(c) >= dst.size()) continue;
    if (!text::strip(dst[static_cast<size_t>(c)]).empty()) continue;
    dst[static_cast<size_t>(c)] = std::move(src[static_cast<size_t>(c)]);
    src[static_cast<size_t>(c)].clear();
  }
}

void apply_span_moves(TableRows& rows, const std::vector<Span>& moved) {
  for (const auto& [r, from, to] : moved) {
    if (r < 0 || static_cast<size_t>(r) >= rows.size()) continue;
    auto& row = rows[static_cast<size_t>(r)];
    if (from < 0 || to < 0 || static_cast<size_t>(from) >= row.size() || to >= from) continue;
    row[static_cast<size_t>(to)] = std::move(row[static_cast<size_t>(from)]);
    row[static_cast<size_t>(from)].clear();
  }
}

SpanInk::SpanInk(const cv::Mat& page_color) : page_(page_color) {}

SpanInk::SpanInk(const PageRaster& page) : ink_(page.ink) {}

const cv::Mat& SpanInk::ink() const {
  if (!ink_) {
    try {
      ink_ = page_.empty() ? cv::Mat() : ink_raster(page_);
    } catch (const cv::Exception&) {
      ink_ = cv::Mat();
    }
  }
  return *ink_;
}

const cv::Mat& SpanInk::runs(bool vertical) const {
  cv::Mat& runs = vertical ? v_runs_ : h_runs_;
  const cv::Mat& bw = ink();
  if (runs.empty() && !bw.empty()) runs = straight_runs(bw, vertical, std::max(15, (vertical ? bw.rows : bw.cols) / 80));
  return runs;
}

CellSpans _table_cell_spans(const SpanInk& page, const std::vector<int>& row_edges,
                            const std::vector<int>& col_edges, const std::optional<TableRows>& rows) {
  CellSpans out;
  if (switch_set("ORVANTA_NOCELLSPANS")) return out;
  const int nrow = static_cast<int>(row_edges.size()) - 1;
  const int ncol = static_cast<int>(col_edges.size()) - 1;
  if (nrow < 1 || ncol < 1) return out;
  const cv::Mat& ink = page.ink();
  if (ink.empty()) return out;
  // A rule missed at its grid line may lean (a photo): its straight runs are
  // looked for a little to either side, never reaching halfway to the next
  // grid line.
  const int lean_v = static_cast<int>(detail::SPAN_LEAN * (row_edges.back() - row_edges.front()));
  const int lean_h = static_cast<int>(detail::SPAN_LEAN * (col_edges.back() - col_edges.front()));
  auto near_gap = [](const std::vector<int>& edges, size_t i) {
    int g = std::numeric_limits<int>::max();
    if (i > 0) g = std::min(g, edges[i] - edges[i - 1]);
    if (i + 1 < edges.size()) g = std::min(g, edges[i + 1] - edges[i]);
    return g;
  };
  // The rule at grid line i of `edges` (columns when vertical) along the
  // stretch [from, to).
  auto line_drawn = [&](bool vertical, size_t i, int from, int to) {
    const std::vector<int>& edges = vertical ? col_edges : row_edges;
    if (rule_drawn(ink, vertical, edges[i], from, to) && !letter_strokes_only(ink, vertical, edges[i], from, to))
      return true;
    const int slack = std::min(vertical ? lean_v : lean_h, near_gap(edges, i) / 3);
    if (slack <= detail::SPAN_EDGE_BAND) return false;
    return rule_leans_by(page.runs(vertical), vertical, edges[i], from, to, slack);
  };
  auto v_line = [&](size_t c, int y1, int y2) { return line_drawn(true, c, y1, y2); };
  auto h_line = [&](size_t r, int x1, int x2) { return line_drawn(false, r, x1, x2); };

  // Rules between the cells of each row, measured once.
  std::vector<std::vector<bool>> v_drawn(static_cast<size_t>(nrow), std::vector<bool>(static_cast<size_t>(ncol), true));
  bool ruled = false;
  for (int r = 0; r < nrow; ++r)
    for (int c = 1; c < ncol; ++c) {
      const bool d = v_line(static_cast<size_t>(c), row_edges[r], row_edges[r + 1]);
      v_drawn[static_cast<size_t>(r)][static_cast<size_t>(c)] = d;
      ruled = ruled || d;
    }
  for (int r = 0; r < nrow; ++r) {
    int c = 0;
    while (c < ncol) {
      int c1 = c;
      while (c1 + 1 < ncol && !v_drawn[static_cast<size_t>(r)][static_cast<size_t>(c1 + 1)]) ++c1;
      if (c1 > c && _span_targets_empty(rows, r, c, c1)) {
        out.h_spans.push_back({r, c, c1});
      } else if (c1 > c && ruled && rows && static_cast<size_t>(r) < rows->size()) {
        // A title centred over the run lands in a middle cell.
        int texts = 0, at = -1;
        for (int k = c; k <= c1; ++k)
          if (!blank_cell(rows, r, k)) ++texts, at = k;
        if (texts == 1) {
          out.h_spans.push_back({r, c, c1});
          out.moved.push_back({r, at, c});
        } else if (const auto words = one_line_across(rows, ink, r, c, c1, row_edges, col_edges)) {
          out.h_spans.push_back({r, c, c1});
          out.joined.push_back(*words);
        }
      }
      c = c1 + 1;
    }
  }
  // Rules between the cells of each column, measured once; and whether each
  // row rule is drawn over some column.
  std::vector<std::vector<bool>> h_drawn(static_cast<size_t>(nrow), std::vector<bool>(static_cast<size_t>(ncol), true));
  std::vector<bool> row_ruled(static_cast<size_t>(nrow), false);
  for (int r = 1; r < nrow; ++r)
    for (int c = 0; c < ncol; ++c) {
      const bool d = h_line(static_cast<size_t>(r), col_edges[c], col_edges[c + 1]);
      h_drawn[static_cast<size_t>(r)][static_cast<size_t>(c)] = d;
      if (d) row_ruled[static_cast<size_t>(r)] = true;
    }
  // The texts as the horizontal spans leave them: a text joined or moved
  // into a span's first cell is that cell's.
  std::optional<TableRows> joined_rows = rows;
  if (joined_rows) apply_span_joins(*joined_rows, out);
  for (int c = 0; c < ncol; ++c) {
    int r = 0;
    while (r < nrow) {
      int r1 = r;
      while (r1 + 1 < nrow && !h_drawn[static_cast<size_t>(r1 + 1)][static_cast<size_t>(c)]) ++r1;
      bool blank = true;
      for (int k = r + 1; k <= r1 && blank; ++k) blank = blank_cell(joined_rows, k, c);
      if (r1 > r && blank) {
        out.v_spans.push_back({c, r, r1});
      } else if (r1 > r && joined_rows) {
        bool ruled_elsewhere = true;
        for (int k = r + 1; k <= r1; ++k) ruled_elsewhere = ruled_elsewhere && row_ruled[static_cast<size_t>(k)];
        int texts = 0, at = -1;
        for (int k = r; k <= r1; ++k)
          if (!blank_cell(joined_rows, k, c)) ++texts, at = k;
        if (ruled_elsewhere && texts == 1) {
          out.v_spans.push_back({c, r, r1});
          out.v_moved.push_back({c, at, r});
        }
      }
      r = r1 + 1;
    }
  }
  return out;
}

CellSpans table_cell_spans_mapped(const SpanInk& page, const GridEdges& grid,
                                  const TableRows& rows, const std::vector<int>& row_map) {
  const int nrow = static_cast<int>(grid.row_edges.size()) - 1;
  if (nrow < 1 || row_map.size() != rows.size()) return {};
  // Lay the table's rows back onto the full grid; dropped rows are blank.
  TableRows on_grid(static_cast<size_t>(nrow));
  std::vector<int> kept_index(static_cast<size_t>(nrow), -1);
  for (size_t k = 0; k < rows.size(); ++k) {
    const int g = row_map[k];
    if (g < 0 || g >= nrow) return {};
    on_grid[static_cast<size_t>(g)] = rows[k];
    kept_index[static_cast<size_t>(g)] = static_cast<int>(k);
  }
  const CellSpans grid_spans = _table_cell_spans(page, grid.row_edges, grid.col_edges, on_grid);
  CellSpans out;
  for (const auto& s : grid_spans.h_spans) {
    const int k = kept_index[static_cast<size_t>(s[0])];
    if (k >= 0) out.h_spans.push_back({k, s[1], s[2]});
  }
  for (const auto& m : grid_spans.moved) {
    const int k = kept_index[static_cast<size_t>(m[0])];
    if (k >= 0) out.moved.push_back({k, m[1], m[2]});
  }
  for (const auto& j : grid_spans.joined) {
    const int k = kept_index[static_cast<size_t>(j[0])];
    if (k >= 0) out.joined.push_back({k, j[1], j[2]});
  }
  for (const auto& [c, from, to] : grid_spans.v_moved) {
    // The first kept row of the span takes the text; a blank row dropped
    // before it folds into it.
    const int k_from = kept_index[static_cast<size_t>(from)];
    int k_to = -1;
    for (int g = to; g < from && k_to < 0; ++g) k_to = kept_index[static_cast<size_t>(g)];
    if (k_from >= 0 && k_to >= 0 && k_to < k_from) out.v_moved.push_back({c, k_from, k_to});
  }
  for (const auto& s : grid_spans.v_spans) {
    int k0 = -1, k1 = -1;
    for (int g = s[1]; g <= s[2]; ++g) {
      const int k = kept_index[static_cast<size_t>(g)];
      if (k < 0) continue;
      if (k0 < 0) k0 = k;
      k1 = k;
    }
    if (k0 >= 0 && k1 > k0) out.v_spans.push_back({s[0], k0, k1});
  }
  return out;
}

std::vector<int> mapped_row_edges(const std::vector<int>& row_edges, const std::vector<int>& row_map) {
  std::vector<int> out;
  if (row_map.empty()) return out;
  for (int g : row_map) out.push_back(row_edges.at(static_cast<size_t>(g)));
  out.push_back(row_edges.at(static_cast<size_t>(row_map.back()) + 1));
  return out;
}

void place_table_on_grid(Table& table, const GridEdges& grid, const std::vector<int>& row_map,
                         const SpanInk& page) {
  if (row_map.size() != table.rows.size()) {
    throw std::invalid_argument("row map and table rows differ in length");
  }
  const auto re = mapped_row_edges(grid.row_edges, row_map);
  table.row_edges = std::vector<double>(re.begin(), re.end());
  table.col_edges = std::vector<double>(grid.col_edges.begin(), grid.col_edges.end());
  const CellSpans spans = table_cell_spans_mapped(page, grid, table.rows, row_map);
  apply_span_joins(table.rows, spans);
  table.h_spans = spans.h_spans;
  table.v_spans = spans.v_spans;
}

}  // namespace orvanta::pagemind
