#include "positioned/body_snap.hpp"

#include <algorithm>

#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/helpers.hpp"
#include "positioned/size_common.hpp"

namespace orvanta::pagemind {

namespace {
// How far a line's size read from its letters may lie from the type's: they
// are read to the whole point.
constexpr double LETTER_SIZE_ROUNDING = 0.5;
}  // namespace

void _normalize_paragraph_fonts(LayoutPage& page, const std::set<ParagraphPtr>& own_size) {
  if (page.doc_normalized) return;
  const auto lines = detail::text_paragraphs(page);
  if (static_cast<int>(lines.size()) < detail::SNAP_MIN_LINES) return;
  const int dpi = page.dpi > 0 ? page.dpi : PDF_RENDER_DPI;

  auto height = [](const Paragraph& p) {
    return static_cast<double>(std::max(1, p.bottom - p.top));
  };
  std::vector<double> heights;
  heights.reserve(lines.size());
  for (const auto& p : lines) heights.push_back(height(*p));
  const double med = detail::median(heights);
  double body = _font_pt_from_px(med, dpi, ONNX_LINE_CALIBRATION);
  // The body lines' letters give their size to the point; their boxes are
  // taller than the type where a photographed sheet's keystone tilts them.
  // The box's size stands unless the letters read smaller by more than
  // their rounding.
  std::vector<double> letters;
  for (const auto& p : lines)
    if (!p->font_unified && !p->is_heading && !own_size.count(p) && height(*p) >= 0.7 * med &&
        height(*p) <= 1.4 * med)
      letters.push_back(p->font_pt);
  if (!letters.empty()) body = std::min(body, detail::median(letters) + LETTER_SIZE_ROUNDING);
  for (const auto& p : lines) {
    // A head keeps the size its own letters gave it: a head a size or two
    // larger than the body is still within the band of body line heights.
    if (p->font_unified || p->is_heading || own_size.count(p)) continue;
    const double h = height(*p);
    if (h >= 0.7 * med && h <= 1.4 * med) p->font_pt = body;
  }
}

}  // namespace orvanta::pagemind
