#include "tables/row_numbers.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "orvanta/layout/text.hpp"
#include "tables/cell_reread.hpp"

namespace orvanta::pagemind {

namespace {

// A run is this many numbers that count up row by row at least, two under
// a head of numbers ("№").
constexpr int MIN_RUN = 3;
constexpr int MIN_RUN_UNDER_HEAD = 2;
// A row number has at most this many digits.
constexpr size_t MAX_DIGITS = 3;
// A misread number is at most this many characters (blanks aside).
constexpr size_t MAX_MISREAD_CHARS = 2;

// The whole number a cell reads, or -1.
int whole_number(const std::string& text) {
  const std::string t = text::strip(text);
  if (t.empty() || t.size() > MAX_DIGITS) return -1;
  for (char c : t)
    if (c < '0' || c > '9') return -1;
  return std::stoi(t);
}

// A reading with no digit, of one or two marks or letters: a digit read as
// a letter or a speck. The head's "№" is no number, nor a dash, the "none"
// of a cell.
bool misread_number(const std::string& text) {
  size_t n = 0;
  for (char32_t c : text::to_u32(text)) {
    if (text::is_space(c)) continue;
    if (text::is_digit(c) || c == U'\u2116' || c == U'-' || c == U'\u2013' || c == U'\u2014') return false;
    ++n;
  }
  return n > 0 && n <= MAX_MISREAD_CHARS;
}

// A row of column numbers counts this many of its columns at least.
constexpr int MIN_RUN_ACROSS = 4;
// A column number has at most this many digits.
constexpr size_t MAX_COLUMN_DIGITS = 2;

// A head over numbers: "№", "№ п/п", "No", or a "№" misread as a letter
// like its "N" and a speck or letter for its "o" ("М Q", "Ne", "Nº").
bool numbers_head(const std::string& text) {
  const std::string t = text::strip(text);
  if (t.find("\u2116") != std::string::npos || t == "No" || t == "N") return true;
  const std::u32string u = text::to_u32(t);
  return !u.empty() && std::u32string_view(U"NМMНИ").find(u.front()) != std::u32string_view::npos &&
         misread_number(t);
}

// A column's number read with a mark beside it, as a rule or a speck reads:
// "5)", "2 .", "|4". Its digits may well be its number; the count tells.
bool marked_count(const std::string& text) {
  size_t digits = 0, marks = 0;
  for (char32_t c : text::to_u32(text)) {
    if (text::is_space(c)) continue;
    if (text::is_digit(c)) ++digits;
    else if (std::u32string_view(U".,:;)(|[]'`").find(c) != std::u32string_view::npos) ++marks;
    else return false;
  }
  return digits >= 1 && digits <= MAX_COLUMN_DIGITS && marks >= 1 && marks <= MAX_MISREAD_CHARS;
}

}  // namespace

void _number_rows(GridCells& cells, const GridEdges& grid, const cv::Mat& ink_mask, double char_h, int dpi,
                  const cv::Mat& page) {
  const int nrow = std::min(static_cast<int>(cells.size()), static_cast<int>(grid.row_edges.size()) - 1);
  const int ncol = static_cast<int>(grid.col_edges.size()) - 1;
  if (ink_mask.empty() || ncol < 1) return;
  for (int c = 0; c < ncol && nrow >= MIN_RUN; ++c) {
    // The offset most numbers of the column keep to their rows.
    std::map<int, std::vector<int>> by_offset;
    for (int r = 0; r < nrow; ++r) {
      if (c >= static_cast<int>(cells[static_cast<size_t>(r)].size())) continue;
      const int v = whole_number(cells[static_cast<size_t>(r)][static_cast<size_t>(c)].text);
      if (v >= 0) by_offset[v - r].push_back(r);
    }
    const std::vector<int>* run = nullptr;
    int offset = 0;
    for (const auto& [k, rows] : by_offset)
      if (!run || rows.size() > run->size()) run = &rows, offset = k;
    // Rows are numbered from one: the run starts there or a row after.
    if (!run || run->front() + offset > 2) continue;
    bool headed = false;
    for (int r = 0; r < run->front(); ++r)
      headed = headed || (c < static_cast<int>(cells[static_cast<size_t>(r)].size()) &&
                          numbers_head(cells[static_cast<size_t>(r)][static_cast<size_t>(c)].text));
    if (static_cast<int>(run->size()) < (headed ? MIN_RUN_UNDER_HEAD : MIN_RUN)) continue;
    const int first = std::max(0, run->front() - 1), last = std::min(nrow - 1, run->back() + 1);
    for (int r = first; r <= last; ++r) {
      if (r + offset < 1 || c >= static_cast<int>(cells[static_cast<size_t>(r)].size())) continue;
      GridCell& cell = cells[static_cast<size_t>(r)][static_cast<size_t>(c)];
      const std::string t = text::strip(cell.text);
      const bool fill = t.empty() ? _glyph_ink_in(ink_mask, _cell_inside(grid, r, c, ink_mask.size(), dpi), char_h) &&
                                        _cell_is_ruled(ink_mask, grid, r, c, page)
                                  : misread_number(t);
      if (fill) cell = {std::to_string(r + offset), 1.0, cell.item_rows};
    }
  }
  // A row that numbers the columns, as invoices print one under their head:
  // it holds nothing but its count, so a cell of it that breaks the count
  // is misread, whatever it reads ("9" for "3", "4" or "т" for "1").
  for (int r = 0; r < nrow; ++r) {
    std::vector<GridCell>& row = cells[static_cast<size_t>(r)];
    const int n = std::min(ncol, static_cast<int>(row.size()));
    std::map<int, std::vector<int>> by_offset;
    bool counts_only = true;
    for (int c = 0; c < n && counts_only; ++c) {
      const std::string t = text::strip(row[static_cast<size_t>(c)].text);
      const int v = t.size() <= MAX_COLUMN_DIGITS ? whole_number(t) : -1;
      if (v >= 0) by_offset[v - c].push_back(c);
      else counts_only = t.empty() || misread_number(t) || marked_count(t);
    }
    if (!counts_only) continue;
    const std::vector<int>* run = nullptr;
    int offset = 0;
    for (const auto& [k, cols] : by_offset)
      if (!run || cols.size() > run->size()) run = &cols, offset = k;
    if (!run || static_cast<int>(run->size()) < MIN_RUN_ACROSS || run->front() + offset > 2) continue;
    const int first = std::max(0, run->front() - 1), last = std::min(n - 1, run->back() + 1);
    for (int c = first; c <= last; ++c) {
      if (c + offset < 1 || std::find(run->begin(), run->end(), c) != run->end()) continue;
      GridCell& cell = row[static_cast<size_t>(c)];
      const bool fill = !text::strip(cell.text).empty() ||
                        (_glyph_ink_in(ink_mask, _cell_inside(grid, r, c, ink_mask.size(), dpi), char_h) &&
                         _cell_is_ruled(ink_mask, grid, r, c, page));
      if (fill) cell = {std::to_string(c + offset), 1.0, cell.item_rows};
    }
  }
}

}  // namespace orvanta::pagemind
