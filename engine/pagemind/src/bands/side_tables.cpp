// Tables standing side by side, each under its own title: one band of
// columns, a table (with the lines over it) in each. Written band by band,
// a row of tables would come out one table below the other.
#include <algorithm>
#include <limits>

#include "bands/bands.hpp"
#include "bands/emit_util.hpp"

namespace orvanta::pagemind {
namespace {

// Title lines stand this close over their table at most, in line heights.
constexpr double TITLE_GAP_H = 3.0;
// At most this many rows of title lines over the tables.
constexpr size_t TITLE_ROWS = 2;

bool is_table(const Element& e) { return kind_of(e) == "table"; }

bool text_row(const BandRow& row) {
  for (const auto& e : row)
    if (kind_of(e.element) != "paragraph") return false;
  return !row.empty();
}

int row_top(const BandRow& r) {
  int v = std::numeric_limits<int>::max();
  for (const auto& e : r) v = std::min(v, e.box[1]);
  return v;
}

int row_bottom(const BandRow& r) {
  int v = std::numeric_limits<int>::min();
  for (const auto& e : r) v = std::max(v, e.box[3]);
  return v;
}

}  // namespace

std::vector<ColumnInterval> _band_table_columns(const std::vector<BandRow>& rows, int page_w) {
  if (rows.empty()) return {};
  // The tables fill the last row, two or more of them, each a real grid.
  const BandRow& last = rows.back();
  if (last.size() < 2) return {};
  for (const auto& e : last) {
    const auto t = element_as<Table>(e.element);
    if (!is_table(e.element) || !t || t->n_rows() < 2 || t->n_cols() < 2) return {};
  }
  std::vector<double> hs;
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    if (!text_row(rows[i])) return {};
    for (const auto& e : rows[i]) hs.push_back(std::max(1, e.box[3] - e.box[1]));
  }
  const double line_h = hs.empty() ? 0.0 : detail::median_of(hs);
  const double gutter = std::max(detail::TEXT_GUTTER_H * line_h, detail::TEXT_GUTTER_W * page_w);
  // Columns: the boxes' extents merged where less than a gutter parts them.
  std::vector<ColumnInterval> ext, cols;
  for (const auto& r : rows)
    for (const auto& e : r) ext.emplace_back(e.box[0], std::max(e.box[0], e.box[2]));
  std::sort(ext.begin(), ext.end());
  for (const auto& [l, r] : ext) {
    if (!cols.empty() && l - cols.back().second < gutter)
      cols.back().second = std::max(cols.back().second, r);
    else
      cols.emplace_back(l, r);
  }
  // One table to a column: a line across the gutter (a title over both)
  // joins the columns and the band is none.
  if (cols.size() != last.size() || cols.size() > static_cast<size_t>(detail::BAND_MAX_COLS)) return {};
  for (size_t k = 0; k < cols.size(); ++k)
    if (last[k].box[0] < cols[k].first || last[k].box[2] > cols[k].second) return {};
  return cols;
}

std::vector<std::pair<size_t, size_t>> _side_table_runs(const std::vector<BandRow>& rows,
                                                        const std::vector<std::string>& modes, int page_w) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (modes[i] != "table" || _band_table_columns({rows[i]}, page_w).empty()) continue;
    // The title lines right over the tables, each over one of them.
    size_t a = i;
    while (a > 0 && i - (a - 1) <= TITLE_ROWS && (modes[a - 1] == "flow" || modes[a - 1] == "grid") &&
           text_row(rows[a - 1])) {
      const BandRow& above = rows[a - 1];
      const int h = std::max(1, row_bottom(above) - row_top(above));
      if (row_top(rows[a]) - row_bottom(above) > TITLE_GAP_H * h) break;
      const std::vector<BandRow> run(rows.begin() + static_cast<long>(a - 1), rows.begin() + static_cast<long>(i) + 1);
      if (_band_table_columns(run, page_w).empty()) break;
      --a;
    }
    out.emplace_back(a, i + 1);
  }
  return out;
}

}  // namespace orvanta::pagemind
