/*
 * Places recognised words or lines into the cells of a table grid and joins the items of each cell
 * into one text. fill_grid_cells picks a row and column by an item's centre, brings the words of
 * one text line into one row, and only then collects texts, scores and heights. kept_rows turns
 * those cells into rows of strings with a map back to the grid rows, and the fill functions after
 * it chain the two. Adding typed blanks and joining rows through sloping lines change the items or
 * the grid themselves, so they take effect only when run before the fill.
 */
#include "tables/table_fill.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "lines/stats.hpp"
#include "ocrclean/ocrclean.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

// Items keep the order of the words. Empty texts are carried over too; fill_grid_cells skips them.
std::vector<FillItem> fill_items(const std::vector<TessWord>& words) {
  std::vector<FillItem> out;
  for (const auto& w : words) {
    out.push_back({{double(w.box[0]), double(w.box[1]), double(w.box[2]), double(w.box[3])}, w.text, w.score});
  }
  return out;
}

std::vector<FillItem> fill_items(const std::vector<TextLine>& lines) {
  std::vector<FillItem> out;
  for (const auto& l : lines) {
    out.push_back({{double(l.box[0]), double(l.box[1]), double(l.box[2]), double(l.box[3])}, l.text, l.score});
  }
  return out;
}

std::vector<FillItem> _with_typed_blanks(std::vector<FillItem> items, const std::vector<std::array<int, 3>>& strokes,
                                         double char_h, const BoxI& box) {
  // Items from this index on are blanks added below. The inner loop stops here, so it looks only
  // at what was read.
  const size_t read = items.size();
  for (const auto& s : strokes) {
    const auto& [y, x0, x1] = s;
    const int mid = (x0 + x1) / 2;
    if (mid < box[0] || mid > box[2] || y < box[1] || y > box[3]) continue;
    // What is read on the blank (its entry) is written beside the run.
    std::vector<std::pair<double, double>> inked;
    for (size_t i = 0; i < read; ++i) {
      const auto& b = items[i].box;
      // A run already read as underscores is the blank itself, not an entry written on it, so it
      // takes no room from the stroke.
      if (detail::only_underscores(items[i].text)) continue;
      if (auto span = detail::on_stroke(b[0], b[1], b[2], b[3], s, char_h)) inked.push_back(*span);
    }
    const int n = detail::blank_underscores(s, char_h, std::move(inked), 60);
    // The box stands on the stroke, so its centre falls where small letters would: with y 500 and
    // char_h 12 it spans 488 to 500, centre 494. The score of 1 cannot lower the least score of a
    // cell.
    items.push_back({BoxF{double(x0), y - char_h, double(x1), double(y)}, std::string(static_cast<size_t>(n), '_'), 1.0});
  }
  return items;
}

// Expects ascending edges. The bands are half open, so a value on an inner edge goes to the later
// band: with edges 0, 10, 20 the value 10 gives 1, while 20 gives -1.
int _band(const std::vector<int>& edges, double v) {
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    if (edges[i] <= v && v < edges[i + 1]) return static_cast<int>(i);
  }
  return -1;
}

std::string _join_reading_order(std::vector<CellItem> items, double tol) {
  std::stable_sort(items.begin(), items.end(),
                   [](const CellItem& a, const CellItem& b) { return a.cy < b.cy; });
  std::vector<std::vector<CellItem>> rows;
  for (auto& it : items) {
    // Compared with the last item added, not the first of the row, so a sloping line can drift
    // further than tol in total: with tol 6, centres 100, 105 and 110 make one row. This relies on
    // the sort by centre above.
    if (!rows.empty() && it.cy - rows.back().back().cy <= tol) {
      rows.back().push_back(std::move(it));
    } else {
      rows.push_back({std::move(it)});
    }
  }
  std::vector<std::string> row_texts;
  for (auto& row : rows) {
    // Left to right within the row; the sort is stable, so items with the same left edge stay
    // ordered by height on the page.
    std::stable_sort(row.begin(), row.end(),
                     [](const CellItem& a, const CellItem& b) { return a.x1 < b.x1; });
    std::vector<std::string> texts;
    for (const auto& it : row) texts.push_back(it.text);
    row_texts.push_back(text::join(texts, " "));
  }
  return text::strip(text::join(row_texts, " "));
}

