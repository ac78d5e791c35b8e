#include "textlayer/gutter.hpp"

#include <algorithm>
#include <limits>
#include <map>

#include "lines/line_min_gap.hpp"

namespace orvanta::pagemind {

std::vector<WordRow> _text_words_by_line(docbase::Page& page) {
  std::vector<PageWord> words;
  try {
    words = page.get_words();
  } catch (...) {
    return {};
  }
  std::vector<int> order;             // line numbers in order of first occurrence
  std::map<int, std::vector<PageWord>> groups;
  for (const auto& w : words) {
    auto [it, fresh] = groups.try_emplace(w.line);
    if (fresh) order.push_back(w.line);
    it->second.push_back(w);
  }
  std::vector<WordRow> rows;
  for (int line : order) {
    auto& g = groups[line];
    std::stable_sort(g.begin(), g.end(), [](const PageWord& a, const PageWord& b) { return a.x0 < b.x0; });
    WordRow row;
    row.y0 = std::numeric_limits<double>::infinity();
    row.y1 = -std::numeric_limits<double>::infinity();
    for (const auto& w : g) {
      row.y0 = std::min(row.y0, w.y0);
      row.y1 = std::max(row.y1, w.y1);
      row.words.push_back({w.x0, w.x1, w.text});
    }
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const WordRow& a, const WordRow& b) { return a.y0 < b.y0; });
  return rows;
}

std::optional<std::pair<std::vector<RowWord>, std::vector<RowWord>>> _split_at_gutter(
    const std::vector<RowWord>& ws, double g, double min_gap) {
  std::vector<RowWord> left, right;
  for (const auto& w : ws) {
    if (w.x0 < g && g < w.x1) return std::nullopt;
    if (w.x1 <= g) left.push_back(w);
    else if (w.x0 >= g) right.push_back(w);
  }
  if (left.empty() || right.empty()) return std::nullopt;
  double max_left = -std::numeric_limits<double>::infinity();
  double min_right = std::numeric_limits<double>::infinity();
  for (const auto& w : left) max_left = std::max(max_left, w.x1);
  for (const auto& w : right) min_right = std::min(min_right, w.x0);
  if (min_right - max_left < min_gap) return std::nullopt;
  return std::make_pair(std::move(left), std::move(right));
}

std::optional<double> _detect_text_gutter(const std::vector<WordRow>& line_words, double page_width) {
  const int n = static_cast<int>(line_words.size());
  if (n <= 5) return std::nullopt;
  const long lo = static_cast<long>(0.28 * page_width);
  const long hi = static_cast<long>(0.72 * page_width);
  auto score = [&](double gx) {
    int s = 0;
    for (const auto& row : line_words)
      if (_split_at_gutter(row.words, gx, _line_min_gap(row.y1 - row.y0))) ++s;
    return s;
  };
  std::optional<long> best;
  int best_score = 0;
  for (long g = lo; g < std::max(hi, lo + 1); g += 3) {
    const int s = score(static_cast<double>(g));
    if (s > best_score) best_score = s, best = g;
  }
  if (!best) return std::nullopt;
  if (best_score < std::max(3, n / 10)) return std::nullopt;
  return static_cast<double>(*best);
}

}  // namespace orvanta::pagemind
