/*
 * Judges a recognised grid by its cell texts, blank cells ignored: too few rows or columns, texts
 * repeated within rows, or too few filled columns make it degenerate. Tables that pass are kept
 * with their boxes; a separate helper turns a table into plain text lines, one per non-blank row.
 */
#include <algorithm>
#include <set>

#include "orvanta/layout/text.hpp"
#include "tables/table_vetoes.hpp"

namespace orvanta::pagemind {

bool _is_degenerate_table(const Table& table, bool ignore_dup_rows, bool drawn, bool blank_ok) {
  const int n_rows = table.n_rows(), n_cols = table.n_cols();
  if (n_cols < 2 || n_rows < 2) return true;
  if (!ignore_dup_rows) {
    int dup_rows = 0;
    for (const auto& row : table.rows) {
      std::vector<std::string> vals;
      for (const auto& cell : row) {
        std::string t = text::strip(cell);
        if (!t.empty()) vals.push_back(std::move(t));
      }
      const std::set<std::string> distinct(vals.begin(), vals.end());
      if (distinct.size() != vals.size()) ++dup_rows;
      for (const auto& v : vals) {
        if (std::count(vals.begin(), vals.end(), v) >= 3) return true;
      }
    }
    // Half the rows, rounded up, but at least two: 5 rows need 3 with a repeat, 2 rows need both.
    if (dup_rows >= std::max(2, (n_rows + 1) / 2)) return true;
  }
  const int need = drawn ? 1 : 2;
  int real = 0;
  for (int j = 0; j < n_cols; ++j) {
    int count = 0;
    for (const auto& row : table.rows) {
      // A row may be shorter than the column count; its missing cells count as blank.
      if (static_cast<size_t>(j) < row.size() && !text::strip(row[static_cast<size_t>(j)]).empty()) {
        ++count;
      }
    }
    if (count >= need) ++real;
  }
  return real < (blank_ok ? 1 : 2);
}

std::string _flatten_phantom(const Table& table) {
  std::vector<std::string> lines;
  for (const auto& row : table.rows) {
    std::vector<std::string> kept;
    for (const auto& cell : row) {
      std::string t = text::strip(cell);
      // Repeats are dropped within a row, keeping the first; the same text in another row stays.
      if (!t.empty() && std::find(kept.begin(), kept.end(), t) == kept.end()) kept.push_back(t);
    }
    if (!kept.empty()) lines.push_back(text::join(kept, " "));
  }
  return text::strip(text::join(lines, "\n"));
}

std::pair<std::vector<TablePtr>, std::vector<BoxI>> _split_good_tables(
    const std::vector<TablePtr>& tables, const std::vector<BoxI>& boxes) {
  std::pair<std::vector<TablePtr>, std::vector<BoxI>> out;
  // Tables and boxes pair by index, so both outputs must grow together; an unpaired tail is
  // dropped.
  const size_t n = std::min(tables.size(), boxes.size());
  for (size_t i = 0; i < n; ++i) {
    if (!tables[i] || _is_degenerate_table(*tables[i])) continue;
    out.first.push_back(tables[i]);
    out.second.push_back(boxes[i]);
  }
  return out;
}

}  // namespace orvanta::pagemind