void _join_rows_through_lines(GridEdges& grid, const std::vector<FillItem>& items) {
  std::vector<int>& re = grid.row_edges;
  const std::vector<int>& ce = grid.col_edges;
  // With fewer than three row edges there is no inner edge to drop.
  if (re.size() < 3 || ce.size() < 2) return;
  auto mid = [](const BoxF& b) { return (b[1] + b[3]) / 2.0; };
  std::vector<BoxF> inside;
  for (const auto& it : items) {
    const double cx = (it.box[0] + it.box[2]) / 2.0, cy = mid(it.box);
    if (!it.text.empty() && ce.front() <= cx && cx <= ce.back() && re.front() <= cy && cy <= re.back())
      inside.push_back(it.box);
  }
  // Each middle must lie within the other box, which is stricter than mere overlap. Boxes at 100
  // to 120 and 108 to 128 have middles 110 and 118 and pass, so an edge at 114 between them goes.
  auto one_line = [&](const BoxF& a, const BoxF& b) {
    return b[1] <= mid(a) && mid(a) <= b[3] && a[1] <= mid(b) && mid(b) <= a[3];
  };
  // The first and last edges are kept whatever the text does, so the grid's outer extent stays the
  // same.
  std::vector<int> kept{re.front()};
  for (size_t e = 1; e + 1 < re.size(); ++e) {
    const bool through = std::any_of(inside.begin(), inside.end(), [&](const BoxF& above) {
      return mid(above) < re[e] && std::any_of(inside.begin(), inside.end(), [&](const BoxF& below) {
               return mid(below) >= re[e] && one_line(above, below);
             });
    });
    if (!through) kept.push_back(re[e]);
  }
  kept.push_back(re.back());
  re = std::move(kept);
}

