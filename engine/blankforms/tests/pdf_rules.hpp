// The vertical rules a PDF page draws, as the forms library takes them: the
// forms' tests and the quality benchmark read forms back from printed PDFs.
#pragma once

#include <cmath>
#include <vector>

#include "orvanta/blankforms/blankforms.hpp"
#include "orvanta/docbase/pdf.hpp"

namespace orvanta::blankforms::testing {

// The vertical rules drawn on the page: straight vertical segments and thin
// tall rectangles.
inline std::vector<VRule> vertical_rules(orvanta::docbase::Page& page) {
  std::vector<VRule> out;
  for (const auto& d : page.get_drawings())
    for (const auto& it : d.items) {
      if (it.kind == "l" && std::abs(it.p1.x - it.p2.x) < 0.5 && std::abs(it.p1.y - it.p2.y) > 3)
        out.push_back({it.p1.x, std::min(it.p1.y, it.p2.y), std::max(it.p1.y, it.p2.y)});
      else if (it.kind == "re" && it.rect.width() < 2 && it.rect.height() > 3)
        out.push_back({(it.rect.x0 + it.rect.x1) / 2, it.rect.y0, it.rect.y1});
    }
  return out;
}

}  // namespace orvanta::blankforms::testing
