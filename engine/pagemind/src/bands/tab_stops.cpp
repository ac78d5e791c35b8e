// The tab stops of a block's rows of pieces, agreed: the values of a form's
// rows stand in one column, clear of the widest label before them.
#include <algorithm>
#include <string>
#include <string_view>

#include "bands/bands.hpp"
#include "metrics/text_metrics.hpp"

namespace orvanta::pagemind {

namespace {

// The face is measured this many times larger than the type: its whole
// pixel sizes are too coarse at a text's few points.
constexpr double MEASURE_SCALE = 8.0;

double width_pt(std::string_view text, double size_pt, bool bold, bool italic) {
  return _measure_text_px(text, MEASURE_SCALE * size_pt, bold, italic).value_or(0.0) / MEASURE_SCALE;
}

struct TabRow {
  Paragraph* para = nullptr;
  double clear_px = 0;  // where the text before the tab ends written, and a space after it
  double after_px = 0;  // what follows the tab, written (to the next tab)
};

}  // namespace

void _agree_tab_stops(const std::vector<ParagraphPtr>& paras, double indent_dpi, double width_in, double body_pt) {
  if (indent_dpi <= 0 || width_in <= 0) return;
  const double px_per_pt = indent_dpi / 72.0;
  std::vector<TabRow> rows;
  std::vector<double> heights;
  for (const auto& p : paras) {
    if (!p || p->tab_px <= 0) continue;
    const std::string_view t = p->text;
    const size_t tab = t.find('\t');
    if (tab == std::string_view::npos) continue;
    const double size = p->font_pt > 0 ? p->font_pt : body_pt;
    if (size <= 0) continue;
    const size_t next = t.find('\t', tab + 1);
    const std::string_view after = t.substr(tab + 1, next == std::string_view::npos ? next : next - tab - 1);
    TabRow r;
    r.para = p.get();
    r.clear_px = std::max(0, p->indent_px) + (width_pt(t.substr(0, tab), size, p->bold, p->italic) + size / 2.0) * px_per_pt;
    r.after_px = width_pt(after, size, p->bold, p->italic) * px_per_pt;
    rows.push_back(r);
    heights.push_back(std::max(1, p->bottom - p->top));
  }
  if (rows.empty()) return;
  std::sort(heights.begin(), heights.end());
  // Stops a letter's height apart or nearer stand for one column of the page.
  const double near = heights[heights.size() / 2];
  std::sort(rows.begin(), rows.end(), [](const TabRow& a, const TabRow& b) { return a.para->tab_px < b.para->tab_px; });
  const double room_px = width_in * indent_dpi;
  for (size_t a = 0; a < rows.size();) {
    size_t b = a + 1;
    while (b < rows.size() && rows[b].para->tab_px - rows[b - 1].para->tab_px <= near) ++b;
    double stop = 0;
    for (size_t k = a; k < b; ++k) stop = std::max({stop, double(rows[k].para->tab_px), rows[k].clear_px});
    // (a stop that would carry a value fitting beside its label onto a
    // second line stays where each row has it)
    const bool fits = std::all_of(rows.begin() + long(a), rows.begin() + long(b), [&](const TabRow& r) {
      const double own = std::max(double(r.para->tab_px), r.clear_px);
      return stop + r.after_px <= room_px || own + r.after_px > room_px;
    });
    if (fits)
      for (size_t k = a; k < b; ++k) rows[k].para->tab_px = static_cast<int>(std::ceil(stop));
    a = b;
  }
}

}  // namespace orvanta::pagemind
