/*
 * Returns the hybrid lines followed by the Tesseract lines that none of them covers, once weak,
 * nearly letterless and in-table ones are filtered out. Coverage is judged against the incoming
 * hybrid lines alone, so added lines never hide one another; they are appended unsorted.
 */
#include <algorithm>

#include "lines/line_repair.hpp"
#include "lines/alnum.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

std::vector<TextLine> _add_missed_text_lines(const std::vector<TextLine>& hybrid_lines,
                                             const std::vector<TessLine>& tess_lines,
                                             const std::vector<BoxI>& table_regions, double min_conf,
                                             std::optional<double> gutter) {
  std::vector<TextLine> out = hybrid_lines;
  for (const auto& tl : tess_lines) {
    const std::string t = text::strip(tl.text);
    if (tl.conf < min_conf) continue;
    if (detail::count_alnum_chars(t) < 3) continue;
    const auto& bx = tl.bbox;
    const double cx = (bx[0] + bx[2]) / 2.0, cy = (bx[1] + bx[3]) / 2.0;
    if (_point_in_boxes(cx, cy, table_regions)) continue;

    auto half_covered = [&](double x0, double x1) {
      const double hh = std::max(1.0, double(bx[3]) - bx[1]);
      for (const auto& h : hybrid_lines) {
        const auto& hb = h.box;
        const double ix = std::min<double>(x1, hb[2]) - std::max<double>(x0, hb[0]);
        const double iy = double(std::min(bx[3], hb[3])) - std::max(bx[1], hb[1]);
        // One hybrid line must pass both tests: a half 200 wide and 40 high needs an overlap of
        // more than 50 across and 10 down.
        if (ix > 0.25 * (x1 - x0) && iy > 0.25 * hh) return true;
      }
      return false;
    };

    bool covered = false;
    // A line across the gutter may join two columns, where one covered column would hide the
    // other's missing text, so both halves must be covered.
    if (gutter && bx[0] < *gutter && *gutter < bx[2]) {
      covered = half_covered(bx[0], *gutter) && half_covered(*gutter, bx[2]);
    } else {
      for (const auto& h : hybrid_lines) {
        const auto& hb = h.box;
        if (hb[0] <= cx && cx <= hb[2] && hb[1] <= cy && cy <= hb[3]) {
          covered = true;
          break;
        }
      }
    }
    if (!covered) out.push_back(TextLine{bx, t, tl.conf / 100.0});
  }
  return out;
}

}  // namespace orvanta::pagemind
