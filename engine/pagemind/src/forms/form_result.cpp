/*
 * Turns filed background lines into cells, judges the complete cell list and trims its rows to the
 * band. Cells made here have no borders and take their font from their first line. The refusal
 * test first weighs how the lines are spread over the cells, then how the characters are spread
 * over wide and narrow ones. Re-basing changes the cells in place and returns the matching row
 * edges, so the two must be used together.
 */
#include "forms/form_result.hpp"

#include <algorithm>
#include <map>

#include "forms/cell_rows.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

std::vector<FormCell> _background_row_cells(const BackgroundRows& rows) {
  std::vector<FormCell> out;
  for (const auto& [row, entries] : rows.rows) {
    std::vector<const BackgroundEntry*> sorted;
    for (const auto& e : entries) sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(), [](const BackgroundEntry* a, const BackgroundEntry* b) {
      if (a->c0 != b->c0) return a->c0 < b->c0;
      return a->c1 < b->c1;
    });
    struct Group {
      int c0, c1;
      std::vector<const BackgroundEntry*> entries;
      std::vector<FormLine> lines;
    };
    std::vector<Group> groups;
    for (const BackgroundEntry* e : sorted) {
      // The pieces are sorted by first column, so comparing with the last group is enough. Columns
      // 0-3 and 3-5 share column 3 and become one group 0-5; a piece 4-6 after 0-3 starts a new
      // one.
      if (!groups.empty() && e->c0 <= groups.back().c1) {
        groups.back().c1 = std::max(groups.back().c1, e->c1);
        groups.back().entries.push_back(e);
      } else {
        groups.push_back({e->c0, e->c1, {e}, {}});
      }
    }
    for (auto& g : groups) {
      // A background row can be several text lines high (the space between
      // two tables of a framed sheet); its lines keep their reading order,
      // top to bottom and left to right, rather than the order of their
      // columns, which would put a heading after the line below it.
      std::vector<TextRecord> boxes;
      // Each box stands at the same index as its entry, which lets the pointer difference below
      // lead back from a grouped record to its line. Pointers are taken only once boxes is full,
      // since growth would move its elements. The spans stay empty because row grouping reads
      // positions only.
      for (const BackgroundEntry* e : g.entries) boxes.push_back({e->top, e->left, e->right, e->bottom, {}});
      std::vector<const TextRecord*> in;
      for (const auto& b : boxes) in.push_back(&b);
      for (const auto& visual_row : _group_cell_rows(in))
        for (const TextRecord* r : visual_row) g.lines.push_back(g.entries[size_t(r - boxes.data())]->line);
      FormCell c;
      c.r0 = c.r1 = row;
      c.c0 = g.c0;
      c.c1 = g.c1;
      std::vector<std::string> texts;
      for (const auto& l : g.lines) texts.push_back(l.text);
      c.text = text::join(texts, "\n");
      c.font_pt = g.lines.front().font_pt;
      c.bold = g.lines.front().bold;
      c.italic = g.lines.front().italic;
      c.font_name = g.lines.front().font_name;
      c.align = "left";
      c.lines = std::move(g.lines);
      c.top = c.right = c.bottom = c.left = false;
      out.push_back(std::move(c));
    }
  }
  return out;
}

bool _form_refused(const std::vector<FormCell>& cells, int ncols) {
  size_t total = 0, most = 0, multi = 0;
  for (const auto& c : cells) {
    const size_t n = c.lines.size();
    total += n;
    most = std::max(most, n);
    if (n >= 2) ++multi;
  }
  // The overfull cell counts in multi itself, so at most one other cell may have two lines or
  // more. A cell with 12 of 18 lines is refused, as 0.6 of 18 is 10.8.
  if (most >= 10 && multi <= 2 && double(most) >= 0.6 * double(total)) return true;
  if (most >= 40 && double(most) >= 0.5 * double(total)) return true;

  size_t filled = 0, total_chars = 0, wide_prose = 0, prose_chars = 0, data_cells = 0;
  std::map<int, int> starts;  // first row of a filled cell -> how many start there
  for (const auto& c : cells) {
    const std::string t = text::strip(c.text);
    if (t.empty()) continue;
    ++filled;
    const size_t chars = text::length(t);
    const int span = c.c1 - c.c0 + 1;
    total_chars += chars;
    if (double(span) >= 0.6 * ncols && chars >= 60 && text::split_ws(t).size() >= 8) {
      ++wide_prose;
      prose_chars += chars;
    }
    if (double(span) < 0.4 * ncols && chars < 40) ++data_cells;
    ++starts[c.r0];
  }
  // A form without any text is not refused as prose, and the shares below need filled cells to
  // mean anything.
  if (ncols < 1 || filled == 0) return false;
  size_t data_rows = 0;
  for (const auto& [row, n] : starts)
    if (n >= 3) ++data_rows;
  const size_t occupied = starts.size();
  // With filled cells starting in 10 rows, 7 rows that start three or more make the grid regular;
  // 5 do not.
  const bool regular =
      occupied >= 4 && data_rows >= 4 && double(data_rows) >= detail::PROSE_DATA_ROW_FRAC * double(occupied);
  return !regular && wide_prose >= 1 && double(prose_chars) >= 0.3 * double(total_chars) &&
         double(data_cells) < 0.3 * double(filled);
}

std::vector<double> _rebase_rows(std::vector<FormCell>& cells, const std::vector<double>& ys,
                                 const std::optional<RowBand>& band) {
  if (!band || cells.empty()) return ys;
  int first = cells.front().r0, last = cells.front().r1;
  for (const auto& c : cells) {
    first = std::min(first, c.r0);
    last = std::max(last, c.r1);
  }
  for (auto& c : cells) {
    c.r0 -= first;
    c.r1 -= first;
  }
  // There is one more edge than rows and the end of the range is exclusive, hence the 2: rows 5 to
  // 9 keep the edges 5 to 10.
  return std::vector<double>(ys.begin() + first, ys.begin() + last + 2);
}

}  // namespace orvanta::pagemind