namespace {

// The words of one line of text in one column of a grid go to one row: the
// row that holds the middle of the line. A grid line that runs through a
// line of text is no rule across that column (a cell merged over two rows
// sets its text half way down, on the line between them), and the words of
// such a line, their middles a little above or below it, would fall apart
// otherwise. Two items stand on one line where each overlaps the other by
// over half the lower one's height, and neither is twice the other's height.
template <class Placed>
void keep_lines_in_one_row(std::vector<Placed>& placed, const std::vector<int>& re) {
  const size_t n = placed.size();
  // Each item starts as its own group, and pairs on one line are merged with union-find. Grouping
  // is therefore transitive: two words that do not overlap enough themselves still join through a
  // third between them.
  std::vector<size_t> parent(n);
  for (size_t i = 0; i < n; ++i) parent[i] = i;
  auto root = [&](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  auto one_line = [](const BoxF& a, const BoxF& b) {
    const double ha = a[3] - a[1], hb = b[3] - b[1];
    // Boxes without height are refused, and so is a tall box beside a small one, which would
    // otherwise tie together lines that merely stand next to it.
    if (ha <= 0 || hb <= 0 || std::max(ha, hb) > 2 * std::min(ha, hb)) return false;
    return std::min(a[3], b[3]) - std::max(a[1], b[1]) > 0.5 * std::min(ha, hb);
  };
  bool split = false;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (placed[i].c == placed[j].c && one_line(placed[i].item->box, placed[j].item->box)) {
        parent[root(i)] = root(j);
        // Compares the rows first given by the centres; no row is changed until all pairs have
        // been seen.
        split = split || placed[i].r != placed[j].r;
      }
  // When no line is torn between rows, the placement by centres stands as it is.
  if (!split) return;
  std::map<size_t, std::array<double, 2>> extent;  // line -> top, bottom
  for (size_t i = 0; i < n; ++i) {
    const BoxF& b = placed[i].item->box;
    auto [at, fresh] = extent.emplace(root(i), std::array<double, 2>{b[1], b[3]});
    if (!fresh) at->second = {std::min(at->second[0], b[1]), std::max(at->second[1], b[3])};
  }
  for (size_t i = 0; i < n; ++i) {
    const auto& [t, b] = extent[root(i)];
    // With row edges 100, 130, 160, words at 118 to 138 and 122 to 142 start in rows 0 and 1.
    // Their line spans 118 to 142, its middle is 130, and both go to row 1.
    const int r = _band(re, (t + b) / 2.0);
    // Clamped items keep their original boxes, so the middle of their line can lie outside the
    // grid. They then stay in the row they had.
    if (r >= 0) placed[i].r = r;
  }
}

}  // namespace

std::optional<GridCells> fill_grid_cells(const GridEdges& grid, const std::vector<FillItem>& all_lines,
                                         bool clamp) {
  const auto& re = grid.row_edges;
  const auto& ce = grid.col_edges;
  const int nrow = static_cast<int>(re.size()) - 1, ncol = static_cast<int>(ce.size()) - 1;
  if (nrow < 1 || ncol < 1) return std::nullopt;
  const double left = ce.front(), right = ce.back(), top = re.front(), bottom = re.back();
  std::map<std::pair<int, int>, std::vector<CellItem>> cells;
  std::map<std::pair<int, int>, double> scores;
  std::map<std::pair<int, int>, std::vector<std::array<double, 2>>> item_rows;
  std::vector<double> heights;
  struct Placed {
    // Points into all_lines, which outlives the placed list.
    const FillItem* item;
    double cy;
    int r, c;
  };
  std::vector<Placed> placed;
  for (const auto& item : all_lines) {
    if (item.text.empty()) continue;
    const auto& b = item.box;
    double cx = (b[0] + b[2]) / 2.0, cy = (b[1] + b[3]) / 2.0;
    if (!(left <= cx && cx <= right && top <= cy && cy <= bottom)) {
      if (!clamp) continue;
      // Moves the centre one pixel inside the nearest edge, so text just outside still lands in a
      // border cell: with left 50, a centre at 42 becomes 51. Only the centre moves, not the box.
      cx = std::min(std::max(cx, left + 1), right - 1);
      cy = std::min(std::max(cy, top + 1), bottom - 1);
    }
    const int r = _band(re, cy), c = _band(ce, cx);
    if (r < 0 || c < 0) continue;
    placed.push_back({&item, cy, r, c});
  }
  // Must come before the cells are collected, since it may change the row of an item. Columns and
  // centres stay as they are.
  keep_lines_in_one_row(placed, re);
  for (const Placed& p : placed) {
    const FillItem& item = *p.item;
    const auto& b = item.box;
    const int r = p.r, c = p.c;
    const double cy = p.cy;
    // At least 1, so that boxes without height cannot bring the joining tolerance down to zero.
    heights.push_back(std::max(1.0, b[3] - b[1]));
    cells[{r, c}].push_back({cy, b[0], item.text});
    item_rows[{r, c}].push_back({b[1], b[3]});
    auto [at, fresh] = scores.emplace(std::pair{r, c}, item.score);
    if (!fresh) at->second = std::min(at->second, item.score);
  }
  if (cells.empty()) return std::nullopt;
  // One tolerance for the whole table, taken from the items of all cells: a median height of 20
  // gives 12. The median keeps a few very tall items from merging separate lines.
  const double tol = 0.6 * detail::median(heights);
  // Every cell exists from the start, so cells that received nothing stay empty with score 1 and
  // each row has ncol cells.
  GridCells out(static_cast<size_t>(nrow), std::vector<GridCell>(static_cast<size_t>(ncol)));
  for (auto& [rc, items] : cells) {
    GridCell& cell = out[static_cast<size_t>(rc.first)][static_cast<size_t>(rc.second)];
    cell.text = _join_reading_order(std::move(items), tol);
    cell.score = scores[rc];
    cell.item_rows = std::move(item_rows[rc]);
  }
  return out;
}

std::optional<GridFill> kept_rows(const GridCells& cells, bool keep_empty_rows) {
  GridFill out;
  for (size_t r = 0; r < cells.size(); ++r) {
    const auto& row = cells[r];
    // A cell holding only blanks counts as empty.
    const bool has_text = std::any_of(row.begin(), row.end(),
                                      [](const GridCell& c) { return !text::strip(c.text).empty(); });
    if (!keep_empty_rows && !has_text) continue;
    std::vector<std::string> texts;
    texts.reserve(row.size());
    for (const auto& c : row) texts.push_back(c.text);
    out.rows.push_back(std::move(texts));
    // With grid row 1 of three dropped, the map reads 0, 2.
    out.row_map.push_back(static_cast<int>(r));
  }
  if (out.rows.empty()) return std::nullopt;
  return out;
}

std::optional<GridFill> fill_table_mapped(const GridEdges& grid, const std::vector<FillItem>& all_lines,
                                          bool keep_empty_rows, bool clamp) {
  const auto cells = fill_grid_cells(grid, all_lines, clamp);
  // A fill that placed nothing ends here, so keep_empty_rows cannot turn it into a table of blank
  // rows.
  if (!cells) return std::nullopt;
  return kept_rows(*cells, keep_empty_rows);
}

std::optional<TableRows> _fill_table_from_lines(const GridEdges& grid,
                                                const std::vector<FillItem>& all_lines,
                                                bool keep_empty_rows, bool clamp) {
  auto f = fill_table_mapped(grid, all_lines, keep_empty_rows, clamp);
  if (!f) return std::nullopt;
  return std::move(f->rows);
}

}  // namespace orvanta::pagemind
