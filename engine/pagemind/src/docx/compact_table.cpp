// Positioned tables that would overflow their scan box: exact row heights
// and cell sizes fitted to the rows and columns. Whatever their size, the
// cells' words stay whole inside the scan's column widths.
#include <algorithm>
#include <cmath>
#include <optional>

#include "docx/blocks.hpp"
#include "metrics/text_metrics.hpp"
#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

// The side margin Word gives a cell that sets none (108 twips); it takes its
// room out of the scan's column width.
constexpr double WORD_CELL_PAD_IN = 0.075;
// The size cells that set none take from the template.
constexpr double TEMPLATE_PT = 12.0;

// The widest piece of `text` that a line cannot break, at `pt`, in pixels at
// `dpi`: its words, a hyphenated word broken after each hyphen. 0 for a text
// of white space only.
double widest_word_px(const std::string& text, double pt, int dpi) {
  const double px = pt * dpi / 72.0;
  double widest = 0.0;
  for (const auto& word : text::split_ws(text)) {
    for (size_t at = 0; at < word.size();) {
      const size_t hyphen = word.find('-', at);
      const size_t end = hyphen == std::string::npos ? word.size() : hyphen + 1;
      if (const auto w = _measure_text_px(std::string_view(word).substr(at, end - at), px, false, false))
        widest = std::max(widest, *w);
      at = end;
    }
  }
  return widest;
}

}  // namespace

