// The height a flowing stretch's paragraphs take written over what they take
// on the page, from lines the written text wraps that the page holds whole.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "bands/bands.hpp"
#include "metrics/text_metrics.hpp"

namespace orvanta::pagemind {

namespace {

// The face is measured this many times larger than the type: its whole
// pixel sizes are too coarse at a text's few points.
constexpr double MEASURE_SCALE = 8.0;

// The document's default tab stops stand this far apart (the template's
// 708 twips).
constexpr double DEFAULT_TAB_PT = 35.4;

// The width of `text` in points at `size_pt` (the measuring face, or its
// estimate by characters).
double width_pt(std::string_view text, double size_pt, bool bold, bool italic) {
  return _measure_text_px(text, MEASURE_SCALE * size_pt, bold, italic).value_or(0.0) / MEASURE_SCALE;
}

}  // namespace

double _wrapped_lines_over_pt(const std::vector<ParagraphPtr>& paras, const std::vector<Element>& lines,
                              const PageSheet& sheet, double indent_dpi, double width_in, double body_pt) {
  if (sheet.text_scale <= 0 || width_in <= 0 || indent_dpi <= 0) return 0.0;
  double over = 0.0;
  for (const auto& p : paras) {
    if (!p || p->text.empty()) continue;
    const double size = p->font_pt > 0 ? p->font_pt : body_pt;
    if (size <= 0) continue;
    const double indent_pt = std::max(0, p->indent_px) / indent_dpi * 72.0;
    const double room = width_in * 72.0 - indent_pt;
    if (room <= size) continue;
    // A text's first tab moves what follows it to the tab's stop (its
    // place from the margin, or the right edge), each further one to the
    // next of the document's default stops: the line is at least as wide.
    double w = std::max(0, p->first_indent_px) / indent_dpi * 72.0;
    const std::string_view t = p->text;
    size_t from = 0;
    for (int piece = 0;; ++piece) {
      const size_t tab = t.find('\t', from);
      const std::string_view part = t.substr(from, tab == std::string_view::npos ? tab : tab - from);
      if (piece == 1)
        w = std::max(w + size / 2.0, p->tab_px > 0 ? p->tab_px / indent_dpi * 72.0 - indent_pt : 0.0);
      else if (piece > 1)
        w = (std::floor(w / DEFAULT_TAB_PT) + 1) * DEFAULT_TAB_PT;
      w += width_pt(part, size, p->bold, p->italic);
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    const int written = std::max(1, static_cast<int>(std::ceil(w / room)));
    const ParagraphLines at = paragraph_lines(*p, lines);
    if (written <= at.count) continue;
    const double line = std::max(sheet.pitch_pt(at), PageSheet::LINE_HEIGHT_EM * size);
    over += (written - at.count) * line;
  }
  return over;
}

}  // namespace orvanta::pagemind
