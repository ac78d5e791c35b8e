#include "positioned/body_snap.hpp"

#include <algorithm>

#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/helpers.hpp"
#include "positioned/size_common.hpp"

namespace orvanta::pagemind {

void _normalize_paragraph_fonts(LayoutPage& page) {
  if (page.doc_normalized) return;
  const auto lines = detail::text_paragraphs(page);
  if (lines.size() < 4) return;
  const int dpi = page.dpi > 0 ? page.dpi : PDF_RENDER_DPI;

  auto height = [](const Paragraph& p) {
    return static_cast<double>(std::max(1, p.bottom - p.top));
  };
  std::vector<double> heights;
  heights.reserve(lines.size());
  for (const auto& p : lines) heights.push_back(height(*p));
  const double med = detail::median(heights);
  const double body = _font_pt_from_px(med, dpi, ONNX_LINE_CALIBRATION);
  for (const auto& p : lines) {
    // A head keeps the size its own letters gave it: a head a size or two
    // larger than the body is still within the band of body line heights.
    if (p->font_unified || p->is_heading) continue;
    const double h = height(*p);
    if (h >= 0.7 * med && h <= 1.4 * med) p->font_pt = body;
  }
}

}  // namespace orvanta::pagemind
