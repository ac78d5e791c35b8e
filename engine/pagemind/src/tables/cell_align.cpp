#include "tables/cell_align.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <opencv2/imgproc.hpp>

#include "grids/page_image.hpp"
#include "lines/stats.hpp"
#include "tables/cell_reread.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

// A line with less room beside it than this many of its heights fills its
// cell: it shows no alignment.
constexpr double FILLS_CELL_HEIGHTS = 1.5;
// How unevenly, in its heights, a centred line may stand, or how near an
// edge a line set against it (the cell's padding and a scan's unevenness).
constexpr double PLACE_TOL_HEIGHTS = 0.75;
// A word more than this many times as tall as the table's words may stand
// over more than one line; a band of its ink between these shares of their
// height is one line.
constexpr double TALL_WORD_LINES = 1.75;
constexpr double INK_LINE_MIN = 0.4;
constexpr double INK_LINE_MAX = 1.5;

struct CellBox {
  int row = 0, col = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool single = true;  // one grid slot, not a merged span
};

// The table's cells with their boxes: one per merged span, keyed by its
// first cell, one per grid slot elsewhere.
std::vector<CellBox> cell_boxes(const Table& t) {
  const auto& xs = *t.col_edges;
  const auto& ys = *t.row_edges;
  const int nr = t.n_rows(), nc = t.n_cols();
  std::vector<std::vector<bool>> covered(nr, std::vector<bool>(nc, false));
  std::vector<CellBox> out;
  auto add = [&](int r0, int c0, int r1, int c1) {
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) covered[r][c] = true;
    out.push_back({r0, c0, xs[c0], ys[r0], xs[c1 + 1], ys[r1 + 1], r0 == r1 && c0 == c1});
  };
  if (t.h_spans)
    for (const auto& [r, c0, c1] : *t.h_spans)
      if (0 <= r && r < nr && 0 <= c0 && c0 < c1 && c1 < nc && !covered[r][c0]) add(r, c0, r, c1);
  if (t.v_spans)
    for (const auto& [c, r0, r1] : *t.v_spans)
      if (0 <= c && c < nc && 0 <= r0 && r0 < r1 && r1 < nr && !covered[r0][c]) add(r0, c, r1, c);
  for (int r = 0; r < nr; ++r)
    for (int c = 0; c < nc; ++c)
      if (!covered[r][c]) add(r, c, r, c);
  return out;
}

// One piece of a line of a cell's text: a word, or a line of ink.
struct Piece {
  double y0, y1, x0, x1;
};

// The lines of ink in `box` of `ink` (255 = ink), rules that reach into it
// left out: bands of rows with ink as tall as a line of `line_h` type can
// be (a shorter band is the dots of a "ё" or a speck and is passed over),
// each with how far its ink runs across. Nothing where a band is taller
// (lines touching, a rule read as a letter).
std::vector<Piece> ink_lines(const cv::Mat& ink, const BoxI& box, double line_h) {
  std::vector<Piece> out;
  if (ink.empty() || ink.type() != CV_8UC1) return out;
  const cv::Rect r = detail::box_inside(box, ink);
  if (r.width < 2 || r.height < 2) return out;
  const cv::Mat crop = _ink_without_rules(ink(r));
  cv::Mat rows;
  cv::reduce(crop, rows, 1, cv::REDUCE_MAX);
  for (int y = 0; y < rows.rows;) {
    if (!rows.at<uchar>(y)) {
      ++y;
      continue;
    }
    int e = y;
    while (e < rows.rows && rows.at<uchar>(e)) ++e;
    if (e - y > INK_LINE_MAX * line_h) return {};
    if (e - y >= INK_LINE_MIN * line_h) {
      cv::Mat cols;
      cv::reduce(crop.rowRange(y, e), cols, 0, cv::REDUCE_MAX);
      int x0 = 0, x1 = cols.cols;
      while (x0 < x1 && !cols.at<uchar>(x0)) ++x0;
      while (x1 > x0 && !cols.at<uchar>(x1 - 1)) --x1;
      out.push_back({double(r.y + y), double(r.y + e), double(r.x + x0), double(r.x + x1)});
    }
    y = e;
  }
  return out;
}

