// Form cells: one paragraph per visual line with its own format, sizes
// fitted to the cell's width and, with ORVANTA_FORMFIT, to its height.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "docx/blocks.hpp"
#include "metrics/text_metrics.hpp"
#include "orvanta/layout/env.hpp"

namespace orvanta::pagemind {

namespace {

// Turns a form cell into one paragraph per line, with sizes and gaps fitted to the cell.
// _fill_form_cell takes its lines from _form_cell_lines and their sizes from _form_cell_fit_pts,
// then shrinks the gaps to the height left over. The form table calls the same line, fit and need
// functions beforehand to choose its row heights, so both must keep working from the same
// measures.
int avail_px(double width_in, int dpi) {
  return static_cast<int>(std::max((width_in - 0.06) * dpi, 8.0));
}

}  // namespace

// Lines recorded on the cell win; only without them is the cell's text split at line feeds, each
// piece taking the cell's format. Empty pieces are dropped: "A\n\nB" gives two lines, and a text
// of line feeds alone gives none.
std::vector<FormLine> _form_cell_lines(const FormCell& fc) {
  std::vector<FormLine> out = fc.lines;
  if (out.empty() && !fc.text.empty()) {
    size_t start = 0;
    while (start <= fc.text.size()) {
      size_t nl = fc.text.find('\n', start);
      if (nl == std::string::npos) nl = fc.text.size();
      if (nl > start) {
        FormLine line;
        line.text = fc.text.substr(start, nl - start);
        line.font_pt = fc.font_pt;
        line.bold = fc.bold;
        line.italic = fc.italic;
        line.font_name = fc.font_name;
        line.align = fc.align;
        line.space_before_pt = 0.0;
        out.push_back(std::move(line));
      }
      start = nl + 1;
    }
  }
  return out;
}

// Height in points of the lines at the sizes in fits, wrapped lines included; gaps between lines
// are not counted. Entries pair by index, and a surplus in either list is ignored.
double _form_cell_need_pt(const std::vector<FormLine>& flines, const std::vector<double>& fits,
                          double width_in, int dpi) {
  const int avail = avail_px(width_in, dpi);
  double need = 0.0;
  const size_t n = std::min(flines.size(), fits.size());
  for (size_t i = 0; i < n; ++i) {
    const auto& l = flines[i];
    const int lines = _estimate_wrapped_lines(l.text, fits[i], avail, dpi, l.bold, l.italic);
    need += fits[i] * detail::FORM_LINE_H * std::max(1, lines);
  }
  return need;
}

std::vector<double> _form_cell_fit_pts(const std::vector<FormLine>& flines, double width_in,
                                       int dpi, double height_in) {
  const int avail = avail_px(width_in, dpi);
  std::vector<double> fits;
  for (const auto& l : flines)
    fits.push_back(_fit_font_pt(l.text, l.font_pt, avail, dpi, l.bold, l.italic));
  if (!switch_set("ORVANTA_FORMFIT")) return fits;
  if (height_in > 0 && !flines.empty()) {
    // For example, 0.5 in gives 35 pt; lines needing 70 pt are scaled by 0.5, so 12 pt becomes 6
    // pt unless FORM_MIN_PT is larger. That floor wins over the height.
    const double have = height_in * 72 - 1;
    const double need = _form_cell_need_pt(flines, fits, width_in, dpi);
    if (have > 0 && need > have) {
      const double k = have / need;
      for (auto& f : fits) f = std::max(detail::FORM_MIN_PT, f * k);
    }
  }
  return fits;
}

void _fill_form_cell(docx::Cell cell, const FormCell& fc, double width_in, int dpi,
                     double height_in) {
  cell.set_vertical_alignment("top");
  const auto flines = _form_cell_lines(fc);
  if (flines.empty()) {
    auto p = cell.paragraphs().at(0);
    p.set_spacing(0.0, 0.0);
    p.set_line_spacing(1.0);
    return;
  }
  const auto fits = _form_cell_fit_pts(flines, width_in, dpi, height_in);
  std::vector<double> gaps;
  for (const auto& l : flines) gaps.push_back(l.space_before_pt > 0 ? l.space_before_pt : 0.0);
  const double total_gap = std::accumulate(gaps.begin(), gaps.end(), 0.0);
  if (total_gap > 0) {
    // Gaps give way before the text does: with gaps of 6 and 12 pt and 9 pt of room they become 3
    // and 6. A height of 0, or text that fills the cell, leaves no room and takes them to 0.
    double room = 0.0;
    if (height_in != 0) {
      room = height_in * 72 - 1;
      for (double f : fits) room -= f * detail::FORM_LINE_H;
    }
    if (room < total_gap) {
      const double k = std::max(0.0, room) / total_gap;
      for (auto& g : gaps) g *= k;
    }
  }
  for (size_t li = 0; li < flines.size(); ++li) {
    const auto& l = flines[li];
    // The cell already holds a paragraph, so the first line goes there; adding one for it would
    // leave a blank line on top.
    auto p = li == 0 ? cell.paragraphs().at(0) : cell.add_paragraph();
    p.set_alignment(detail::align_jc(l.align));
    p.set_spacing(std::nearbyint(gaps[li] * 10.0) / 10.0, 0.0);
    p.set_line_spacing(1.0);
    // Form text is cleaned like every other text the writer puts down.
    auto r = p.add_run();
    r.add_text(_xml_safe(l.text));
    r.set_size_pt(fits[li]);
    if (!l.font_name.empty()) r.set_font(l.font_name);
    r.set_bold(l.bold);
    r.set_italic(l.italic);
  }
}

}  // namespace orvanta::pagemind
