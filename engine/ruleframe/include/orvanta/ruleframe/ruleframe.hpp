// ruleframe: the ruled grid of a form, found from the vector drawings of one
// digital PDF page alone.
//
// Every coordinate is in PDF points in the page's own frame as docbase gives
// it: origin at the top-left corner, x to the right, y downwards. Every step is
// a pure function of its arguments and of the ORVANTA_ switches it reads at
// each call; nothing is cached and nothing is shared between calls.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "orvanta/docbase/pdf.hpp"

namespace orvanta::ruleframe {

namespace detail {

// Two coordinates this close (or closer) are one grid line.
inline constexpr double LEVEL_TOL = 3.5;
// Largest gap between two pieces of one line that still joins them.
inline constexpr double COLLINEAR_GAP = 4.0;
// Largest drift across its direction for a drawn line to count as straight.
inline constexpr double FLAT_TOL = 1.2;
// Smallest covered share of an edge for the edge to count as drawn.
inline constexpr double EDGE_FRAC = 0.55;
// A rectangle with both sides below this is no part of a grid.
inline constexpr double MIN_RECT_SIDE = 6.0;
// A filled, unstroked rectangle this light (every colour component) and at
// least this large on both sides is an invisible underlay.
inline constexpr double BLANK_FILL_MIN = 0.95;
inline constexpr double BLANK_FILL_MIN_SIDE = 3.0;
// Shortest vertical that counts as crossing a horizontal rule.
inline constexpr double MIN_CROSS_LEN = 8.0;
// A row lower than this whose interior verticals all cover less than
// SLIVER_V_FRAC of it is the strip between the two rules of a double rule.
inline constexpr double SLIVER_H = 7.0;
inline constexpr double SLIVER_V_FRAC = 0.5;
// Nested rectangle pairs that draw one rule: three sides within PAIR_XY_TOL,
// the fourth apart by at most PAIR_BAND_MAX.
inline constexpr double PAIR_XY_TOL = 0.6;
inline constexpr double PAIR_BAND_MAX = 2.5;

// Disjoint sets of the minimal cells (row, column) of a grid of nrow x ncol,
// parents kept in an array over the grid. An element enters the structure the
// first time `find` sees it; `find` halves paths. `unite` (the set union)
// makes the root of its second argument the root of the merged set.
class UF {
 public:
  using Cell = std::pair<int, int>;
  UF(int nrow, int ncol);
  Cell find(Cell x);
  void unite(Cell a, Cell b);
  bool known(Cell x) const { return p_[index(x)] >= 0; }

 private:
  size_t index(Cell x) const { return size_t(x.first) * size_t(ncol_) + size_t(x.second); }
  Cell cell(int64_t i) const { return {int(i / ncol_), int(i % ncol_)}; }
  int64_t ncol_;
  std::vector<int64_t> p_;  // parent index, -1 while unknown
};

}  // namespace detail

// A straight stroke: (y, x start, x end) for a horizontal one, (x, y start,
// y end) for a vertical one; start <= end.
struct Segment {
  double c = 0;
  double a = 0;
  double b = 0;
  bool operator==(const Segment&) const = default;
};
using Segments = std::vector<Segment>;

// A rectangle (x0, y0, x1, y1) with x0 <= x1 and y0 <= y1.
using RectQ = std::array<double, 4>;

// The (start, end) extents of the segments filed under one grid line.
using Interval = std::pair<double, double>;
// Interval lists by grid-line index; every index has an entry, possibly empty.
using IntervalMap = std::vector<std::vector<Interval>>;

// One logical cell: minimal rows r0..r1 and columns c0..c1 (inclusive), the
// drawn state of its four sides and the number of the group it was cut from.
struct GridCell {
  int r0 = 0;
  int c0 = 0;
  int r1 = 0;
  int c1 = 0;
  bool top = false;
  bool right = false;
  bool bottom = false;
  bool left = false;
  int gid = -1;
  bool operator==(const GridCell&) const = default;
};

// A detected form grid: column edges, row edges (both ascending) and the
// logical cells sorted by (r0, c0).
struct GridGeometry {
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<GridCell> cells;

