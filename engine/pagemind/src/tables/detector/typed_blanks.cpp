// Typed blanks ("Фамилия: ________") seen by the borderless table search: the
// underscores are ink, not white, yet OCR reads no word there, so without
// them the blank between a label and the text after it looks like a white
// gutter, and a block of such lines (a signature block) like a table with an
// empty column.
#include <algorithm>

#include "lines/stats.hpp"
#include "tables/detector/table_detector.hpp"

namespace orvanta::pagemind::tabdet {

std::vector<PageWordBox> typed_blanks(const std::vector<MaskComponent>& h_pieces, const std::vector<PageWordBox>& words,
                                      const std::vector<BoxF>& skip) {
  std::vector<PageWordBox> out;
  if (h_pieces.empty() || words.size() < 2) return out;
  std::vector<double> hs;
  for (const auto& w : words) hs.push_back(w.box[3] - w.box[1]);
  const double h = std::max(1.0, detail::median(hs));
  for (const MaskComponent& piece : h_pieces) {
    const int x0 = piece.x, y0 = piece.y;
    const int x1 = x0 + piece.w, rh = piece.h;
    if (rh > 0.35 * h) continue;  // a bar, not a stroke of underscores
    const double y = y0 + rh / 2.0;
    const bool skipped = std::any_of(skip.begin(), skip.end(), [&](const BoxF& b) {
      return b[0] <= (x0 + x1) / 2.0 && (x0 + x1) / 2.0 <= b[2] && b[1] <= y && y <= b[3];
    });
    if (skipped) continue;
    // A word of the same line stands just before or after it: the rule lies
    // on that word's baseline, in its lower half or a little below it.
    const bool in_line = std::any_of(words.begin(), words.end(), [&](const PageWordBox& w) {
      if (y < w.box[1] + 0.5 * (w.box[3] - w.box[1]) || y > w.box[3] + 0.4 * h) return false;
      const bool before = w.box[2] <= x0 + 0.5 * h && x0 - w.box[2] <= 3 * h;
      const bool after = w.box[0] >= x1 - 0.5 * h && w.box[0] - x1 <= 3 * h;
      return before || after;
    });
    if (!in_line) continue;
    // A blank is there to be written on: no text stands on it. A rule with
    // words sitting on it (a table's rule under a row of cells) is no blank.
    const bool written_on = std::any_of(words.begin(), words.end(), [&](const PageWordBox& w) {
      const double ov = std::min<double>(w.box[2], x1) - std::max<double>(w.box[0], x0);
      return ov > 0.5 * h && w.box[3] <= y + 0.4 * h && w.box[3] >= y - 1.5 * h;
    });
    if (written_on) continue;
    const int bottom = static_cast<int>(y0 + rh);
    out.push_back({BoxI{x0, static_cast<int>(bottom - h), x1, bottom}, "____"});
  }
  return out;
}

}  // namespace orvanta::pagemind::tabdet
