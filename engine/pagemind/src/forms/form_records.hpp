// Working records of the form-table builder: text-layer lines filed under
// grid cells, the lines of background frames, and the grid preparation that
// every stage reads. Positions are PDF points; rows and columns are indices of
// the full grid.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orvanta/docbase/pdf.hpp"
#include "orvanta/layout/records.hpp"
#include "textlayer/vote_style.hpp"

namespace orvanta::pagemind {

// One text-layer line: its box as the text layer gives it and its spans with
// non-empty text, in order.
struct TextRecord {
  double top = 0;
  double left = 0;
  double right = 0;
  double bottom = 0;
  std::vector<docbase::TextDictSpan> spans;
};

// A band of rows (first, last), inclusive.
using RowBand = std::pair<int, int>;

// What every stage reads of the grid, made once per page.
struct FormGridPrep {
  int R = 0;                      // minimal rows
  int C = 0;                      // minimal columns
  std::set<int> background_gids;  // groups whose box covers >= 0.8 of rows and columns
  std::set<int> background_cells;
  std::optional<RowBand> band;
  std::set<int> out_of_band_cells;
  std::vector<int> owner;  // R x C, row-major: index of the cell covering the position, -1 none

  int owner_at(int row, int col) const { return owner[size_t(row) * size_t(C) + size_t(col)]; }
};

// One text line of a background cell, placed on the minimal grid.
struct BackgroundLine {
  int cell = -1;
  double top = 0, left = 0, right = 0, bottom = 0;  // the line's box
  std::string text;
  VotedStyle style;
  int row = 0;
  int first_col = 0;
  int last_col = 0;
  int centre_col = 0;
};

// A piece of a background row: the columns it covers, its line and the
// line's box on the page.
struct BackgroundEntry {
  int c0 = 0;
  int c1 = 0;
  FormLine line;
  double top = 0, left = 0, right = 0, bottom = 0;
};

// Background rows in the order each row received its first entry.
struct BackgroundRows {
  std::vector<std::pair<int, std::vector<BackgroundEntry>>> rows;
  void add(int row, BackgroundEntry e);
};

}  // namespace orvanta::pagemind