// One line of a cell's text: its middle and how far it runs across.
struct Run {
  double cy, x0, x1;
};

// The lines of words in one cell (none where it holds no word) and the
// height of its words. `line_h` is the height of the table's words. The
// page's pass may read a cell's two short lines (a head's "Дата" over
// "поставки") as one word as tall as both: a word much taller than the
// table's whose ink shows two lines or more is those lines, each a line of
// its own, and its height is no measure of the type's.
struct CellLines {
  std::vector<Run> runs;
  double h = 0;
};

CellLines cell_lines(std::vector<const TessWord*> ws, double line_h, const cv::Mat& ink) {
  // A rule's remnant read as "|" beside the text is none of it: where the
  // cell holds letters or digits, only words with them count.
  if (std::any_of(ws.begin(), ws.end(), [](const TessWord* w) { return text::count_alnum(w->text) > 0; }))
    std::erase_if(ws, [](const TessWord* w) { return text::count_alnum(w->text) == 0; });
  if (ws.empty()) return {};
  std::vector<Piece> pieces;
  std::vector<double> hs;
  for (const TessWord* w : ws) {
    if (line_h > 0 && w->box[3] - w->box[1] > TALL_WORD_LINES * line_h) {
      const std::vector<Piece> lines = ink_lines(ink, w->box, line_h);
      if (lines.size() >= 2) {
        pieces.insert(pieces.end(), lines.begin(), lines.end());
        continue;
      }
    }
    pieces.push_back({double(w->box[1]), double(w->box[3]), double(w->box[0]), double(w->box[2])});
    hs.push_back(std::max(1, w->box[3] - w->box[1]));
  }
  CellLines out;
  out.h = hs.empty() ? line_h : detail::median(hs);
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.y0 < b.y0; });
  // Pieces whose middles stand within half a height of a line's are on it.
  for (const Piece& p : pieces) {
    const double cy = (p.y0 + p.y1) / 2.0;
    auto it = std::find_if(out.runs.begin(), out.runs.end(),
                           [&](const Run& r) { return std::fabs(r.cy - cy) <= 0.5 * out.h; });
    if (it == out.runs.end())
      out.runs.push_back({cy, p.x0, p.x1});
    else
      it->x0 = std::min(it->x0, p.x0), it->x1 = std::max(it->x1, p.x1);
  }
  return out;
}

// The alignment the lines of one cell agree on; empty where they disagree,
// nothing where none shows one (or the cell holds no line). The line
// numbered `unmeasured` made the cell's right edge and is not measured
// against it.
std::optional<std::string> cell_place(const CellLines& lines, const CellBox& cell,
                                      std::optional<size_t> unmeasured) {
  std::optional<std::string> agreed;
  for (size_t i = 0; i < lines.runs.size(); ++i) {
    if (unmeasured == i) continue;
    const Run& r = lines.runs[i];
    const auto place = _line_place_in_cell(r.x0, r.x1, cell.x0, cell.x1, lines.h);
    if (!place) continue;
    if (agreed && *agreed != *place) return std::string();
    agreed = place;
  }
  return agreed;
}

}  // namespace

std::optional<std::string> _line_place_in_cell(double x0, double x1, double cell_left, double cell_right, double h) {
  const double gl = x0 - cell_left, gr = cell_right - x1;
  if (gl < 0 || gr < 0 || gl + gr < FILLS_CELL_HEIGHTS * h) return std::nullopt;
  const double tol = std::max(PLACE_TOL_HEIGHTS * h, 0.15 * (gl + gr));
  if (std::fabs(gl - gr) <= tol) return "center";
  if (gr <= tol && gl > gr + tol) return "right";
  if (gl <= tol && gr > gl + tol) return "left";
  return std::nullopt;
}

