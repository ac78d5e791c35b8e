/*
 * Removes lines lying mostly inside another line's box when their text is shorter than, or the
 * same as, that line's; the rest keep their order.
 */
#include <algorithm>

#include "lines/line_repair.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {
double area(const BoxI& b) {
  return std::max(0.0, double(b[2]) - b[0]) * std::max(0.0, double(b[3]) - b[1]);
}
}  // namespace

std::vector<TextLine> _drop_contained_lines(const std::vector<TextLine>& lines, double frac) {
  if (lines.size() < 2) return lines;
  std::vector<bool> drop(lines.size(), false);
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& bi = lines[i].box;
    const double a = area(bi);
    // A box without area is kept, and the division below stays defined.
    if (a <= 0) continue;
    const std::u32string t = text::to_u32(text::strip(lines[i].text));
    for (size_t j = 0; j < lines.size(); ++j) {
      // A dropped line cannot drop others: of two identical lines the first goes and the second
      // stays, where otherwise both would vanish.
      if (j == i || drop[j]) continue;
      const auto& bj = lines[j].box;
      const double ix = std::max(0.0, double(std::min(bi[2], bj[2])) - std::max(bi[0], bj[0]));
      const double iy = std::max(0.0, double(std::min(bi[3], bj[3])) - std::max(bi[1], bj[1]));
      const std::u32string u = text::to_u32(text::strip(lines[j].text));
      if (ix * iy / a >= frac && (u.size() > t.size() || u == t)) {
        drop[i] = true;
        break;
      }
    }
  }
  std::vector<TextLine> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!drop[i]) out.push_back(lines[i]);
  }
  return out;
}

}  // namespace orvanta::pagemind