void _compact_positioned_table(docx::Table table, const Table& el, int dpi, double cap_pt) {
  if (!el.bbox) return;
  const auto& box = *el.bbox;
  const int n_rows = el.n_rows();
  const int n_cols = el.n_cols();
  const double bbox_h_pt = std::max((box[3] - box[1]) * 72.0 / dpi, 1.0);
  const bool er_ok = el.row_edges && !el.row_edges->empty() &&
                     static_cast<int>(el.row_edges->size()) == n_rows + 1;
  const bool ec_ok = el.col_edges && !el.col_edges->empty() &&
                     static_cast<int>(el.col_edges->size()) == n_cols + 1;

  auto txt = [&](int r, int c) -> const std::string& {
    static const std::string empty;
    const auto& row = el.rows[r];
    return c < static_cast<int>(row.size()) ? row[c] : empty;
  };
  auto col_w_px = [&](int c) -> int {
    if (ec_ok) return static_cast<int>(std::max((*el.col_edges)[c + 1] - (*el.col_edges)[c], 8.0));
    return std::max(8, static_cast<int>(static_cast<double>(box[2] - box[0]) / std::max(n_cols, 1)));
  };
  auto nat_at = [&](double pt) {
    double total = 0.0;
    for (int r = 0; r < n_rows; ++r) {
      int max_lines = 1;
      for (int c = 0; c < n_cols; ++c) {
        const auto& t = txt(r, c);
        if (!t.empty())
          max_lines = std::max(max_lines, _estimate_wrapped_lines(t, pt, col_w_px(c), dpi, false, false));
      }
      total += max_lines * pt * 1.2;
    }
    return total;
  };
  auto cells = table.cell_grid();
  auto rows = table.rows();
  auto each_cell_runs = [&](int r, int c, auto&& fn_para, auto&& fn_run) {
    if (r >= static_cast<int>(cells.size()) || c >= static_cast<int>(cells[r].size()))
      throw docx::DocxError("the table is smaller than its record");
    for (auto& p : cells[r][c].paragraphs()) {
      fn_para(p);
      for (auto& run : p.runs()) fn_run(run);
    }
  };

  // The room of the cell at (r, c) across the columns it is merged over;
  // nothing for a column that a merge to its left covers.
  auto cell_w_px = [&](int r, int c) -> std::optional<int> {
    int last = c;
    if (el.h_spans)
      for (const auto& [sr, c0, c1] : *el.h_spans) {
        if (sr != r || c0 > c || c1 < c) continue;
        if (c0 < c) return std::nullopt;
        last = std::min(c1, n_cols - 1);
      }
    int w = 0;
    for (int k = c; k <= last; ++k) w += col_w_px(k);
    return w;
  };
  // The largest share of its cell's room that a cell's widest word takes at
  // `pt` inside side margins of `pad_in`: above 1, Word breaks that word.
  auto word_overflow = [&](double pt, double pad_in) {
    double worst = 0.0;
    for (int r = 0; r < n_rows; ++r)
      for (int c = 0; c < n_cols; ++c) {
        const auto& t = txt(r, c);
        const auto w = t.empty() ? std::nullopt : cell_w_px(r, c);
        if (!w) continue;
        const double room = std::max(*w - 2 * pad_in * dpi, 1.0);
        worst = std::max(worst, widest_word_px(t, pt, dpi) / room);
      }
    return worst;
  };
  const double fit_pad_in = detail::TABLE_FIT_PAD_IN;
  auto narrow_margins = [&] { _set_form_cell_margins(table, std::lround(fit_pad_in * 1440), 0); };
  // A table written at `pt` whose words would break inside their cells takes
  // the narrow margins of a fitted table; should a word still not fit, every
  // run of the table gets the largest half-point size at which all fit, down
  // to 0.6 of `pt`.
  auto keep_words_whole = [&](double pt) {
    if (word_overflow(pt, WORD_CELL_PAD_IN) <= 1.0) return;
    narrow_margins();
    const double floor_pt = std::max(static_cast<double>(MIN_FONT_PT), 0.6 * pt);
    double fitted = pt;
    while (fitted > floor_pt && word_overflow(fitted, fit_pad_in) > 1.0)
      fitted = std::max(floor_pt, std::floor(std::min(fitted - 0.5, fitted / word_overflow(fitted, fit_pad_in)) * 2) / 2);
    if (fitted == pt) return;
    for (int r = 0; r < n_rows; ++r)
      for (int c = 0; c < n_cols; ++c)
        each_cell_runs(r, c, [](docx::Paragraph&) {}, [&](docx::Run& run) { run.set_size_pt(fitted); });
  };

  if (cap_pt > 12 && nat_at(cap_pt) <= 1.2 * bbox_h_pt) {
    for (int r = 0; r < n_rows; ++r)
      for (int c = 0; c < n_cols; ++c)
        each_cell_runs(r, c, [](docx::Paragraph&) {}, [&](docx::Run& run) { run.set_size_pt(cap_pt); });
    keep_words_whole(cap_pt);
    return;
  }
  if (nat_at(12.0) <= 1.2 * bbox_h_pt) {
    keep_words_whole(TEMPLATE_PT);
    return;
  }

  // Compact form: every line is fitted to its column's room inside the
  // narrow margins, since the exact row height hides a line that wraps.
  narrow_margins();
  const double cap = std::min(cap_pt, 12.0);
  for (int r = 0; r < n_rows; ++r) {
    const double row_h_pt =
        er_ok ? std::max(((*el.row_edges)[r + 1] - (*el.row_edges)[r]) * 72.0 / dpi, 5.0)
              : std::max(bbox_h_pt / n_rows, 5.0);
    if (r >= static_cast<int>(rows.size())) throw docx::DocxError("the table is smaller than its record");
    rows[r].set_height_twips(static_cast<long>(std::nearbyint(row_h_pt * 20)), "exact");
    const double base = std::max(static_cast<double>(MIN_FONT_PT), std::min(row_h_pt * 0.72, cap));
    for (int c = 0; c < n_cols; ++c) {
      const auto& t = txt(r, c);
      // The fit lets a line stand up to 2 % over its width: the room is
      // given that much less, or the line's last letters wrap out of sight.
      const int room_px = static_cast<int>(std::max((col_w_px(c) - 2 * fit_pad_in * dpi) / 1.02, 1.0));
      const double size = t.empty() ? base : _fit_font_pt(t, base, room_px, dpi, false, false);
      const double run_pt = std::max(size, static_cast<double>(MIN_FONT_PT));
      each_cell_runs(
          r, c, [](docx::Paragraph& p) { p.set_spacing(0.0, 0.0); },
          [&](docx::Run& run) { run.set_size_pt(run_pt); });
    }
  }
}

}  // namespace orvanta::pagemind
