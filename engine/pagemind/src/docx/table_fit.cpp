// A table read from a scan and written into the flow of the document takes
// about the room it took on the scan. A dense table (a form's goods table:
// fifteen narrow columns under headers of several lines) typeset at the body
// size comes out several times taller than it was printed: its header cells
// break across pages and a one-page form runs onto three. Such a table gets
// one smaller size for all its cells, the largest at which it fits.
#include <algorithm>
#include <cmath>

#include "docx/blocks.hpp"
#include "metrics/text_metrics.hpp"
#include "orvanta/layout/constants.hpp"

namespace orvanta::pagemind {

namespace {

// A table at body size may take this much more room than on the scan before
// it is set smaller; a fitted table this much at most.
constexpr double FIT_SLACK = 1.2;
constexpr double FIT_AIM = 1.1;
// A typeset line's height per point of type (Liberation Serif, single spacing).
constexpr double LINE_PER_PT = 1.15;
// Each row adds its borders and a little air.
constexpr double ROW_EXTRA_PT = 2.0;
constexpr double FIT_STEP_PT = 0.5;


// The extent in scan pixels of the table's columns and rows, or nothing.
std::optional<std::pair<double, double>> scan_extent(const Table& el) {
  double w = 0, h = 0;
  if (el.col_edges && el.col_edges->size() >= 2) w = el.col_edges->back() - el.col_edges->front();
  else if (el.bbox) w = (*el.bbox)[2] - (*el.bbox)[0];
  if (el.row_edges && el.row_edges->size() >= 2) h = el.row_edges->back() - el.row_edges->front();
  else if (el.bbox) h = (*el.bbox)[3] - (*el.bbox)[1];
  if (!(w > 0 && h > 0)) return std::nullopt;
  return std::pair{w, h};
}

// The height in points the table takes typeset at `pt` in columns `widths`
// (inches, cell margins included); a merged cell across columns has their
// width together.
double natural_pt(const Table& el, double pt, const std::vector<double>& widths, double pad_in) {
  const int n_cols = static_cast<int>(widths.size());
  std::vector<std::vector<double>> w(el.rows.size(), widths);
  if (el.h_spans)
    for (const auto& [r, c0, c1] : *el.h_spans) {
      if (r < 0 || r >= el.n_rows() || c0 < 0 || c1 >= n_cols || c0 >= c1) continue;
      double sum = 0;
      for (int c = c0; c <= c1; ++c) sum += widths[static_cast<size_t>(c)];
      w[static_cast<size_t>(r)][static_cast<size_t>(c0)] = sum;
    }
  double total = 0;
  for (size_t r = 0; r < el.rows.size(); ++r) {
    int lines = 1;
    for (size_t c = 0; c < el.rows[r].size() && c < widths.size(); ++c) {
      const std::string& t = el.rows[r][c];
      if (t.empty()) continue;
      const double content_pt = std::max(1.0, (w[r][c] - 2 * pad_in) * 72.0);
      lines = std::max(lines, _estimate_wrapped_lines(t, pt, static_cast<int>(content_pt), 72, false, false));
    }
    total += lines * pt * LINE_PER_PT + ROW_EXTRA_PT;
  }
  return total;
}

}  // namespace

std::optional<TableFit> _band_table_fit(const Table& el, double text_width_in, double body_pt) {
  if (el.n_rows() == 0 || el.n_cols() == 0 || !(body_pt > MIN_FONT_PT)) return std::nullopt;
  const auto extent = scan_extent(el);
  if (!extent) return std::nullopt;
  auto room_pt = [&](const std::vector<double>& widths) {
    double wide = 0;
    for (double x : widths) wide += x;
    // The scan's height at the scale its width takes on the sheet.
    return extent->second * wide * 72.0 / extent->first;
  };
  const std::vector<double> plain = _table_widths_at(el, text_width_in, body_pt);
  // With the usual margins its longest words may not fit their columns at
  // all (a form of fifteen narrow columns): they would break inside, as a
  // printed form's narrow margins do not make them.
  const double avail = std::max(text_width_in, 1.0);
  auto words_fit = [&](double pt, double pad_in) {
    double least = 0;
    for (double m : _table_col_mins_in(el, pt, 0.6 * avail, pad_in)) least += m;
    return least <= avail;
  };
  if (words_fit(body_pt, detail::TABLE_CELL_PAD_IN) &&
      natural_pt(el, body_pt, plain, detail::TABLE_CELL_PAD_IN) <= FIT_SLACK * room_pt(plain))
    return std::nullopt;
  double pt = body_pt;
  auto fitted = [&] { return _table_widths_at(el, text_width_in, pt, detail::TABLE_FIT_PAD_IN); };
  std::vector<double> widths = fitted();
  while ((natural_pt(el, pt, widths, detail::TABLE_FIT_PAD_IN) > FIT_AIM * room_pt(widths) ||
          !words_fit(pt, detail::TABLE_FIT_PAD_IN)) &&
         pt - FIT_STEP_PT >= MIN_FONT_PT) {
    pt -= FIT_STEP_PT;
    widths = fitted();
  }
  return TableFit{pt, widths};
}

}  // namespace orvanta::pagemind