void _measure_cell_aligns(const std::vector<Element>& elements, const std::vector<TessWord>& words,
                          const cv::Mat& ink) {
  for (const Element& e : elements) {
    auto t = element_as<Table>(e);
    if (!t || t->cell_align || !t->col_edges || !t->row_edges || t->n_rows() == 0 ||
        t->col_edges->size() != static_cast<size_t>(t->n_cols()) + 1 ||
        t->row_edges->size() != static_cast<size_t>(t->n_rows()) + 1)
      continue;
    const std::vector<CellBox> cells = cell_boxes(*t);
    std::vector<std::vector<const TessWord*>> in(cells.size());
    for (const TessWord& w : words) {
      if (text::strip(w.text).empty()) continue;
      const double cx = (w.box[0] + w.box[2]) / 2.0, cy = (w.box[1] + w.box[3]) / 2.0;
      for (size_t k = 0; k < cells.size(); ++k)
        if (cells[k].x0 <= cx && cx < cells[k].x1 && cells[k].y0 <= cy && cy < cells[k].y1) {
          in[k].push_back(&w);
          break;
        }
    }
    std::vector<double> hs;
    for (const auto& ws : in)
      for (const TessWord* w : ws)
        if (text::count_alnum(w->text) > 0) hs.push_back(std::max(1, w->box[3] - w->box[1]));
    const double line_h = hs.empty() ? 0.0 : detail::median(hs);
    std::vector<CellLines> lines(cells.size());
    for (size_t k = 0; k < cells.size(); ++k) lines[k] = cell_lines(in[k], line_h, ink);
    // No rule draws a borderless table's right edge: the table ends where
    // the line reaching furthest right in its last cells ends. That line
    // made the edge rather than being set against it, and shows nothing of
    // its own; a column set to the right shows it by its other lines ending
    // there too, a column of lines set at the left by nothing.
    std::optional<std::pair<size_t, size_t>> edge_setter;  // (cell, line)
    if (t->borderless) {
      double furthest = 0;
      for (size_t k = 0; k < cells.size(); ++k)
        if (cells[k].x1 >= t->col_edges->back())
          for (size_t i = 0; i < lines[k].runs.size(); ++i)
            if (!edge_setter || lines[k].runs[i].x1 > furthest) edge_setter = {k, i}, furthest = lines[k].runs[i].x1;
    }
    std::vector<std::optional<std::string>> placed(cells.size());
    for (size_t k = 0; k < cells.size(); ++k)
      placed[k] = cell_place(lines[k], cells[k],
                             edge_setter && edge_setter->first == k ? std::optional(edge_setter->second) : std::nullopt);
    // A word filling its cell (a code in a narrow column) shows nothing of
    // its own; below the head row it stands as the column's other cells do
    // where all of them that show anything agree on the middle or the right.
    std::map<int, std::optional<std::string>> column_says;
    std::set<int> torn;
    for (size_t k = 0; k < cells.size(); ++k) {
      if (!cells[k].single || cells[k].row == 0 || !placed[k] || placed[k]->empty()) continue;
      auto& says = column_says[cells[k].col];
      if (says && *says != *placed[k]) torn.insert(cells[k].col);
      says = placed[k];
    }
    for (size_t k = 0; k < cells.size(); ++k) {
      const int c = cells[k].col;
      if (placed[k] || !cells[k].single || cells[k].row == 0 || torn.count(c) || !column_says.count(c)) continue;
      placed[k] = column_says[c];
    }
    std::map<CellKey, std::string> aligns;
    for (size_t k = 0; k < cells.size(); ++k)
      if (placed[k] && !placed[k]->empty() && *placed[k] != "left") aligns[{cells[k].row, cells[k].col}] = *placed[k];
    if (!aligns.empty()) t->cell_align = std::move(aligns);
  }
}

}  // namespace orvanta::pagemind