  int ncol() const { return static_cast<int>(xs.size()) - 1; }
  int nrow() const { return static_cast<int>(ys.size()) - 1; }
  // (first x, first y, last x, last y); both edge lists must be non-empty.
  std::array<double, 4> bbox() const { return {xs.at(0), ys.at(0), xs.at(xs.size() - 1), ys.at(ys.size() - 1)}; }
};

// --- Segment collection -----------------------------------------------------

// True for a filled, unstroked, practically white rectangle of at least
// BLANK_FILL_MIN_SIDE on both sides: an underlay some producers put under
// the text of table cells.
bool _is_blank_fill(const docbase::DrawingPath& d);

// The horizontal and vertical segments of drawings, as _collect_segments
// makes them from a page (reads ORVANTA_NOBLANKFILL and ORVANTA_NOBANDPAIRS).
std::pair<Segments, Segments> _segments_from_drawings(const std::vector<docbase::DrawingPath>& drawings);

// The page's drawings read once and turned into (horizontal, vertical)
// segments. Errors of the PDF layer reach the caller.
std::pair<Segments, Segments> _collect_segments(docbase::Page& page);

struct BandPairs {
  Segments horizontal;
  Segments vertical;
  std::vector<RectQ> remaining;
};

// Replaces each pair of nested rectangles that together draw one rule by that
// rule; unpaired rectangles come back unchanged, in input order.
BandPairs _collapse_band_pairs(const std::vector<RectQ>& rects);

// --- Lines and levels ---------------------------------------------------------

// Joins segments of one direction that lie on practically one line and
// overlap or nearly touch; the result is ordered by level.
Segments _merge_collinear(const Segments& segs, double gap = detail::COLLINEAR_GAP,
                          double tol = detail::LEVEL_TOL);

// Coordinates chained within `tol` of their predecessor become one level, their
// mean; ascending.
std::vector<double> _cluster_levels(std::vector<double> coords, double tol = detail::LEVEL_TOL);

// Keeps the horizontals that meet a vertical of at least MIN_CROSS_LEN; the
// verticals come back unchanged.
std::pair<Segments, Segments> _drop_writing_rules(const Segments& H, const Segments& V);

// Removes one row level of every thin row band that no interior vertical
// crosses (reads ORVANTA_NOSLIVERROWS).
std::vector<double> _drop_sliver_rows(const Segments& H, const Segments& V, const std::vector<double>& xs,
                                      const std::vector<double>& ys);

// --- Edge coverage ------------------------------------------------------------

// Files every segment under its nearest level (within tol + 1 point).
IntervalMap _index_intervals(const Segments& segs, const std::vector<double>& levels,
                             double tol = detail::LEVEL_TOL);

// Covered share (0..1) of the span a..b: the clipped lengths summed, capped at 1.
double _coverage(const std::vector<Interval>& intervals, double a, double b);

// --- Cells --------------------------------------------------------------------

using CellRect = std::array<int, 4>;  // (r0, c0, r1, c1), inclusive

// Disjoint rectangles covering exactly the given minimal cells (row, column).
std::vector<CellRect> _rect_decompose(const std::vector<std::pair<int, int>>& cells);

// --- Entry --------------------------------------------------------------------

// The ruled form grid of the page, or nothing when its drawings hold no
// convincing grid.
std::optional<GridGeometry> detect_form_grid(docbase::Page& page, int min_rows = 3, int min_cols = 2,
                                             double min_page_frac = 0.3);

// The same over segments already collected, for a page of the given size.
std::optional<GridGeometry> _detect_grid_in(Segments H, Segments V, const docbase::detail::Rect& page_box,
                                            int min_rows = 3, int min_cols = 2, double min_page_frac = 0.3);

struct RuleframeApi {
  int abi_version;
  std::optional<GridGeometry> (*detect_form_grid)(docbase::Page& page, int min_rows, int min_cols,
                                                  double min_page_frac);
};

}  // namespace orvanta::ruleframe

extern "C" const orvanta::ruleframe::RuleframeApi* orvanta_ruleframe_api();
