// Text records and cell placement: every text-layer line with text is filed
// under the grid cell that holds the centre of its box.
#pragma once

#include <vector>

#include "forms/form_records.hpp"
#include "orvanta/docbase/pdf.hpp"
#include "orvanta/ruleframe/ruleframe.hpp"

namespace orvanta::pagemind {

struct PlacedText {
  // Every text-layer line with a span of non-empty text, in text-layer order.
  std::vector<TextRecord> records;
  // For each record, the index of the cell it was filed under, or -1.
  std::vector<int> cell_of;
  // For each cell of the grid, its records (indices into `records`) in
  // reading order: by top rounded to whole points, then by left.
  std::vector<std::vector<size_t>> by_cell;
};

// Files the lines of the text structure under the cells of the grid; a centre
// up to one point outside the grid's frame counts as on its edge row or column.
PlacedText _place_text_records(const docbase::TextDict& text, const ruleframe::GridGeometry& geo,
                               const FormGridPrep& prep);

// (number of edges <= v) - 1, brought into 0 .. n - 1.
int _grid_index(const std::vector<double>& edges, double v, int n);

}  // namespace orvanta::pagemind
