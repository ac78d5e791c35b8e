#include <vector>

#include "orvanta/layout/text.hpp"
#include "tables/table_vetoes.hpp"

namespace orvanta::pagemind {

bool _is_prose_split_table(const Table& table) {
  const int ncols = table.n_cols();
  if (ncols < 2 || table.n_rows() < 2) return false;
  std::vector<long> filled(static_cast<size_t>(ncols)), col_len(static_cast<size_t>(ncols)),
      prose(static_cast<size_t>(ncols));
  for (const auto& row : table.rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      const std::string t = text::strip(row[c]);
      if (t.empty()) continue;
      const size_t len = text::length(t);
      ++filled[c];
      col_len[c] += static_cast<long>(len);
      if (len >= 50 && text::split_ws(t).size() >= 7) ++prose[c];
    }
  }
  size_t dom = 0;
  for (size_t c = 1; c < col_len.size(); ++c) {
    if (col_len[c] > col_len[dom]) dom = c;
  }
  if (prose[dom] < 2) return false;
  long other = 0;
  for (size_t c = 0; c < col_len.size(); ++c) {
    if (c != dom) other += col_len[c];
  }
  if (other > 0.25 * col_len[dom]) return false;
  for (size_t c = 0; c < filled.size(); ++c) {
    if (c != dom && filled[c] >= 3) return false;
  }
  return true;
}

}  // namespace orvanta::pagemind
