// Tables standing side by side, each under its own title: one band of
// columns, a table (with the lines over it) in each. Written band by band,
// a row of tables would come out one table below the other. And a table
// with lines of text beside it: the lines in a column, the table in another;
// written band by band, the table would stand between its lines.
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
// A line under a table steps down from the line above it by at most this
// many of the pitch of the lines beside the table to go on with them.
constexpr double LONGER_COLUMN_PITCH = 1.25;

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

double row_middle(const BandRow& r) { return (row_top(r) + row_bottom(r)) / 2.0; }

// The one table of the rows, none where they hold no table or more than one.
const RowEntry* only_table(const std::vector<BandRow>& rows) {
  const RowEntry* found = nullptr;
  for (const auto& r : rows)
    for (const auto& e : r)
      if (is_table(e.element)) {
        if (found) return nullptr;
        found = &e;
      }
  return found;
}

}  // namespace

std::vector<ColumnInterval> _band_beside_table_columns(const std::vector<BandRow>& rows, int page_w) {
  const RowEntry* table = only_table(rows);
  if (!table) return {};
  const BoxI& t = table->box;
  std::vector<double> hs;
  for (const auto& r : rows)
    for (const auto& e : r) {
      if (&e == table) continue;
      if (kind_of(e.element) != "paragraph") return {};
      hs.push_back(std::max(1, e.box[3] - e.box[1]));
    }
  if (hs.empty()) return {};
  const double gutter = std::max(detail::TEXT_GUTTER_H * detail::median_of(hs), detail::TEXT_GUTTER_W * page_w);
  // Every line clear of the table by a gutter.
  ColumnInterval left{t[0], t[0]}, right{t[2], t[2]};
  bool any_left = false, any_right = false;
  for (const auto& r : rows)
    for (const auto& e : r) {
      if (&e == table) continue;
      if (e.box[2] <= t[0] - gutter) {
        left = any_left ? ColumnInterval{std::min(left.first, e.box[0]), std::max(left.second, e.box[2])}
                        : ColumnInterval{e.box[0], e.box[2]};
        any_left = true;
      } else if (e.box[0] >= t[2] + gutter) {
        right = any_right ? ColumnInterval{std::min(right.first, e.box[0]), std::max(right.second, e.box[2])}
                          : ColumnInterval{e.box[0], e.box[2]};
        any_right = true;
      } else {
        return {};
      }
    }
  std::vector<ColumnInterval> cols;
  if (any_left) cols.push_back(left);
  cols.emplace_back(t[0], t[2]);
  if (any_right) cols.push_back(right);
  return cols;
}

std::vector<std::pair<size_t, size_t>> _beside_table_runs(const std::vector<BandRow>& rows,
                                                          const std::vector<std::string>& modes, int page_w) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (modes[i] != "table") continue;
    const std::vector<BandRow> own{rows[i]};
    const RowEntry* table = only_table(own);
    if (!table) continue;
    const BoxI t = table->box;
    auto level = [&](size_t k) {
      return (modes[k] == "flow" || modes[k] == "grid") && text_row(rows[k]) && row_middle(rows[k]) >= t[1] &&
             row_middle(rows[k]) <= t[3];
    };
    size_t a = i, b = i + 1;
    while (a > 0 && level(a - 1)) --a;
    while (b < rows.size() && level(b)) ++b;
    std::vector<BandRow> run(rows.begin() + static_cast<long>(a), rows.begin() + static_cast<long>(b));
    if (_band_beside_table_columns(run, page_w).empty()) continue;
    // Under the table, a line that keeps the pitch of the lines beside it
    // goes on with their column (a longer column); one set off farther
    // (a blank line between) starts the text under the band.
    std::vector<double> tops;
    for (const auto& r : run) {
      int top = std::numeric_limits<int>::max();
      for (const auto& e : r)
        if (!is_table(e.element)) top = std::min(top, e.box[1]);
      if (top != std::numeric_limits<int>::max()) tops.push_back(top);
    }
    std::vector<double> steps;
    for (size_t k = 1; k < tops.size(); ++k) steps.push_back(tops[k] - tops[k - 1]);
    if (!steps.empty()) {
      const double pitch = detail::median_of(steps);
      while (b < rows.size() && (modes[b] == "flow" || modes[b] == "grid") && text_row(rows[b]) &&
             row_top(rows[b]) - tops.back() <= LONGER_COLUMN_PITCH * pitch) {
        run.push_back(rows[b]);
        if (_band_beside_table_columns(run, page_w).empty()) {
          run.pop_back();
          break;
        }
        tops.push_back(row_top(rows[b]));
        ++b;
      }
    }
    out.emplace_back(a, b);
    i = b - 1;
  }
  return out;
}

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
