// Content-driven column widths: each column at least as wide as its longest
// word (a number with its digit groups) at the body size, the rest shared by the scan's column edges or by the
// amount of text in each column.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "docx/blocks.hpp"
#include "metrics/text_metrics.hpp"
#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

// The cell text with every line feed turned into a space.
std::u32string cell_text(const Table& el, int r, int c) {
  const auto& row = el.rows[r];
  if (c >= static_cast<int>(row.size())) return {};
  std::u32string t = text::to_u32(row[c]);
  std::replace(t.begin(), t.end(), U'\n', U' ');
  return t;
}

bool all_digits(std::u32string_view w) {
  return !w.empty() && std::all_of(w.begin(), w.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
}

// A number's first digit group: one to three digits, a sign before them.
bool opens_digit_groups(std::u32string_view w) {
  if (!w.empty() && (w.front() == U'-' || w.front() == U'\u2212')) w.remove_prefix(1);
  return w.size() <= 3 && all_digits(w);
}

// A further group: three digits, the last of them with its decimals.
bool further_digit_group(std::u32string_view w, bool& last) {
  const size_t mark = w.find_first_of(U",.");
  last = mark != std::u32string_view::npos;
  return w.size() >= 3 && all_digits(w.substr(0, 3)) && (w.size() == 3 || (mark == 3 && all_digits(w.substr(4))));
}

// The cell's words, a number set with blanks between its digit groups
// ("12 499,00", "1 634 317,25") taken as one: a column that fits only its
// groups breaks the number over two lines, where it reads as two numbers.
std::vector<std::u32string> cell_words(const std::u32string& t) {
  std::vector<std::u32string> words;
  size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && detail::is_text_space(t[i])) ++i;
    size_t j = i;
    while (j < t.size() && !detail::is_text_space(t[j])) ++j;
    if (j > i) words.push_back(t.substr(i, j - i));
    i = j;
  }
  std::vector<std::u32string> out;
  for (size_t k = 0; k < words.size(); ++k) {
    std::u32string w = words[k];
    bool last = false;
    if (opens_digit_groups(w))
      while (!last && k + 1 < words.size() && further_digit_group(words[k + 1], last)) w += U' ' + words[++k];
    out.push_back(std::move(w));
  }
  return out;
}

std::optional<double> measure_in(const std::u32string& t, double body_pt) {
  // Measured at body_pt pixels, the width is in points. The face is loaded
  // at whole pixels, so a size between them (9.5 pt) would be measured a
  // pixel small and the word set at its real size would not fit the column
  // made for it: it is measured at the whole size and grown, as the
  // unhinted advances grow with the size.
  const double whole = body_pt >= 1.0 ? std::floor(body_pt) : body_pt;
  const auto w = _measure_text_px(text::to_utf8(t), whole, false, false);
  if (!w || *w == 0.0) return std::nullopt;
  return *w / 72.0 * (body_pt / whole);
}

}  // namespace

std::vector<double> _table_col_mins_in(const Table& el, double body_pt, double cap_in, double pad_in) {
  const int n = el.n_cols();
  std::vector<double> mins;
  for (int c = 0; c < n; ++c) {
    // A column of labels printed beside a ruled box holds each on one line,
    // as the page does: its least width is its longest label's.
    const bool labels =
        el.unruled_cols && std::find(el.unruled_cols->begin(), el.unruled_cols->end(), c) != el.unruled_cols->end();
    double need = 0.0;
    for (int r = 0; r < el.n_rows(); ++r) {
      const std::u32string t = cell_text(el, r, c);
      for (const auto& word : labels ? std::vector<std::u32string>{t} : cell_words(t))
        if (auto w = measure_in(word, body_pt)) need = std::max(need, *w);
    }
    // The longest word, the cell's margins and, in a ruled table, its rules:
    // a column any narrower breaks that word.
    double m = need + 2 * pad_in + (el.borderless ? 0.0 : detail::TABLE_RULES_IN);
    m = std::max(m, detail::TABLE_MIN_COL_ABS_IN);
    m = std::min(m, cap_in);
    mins.push_back(m);
  }
  return mins;
}

std::vector<double> _table_col_volume_in(const Table& el, double body_pt) {
  const int n = el.n_cols();
  std::vector<double> vol;
  for (int c = 0; c < n; ++c) {
    double total = 0.0;
    for (int r = 0; r < el.n_rows(); ++r) {
      const auto t = cell_text(el, r, c);
      size_t a = 0, b = t.size();
      while (a < b && detail::is_text_space(t[a])) ++a;
      while (b > a && detail::is_text_space(t[b - 1])) --b;
      if (a == b) continue;
      if (auto w = measure_in(t.substr(a, b - a), body_pt)) total += *w;
    }
    vol.push_back(total);
  }
  return vol;
}

double _table_cell_pt(const ExportContext& ctx, const Table& el) {
  return el.font_pt && *el.font_pt >= MIN_FONT_PT ? *el.font_pt : ctx.body_pt_for_styles;
}

std::vector<double> _table_widths_in(const ExportContext& ctx, const Table& el,
                                     double text_width_in) {
  return _table_widths_at(el, text_width_in, _table_cell_pt(ctx, el));
}

std::vector<double> _table_widths_at(const Table& el, double text_width_in, double measure_pt, double pad_in) {
  const int n = el.n_cols();
  if (n < 1) throw std::invalid_argument("a table without columns has no column widths");
  // The widths are whole cells, their margins and rules in them (a column's
  // least width holds its longest word and both), so together they fill the
  // text width: taking the margins off it as well left every table short of
  // the right margin by two margins a column, and its long cells wrapped.
  const double avail = std::max(text_width_in, 1.0);
  auto mins = _table_col_mins_in(el, measure_pt, 0.6 * avail, pad_in);
  const double sum_mins = std::accumulate(mins.begin(), mins.end(), 0.0);
  if (sum_mins > avail)
    for (auto& m : mins) m = m * avail / sum_mins;

  std::vector<double> raw(n, avail / n);
  const auto& e = el.col_edges;
  if (e && !e->empty() && static_cast<int>(e->size()) == n + 1 && e->back() > e->front()) {
    const double span = e->back() - e->front();
    for (int c = 0; c < n; ++c) raw[c] = ((*e)[c + 1] - (*e)[c]) / span * avail;
  } else {
    const auto vol = _table_col_volume_in(el, measure_pt);
    const double sv = std::accumulate(vol.begin(), vol.end(), 0.0);
    if (sv > 1e-06)
      for (int c = 0; c < n; ++c) raw[c] = vol[c] / sv * avail;
  }

  std::vector<double> w(n);
  for (int c = 0; c < n; ++c) w[c] = std::max(mins[c], raw[c]);
  const double tot = std::accumulate(w.begin(), w.end(), 0.0);
  if (tot > avail) {
    // Take the excess from the columns above their minimum, in proportion.
    double ss = 0.0;
    for (int c = 0; c < n; ++c) ss += w[c] - mins[c];
    if (ss > 1e-06) {
      const double k = std::min(1.0, (tot - avail) / ss);
      for (int c = 0; c < n; ++c) w[c] -= k * (w[c] - mins[c]);
    } else {
      for (auto& x : w) x *= avail / tot;
    }
  } else if (tot < avail) {
    const double rest = avail - tot;
    const double sr = std::max(std::accumulate(raw.begin(), raw.end(), 0.0), 1e-06);
    for (int c = 0; c < n; ++c) w[c] += raw[c] / sr * rest;
  }
  for (auto& x : w) x = std::max(x, 0.05);
  return w;
}

}  // namespace orvanta::pagemind
