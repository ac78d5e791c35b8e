#include "tables/table_type.hpp"

#include <algorithm>
#include <cmath>

#include "lines/stats.hpp"
#include "orvanta/layout/constants.hpp"
#include "reflow/band_fonts.hpp"

namespace orvanta::pagemind {

void _measure_table_types(const std::vector<Element>& elements, const std::vector<TessLine>& lines, int dpi) {
  for (const Element& e : elements) {
    auto t = element_as<Table>(e);
    if (!t || !t->bbox || t->font_pt) continue;
    const BoxI& b = *t->bbox;
    std::vector<double> hs;
    for (const TessLine& l : lines) {
      const double cx = (l.bbox[0] + l.bbox[2]) / 2.0, cy = (l.bbox[1] + l.bbox[3]) / 2.0;
      if (l.type_h > 0 && b[0] <= cx && cx <= b[2] && b[1] <= cy && cy <= b[3]) hs.push_back(l.type_h);
    }
    if (hs.size() < TABLE_TYPE_MIN_LINES) continue;
    // No floor here: a photo's picture has a resolution of its own, and its
    // letters may read below the smallest size written; the sheet scales
    // the size to what it writes and floors it there.
    const double pt = detail::median(std::move(hs)) / detail::BAND_LINE_EM * 72.0 / std::max(dpi, 1);
    t->font_pt = std::clamp(std::round(pt * 2.0) / 2.0, TABLE_TYPE_MIN_PT, static_cast<double>(MAX_FONT_PT));
  }
}

}  // namespace orvanta::pagemind
