// Merged cells of a table grid, found where no rule is drawn between two
// neighbouring cells and the absorbed cells are blank.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"
#include "grids/page_raster.hpp"
#include "tables/table_fill.hpp"

namespace orvanta::pagemind {

namespace detail {
inline constexpr int SPAN_EDGE_BAND = 3;       // half-width of the band searched for a rule
inline constexpr double SPAN_EDGE_INK = 0.35;  // least inked share of a drawn rule
// How far a rule may stray from its grid line, as a share of the rule's
// length: a photo taken at a slant leans the rules of a table apart.
inline constexpr double SPAN_LEAN = 0.025;
}  // namespace detail

struct CellSpans {
  std::vector<Span> h_spans;  // (row, first column, last column)
  std::vector<Span> v_spans;  // (column, first row, last row)
  // (row, column, first column): a horizontal span whose one text stood in
  // a later cell; the text belongs in the span's first cell.
  std::vector<Span> moved;
  // (row, first column, last column): texts of neighbouring cells of a
  // horizontal span that are one line of words the grid's columns cut apart;
  // they belong together in the first of them.
  std::vector<Span> joined;
  // (column, row, first row): a vertical span whose one text stood in a
  // later row (set half way down a cell merged over two rows, on the line
  // between them); the text belongs in the span's first cell.
  std::vector<Span> v_moved;
};

// The ink of a page that the rules between cells are measured on, and its
// straight runs along each axis, each made when first asked: one for all the
// tables of a page, which measure the same page. A page in colour (RGB, RGBA
// or grey) stands for it where a single table is measured.
class SpanInk {
 public:
  SpanInk(const cv::Mat& page_color);  // NOLINT: a page gives its ink
  // The ink of the page's raster, made already.
  explicit SpanInk(const PageRaster& page);
  // Empty for an empty page or one the library cannot binarise.
  const cv::Mat& ink() const;
  // The ink's straight runs along columns (`vertical`) or rows, at least a
  // 80th of the page's height or width long and 15 pixels.
  const cv::Mat& runs(bool vertical) const;

 private:
  cv::Mat page_;
  mutable std::optional<cv::Mat> ink_;
  mutable cv::Mat v_runs_, h_runs_;
};

// Moves the texts that `moved` names into their spans' first cells.
void apply_span_moves(TableRows& rows, const std::vector<Span>& moved);

// Joins the texts that `joined` names (with a blank between them) into the
// first of their cells, then moves the texts that `moved` names, then those
// that `v_moved` names.
void apply_span_joins(TableRows& rows, const CellSpans& spans);

// True when the cells (r, c0 + 1) .. (r, c1) are all blank (missing ones too).
bool _span_targets_empty(const std::optional<TableRows>& rows, int r, int c0, int c1);

// Spans in grid rows; rows[r] is read as grid row r. On a ruled table (an
// inner vertical rule drawn somewhere) a rule-less run of cells with exactly
// one text is one span too, such as a centred title over all columns; its
// text is listed in `moved`. So is a run whose texts are one line of words
// the columns cut apart; they are listed in `joined`. A letter's stem on a
// grid line, clear of the rules above and below it, is no rule. Likewise a
// rule-less run of cells down a column whose row rules are drawn in other
// columns, with exactly one text, is one span; its text is listed in
// `v_moved` when it stands below the first. Reads
// ORVANTA_NOCELLSPANS on every call (set: no spans).
CellSpans _table_cell_spans(const SpanInk& page, const std::vector<int>& row_edges,
                            const std::vector<int>& col_edges,
                            const std::optional<TableRows>& rows = std::nullopt);

// Spans of a filled table whose blank rows were dropped: row_map[k] is the
// grid row of rows[k]. The rules are measured on the full grid and the spans
// come back in the table's own row numbers.
CellSpans table_cell_spans_mapped(const SpanInk& page, const GridEdges& grid,
                                  const TableRows& rows, const std::vector<int>& row_map);

// Row edges for the kept rows: kept row k runs from the top of its grid row to
// the top of the next kept row (the last to the bottom of its grid row), so
// each row keeps its height and dropped blank rows fold into the row above.
std::vector<int> mapped_row_edges(const std::vector<int>& row_edges, const std::vector<int>& row_map);

// Gives a kept table its grid and merged cells: `row_edges` from the kept
// rows (mapped_row_edges), `col_edges` from the grid, and the spans of its
// rows (table_cell_spans_mapped). `row_map[k]` is the grid row of rows[k];
// for rows that stand one per grid row, pass 0, 1, 2, ...
void place_table_on_grid(Table& table, const GridEdges& grid, const std::vector<int>& row_map,
                         const SpanInk& page);

}  // namespace orvanta::pagemind
