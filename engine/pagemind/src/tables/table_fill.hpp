// Writes the page's own recognised words or lines into the cells of a table
// grid: each item goes whole into the cell that holds its box centre.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

using TableRows = std::vector<std::vector<std::string>>;

// One item of a fill list: a word or a whole line, with the reader's score
// for it (0..1).
struct FillItem {
  BoxF box{};
  std::string text;
  double score = 1.0;
};
std::vector<FillItem> fill_items(const std::vector<TessWord>& words);
std::vector<FillItem> fill_items(const std::vector<TextLine>& lines);

// The items with the typed blanks among `strokes` (each its baseline y, left
// and right x) whose middle lies in `box` added, each a run of underscores as
// long as the length of its stroke that the items read on it leave free
// (detail::blank_underscores, three to sixty) standing on the stroke a small
// letter high. OCR reads no word over a
// stroke, and a signature block read as a table without rules
// ("______ Р. И. Гарипов") would lose its blanks. (In a ruled table such a
// stroke is a cell's rule.)
std::vector<FillItem> _with_typed_blanks(std::vector<FillItem> items, const std::vector<std::array<int, 3>>& strokes,
                                         double char_h, const BoxI& box);

// One cell of a filled grid: its items joined in reading order and the least
// score among them (1 for a cell that received none), and the page rows its
// items stand on (top, bottom).
struct GridCell {
  std::string text;
  double score = 1.0;
  std::vector<std::array<double, 2>> item_rows;
};
// Every row and column of a grid, in grid order.
using GridCells = std::vector<std::vector<GridCell>>;

// A filled grid: the kept rows and, for each, the grid row it stands for.
struct GridFill {
  TableRows rows;
  std::vector<int> row_map;
};

// One cell item: centre y, left edge, text.
struct CellItem {
  double cy = 0;
  double x1 = 0;
  std::string text;
};

// Index of the band [edges[i], edges[i+1]) holding v, or -1.
int _band(const std::vector<int>& edges, double v);
// The items of one cell joined in reading order (rows within tol of the last
// item added, left to right), with single blanks.
std::string _join_reading_order(std::vector<CellItem> items, double tol);

// Drops from a grid that no rule draws the row edges running through a line
// of text: an item above the edge and one below it, each with its middle
// within the other's height, stand on one line. A photographed page's lines
// slope, and the two ends of one line (the halves of a signature block) can
// fall on either side of an edge laid level between the rows. Only items
// whose centres lie within the grid count.
void _join_rows_through_lines(GridEdges& grid, const std::vector<FillItem>& items);

// Rows of cell texts (one per grid row, blank rows dropped unless kept), or
// nothing for a degenerate grid or a fill that placed no item.
std::optional<TableRows> _fill_table_from_lines(const GridEdges& grid,
                                                const std::vector<FillItem>& all_lines,
                                                bool keep_empty_rows = false, bool clamp = false);

// The same, keeping which grid row each returned row came from, so spans and
// row heights can be put on the right rows after blank rows are dropped.
std::optional<GridFill> fill_table_mapped(const GridEdges& grid, const std::vector<FillItem>& all_lines,
                                          bool keep_empty_rows = false, bool clamp = false);

// The two halves of that fill: every cell of the grid with its items (nothing
// for a degenerate grid or a fill that placed no item), and the rows kept of
// such cells (blank rows dropped unless kept; nothing when none is left).
std::optional<GridCells> fill_grid_cells(const GridEdges& grid, const std::vector<FillItem>& all_lines,
                                         bool clamp = false);
std::optional<GridFill> kept_rows(const GridCells& cells, bool keep_empty_rows = false);

}  // namespace orvanta::pagemind
