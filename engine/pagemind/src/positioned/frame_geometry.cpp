/*
 * Widens a line's box by a pad so that its text has slack, keeping the aligned edge or centre in
 * place; alignments other than right and center grow rightwards.
 */
#include "positioned/frame_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace orvanta::pagemind {

std::pair<int, int> _frame_geometry(const Paragraph& el, int left, int right, int page_w, int dpi) {
  const int nat = right - left;
  if (nat < 20) return {left, std::max(page_w - left, 20)};
  // A 200 px box at 100 dpi gets 80 + 20 = 100 px.
  const int pad = static_cast<int>(0.4 * nat) + static_cast<int>(0.2 * dpi);
  if (el.align == "right") {
    const int x = std::max(right - nat - pad, 0);
    return {x, right - x};
  }
  if (el.align == "center") {
    const double c = (left + right) / 2.0;
    const double half = nat / 2.0 + pad;
    const int x = static_cast<int>(std::max(c - half, 0.0));
    const int r = static_cast<int>(std::min(c + half, static_cast<double>(page_w)));
    return {x, r - x};
  }
  return {left, std::min(nat + pad, page_w - left)};
}

}  // namespace orvanta::pagemind
