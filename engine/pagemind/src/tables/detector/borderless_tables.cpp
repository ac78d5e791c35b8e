// Borderless tables: text lines whose words fall into two or more groups
// separated by wide white gaps, several such lines in a row, and the gaps
// lining up into white gutters that run down the whole block.
#include <algorithm>
#include <cmath>

#include "lines/stats.hpp"
#include "tables/detector/table_detector.hpp"

namespace orvanta::pagemind::tabdet {

namespace {

struct TextRow {
  std::vector<PageWordBox> words;  // left to right
  int top = 0, bottom = 0;
  int segments = 0;                // word groups split by wide gaps
};

double cy(const PageWordBox& w) { return (w.box[1] + w.box[3]) / 2.0; }

std::vector<TextRow> text_rows(std::vector<PageWordBox> all, double h_med, double gap) {
  // Marks far lower than the text (dots, commas, dashes) would start rows of
  // their own; the structure is read from the words alone.
  std::vector<PageWordBox> words;
  for (auto& w : all) {
    if (w.box[3] - w.box[1] >= 0.4 * h_med) words.push_back(std::move(w));
  }
  std::stable_sort(words.begin(), words.end(),
                   [](const PageWordBox& a, const PageWordBox& b) { return cy(a) < cy(b); });
  std::vector<TextRow> rows;
  double row_cy = 0;
  for (auto& w : words) {
    if (rows.empty() || cy(w) - row_cy > 0.5 * h_med) {
      rows.emplace_back();
      row_cy = cy(w);
    }
    rows.back().words.push_back(std::move(w));
  }
  for (auto& r : rows) {
    std::stable_sort(r.words.begin(), r.words.end(),
                     [](const PageWordBox& a, const PageWordBox& b) { return a.box[0] < b.box[0]; });
    r.top = r.words.front().box[1], r.bottom = r.words.front().box[3];
    int right = r.words.front().box[2];
    r.segments = 1;
    for (const auto& w : r.words) {
      r.top = std::min(r.top, w.box[1]), r.bottom = std::max(r.bottom, w.box[3]);
      if (w.box[0] - right > gap) ++r.segments;
      right = std::max(right, w.box[2]);
    }
  }
  return rows;
}

// White gutters (x intervals no word of the rows touches, at least `gap`
// wide) between the rows' leftmost and rightmost ink.
std::vector<std::pair<int, int>> gutters(const std::vector<TextRow>& rows, size_t from, size_t to,
                                         double gap) {
  std::vector<std::pair<int, int>> spans;
  for (size_t i = from; i < to; ++i) {
    for (const auto& w : rows[i].words) spans.emplace_back(w.box[0], w.box[2]);
  }
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<int, int>> out;
  int right = spans.front().second;
  for (const auto& s : spans) {
    if (s.first - right > gap) out.emplace_back(right, s.first);
    right = std::max(right, s.second);
  }
  return out;
}

// Whether a word of the row runs across the middle of a gutter, where the
// column boundary will be (a seed of few rows gives wide gutters; a longer
// text in a column may reach into one without crossing it).
bool crosses(const TextRow& row, const std::vector<std::pair<int, int>>& gs) {
  for (const auto& w : row.words) {
    for (const auto& g : gs) {
      const int mid = (g.first + g.second) / 2;
      if (w.box[0] < mid && w.box[2] > mid) return true;
    }
  }
  return false;
}

std::optional<DetTable> make_table(const std::vector<TextRow>& rows, size_t from, size_t to,
                                   double gap, double h_med, const DetectorSettings& settings) {
  if (to - from < 3) return std::nullopt;
  const auto gs = gutters(rows, from, to, gap);
  if (gs.empty()) return std::nullopt;
  const int ncol = static_cast<int>(gs.size()) + 1, nrow = static_cast<int>(to - from);
  // Cells filled, and words per filled cell: columns of running prose (a
  // two-column page) are not a table.
  int filled = 0;
  std::vector<double> words_per_cell;
  for (size_t i = from; i < to; ++i) {
    std::vector<int> per_col(static_cast<size_t>(ncol), 0);
    for (const auto& w : rows[i].words) {
      int c = 0;
      while (c < ncol - 1 && w.box[0] >= gs[static_cast<size_t>(c)].second) ++c;
      ++per_col[static_cast<size_t>(c)];
    }
    for (int n : per_col) {
      if (n > 0) ++filled, words_per_cell.push_back(n);
    }
  }
  const int confidence = static_cast<int>(std::lround(100.0 * filled / (nrow * ncol)));
  if (confidence < settings.min_confidence || detail::median(words_per_cell) > 5) return std::nullopt;

  DetTable t;
  t.confidence = confidence;
  const int pad = std::max(2, static_cast<int>(0.2 * h_med));
  int left = rows[from].words.front().box[0], right = 0;
  for (size_t i = from; i < to; ++i) {
    for (const auto& w : rows[i].words) left = std::min(left, w.box[0]), right = std::max(right, w.box[2]);
  }
  t.xs.push_back(std::max(0, left - pad));
  for (const auto& g : gs) t.xs.push_back((g.first + g.second) / 2);
  t.xs.push_back(right + pad);
  t.ys.push_back(std::max(0, rows[from].top - pad));
  for (size_t i = from + 1; i < to; ++i) t.ys.push_back((rows[i - 1].bottom + rows[i].top) / 2);
  t.ys.push_back(rows[to - 1].bottom + pad);
  for (int r = 0; r < nrow; ++r) {
    std::vector<DetCell> cells;
    for (int c = 0; c < ncol; ++c) {
      cells.push_back({{double(t.xs[c]), double(t.ys[r]), double(t.xs[c + 1]), double(t.ys[r + 1])},
                       r, c, r, c});
    }
    t.rows.push_back(std::move(cells));
  }
  t.box = {double(t.xs.front()), double(t.ys.front()), double(t.xs.back()), double(t.ys.back())};
  return t;
}

}  // namespace

std::vector<DetTable> find_borderless_tables(const std::vector<PageWordBox>& words,
                                             const DetectorSettings& settings) {
  if (words.size() < 6) return {};
  std::vector<double> hs;
  for (const auto& w : words) hs.push_back(w.box[3] - w.box[1]);
  const double h_med = std::max(1.0, detail::median(hs));
  const double gap = std::max(1.2 * h_med, 20.0);  // wider than any word space
  const auto rows = text_rows(words, h_med, gap);
  const double row_gap = 2.5 * h_med;
  auto near = [&](size_t a, size_t b) { return rows[b].top - rows[a].bottom <= row_gap; };

  std::vector<DetTable> out;
  size_t i = 0;
  while (i < rows.size()) {
    if (rows[i].segments < 2) {
      ++i;
      continue;
    }
    // A run of split lines seeds the table ...
    size_t j = i + 1;
    while (j < rows.size() && rows[j].segments >= 2 && near(j - 1, j)) ++j;
    size_t from = i, to = j;
    if (to - from >= 2) {
      // ... which takes in neighbouring lines that keep clear of its gutters
      // (rows with empty cells).
      // Only at the seed's own row pitch, so a caption set apart above the
      // table or a note below it stays outside.
      const auto gs = gutters(rows, from, to, gap);
      std::vector<double> pitches;
      for (size_t k = from + 1; k < to; ++k) pitches.push_back(rows[k].top - rows[k - 1].top);
      const double pitch = detail::median(pitches);
      auto in_step = [&](size_t a, size_t b) {
        return near(a, b) && rows[b].top - rows[a].top <= 1.3 * pitch;
      };
      if (!gs.empty()) {
        while (from > 0 && in_step(from - 1, from) && !crosses(rows[from - 1], gs)) --from;
        while (to < rows.size() && in_step(to - 1, to) && !crosses(rows[to], gs)) ++to;
      }
      if (auto t = make_table(rows, from, to, gap, h_med, settings)) {
        out.push_back(std::move(*t));
        i = to;
        continue;
      }
    }
    i = j;
  }
  return out;
}

}  // namespace orvanta::pagemind::tabdet
