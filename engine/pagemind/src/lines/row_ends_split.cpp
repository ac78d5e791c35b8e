#include "lines/row_ends_split.hpp"

#include <algorithm>

#include "tesseract/line_parts.hpp"

namespace orvanta::pagemind {

namespace {

// The least white between the two ends, of the text's width: far wider than
// any stretched space of a justified line.
constexpr double ENDS_GAP_MIN = 0.25;
// How far from the text's edge (in the line's heights) an end may stand: a
// photographed page's margins drift.
constexpr double EDGE_TOL_H = 1.0;

}  // namespace

std::vector<TessLine> _split_row_ends(const std::vector<TessLine>& lines, const std::vector<TessWord>& words,
                                      int& next_seq) {
  if (lines.size() < 3 || words.empty()) return lines;
  int text_left = lines.front().bbox[0], text_right = lines.front().bbox[2];
  for (const TessLine& ln : lines) {
    text_left = std::min(text_left, ln.bbox[0]);
    text_right = std::max(text_right, ln.bbox[2]);
  }
  const double width = std::max(1, text_right - text_left);
  const LineWords line_words(words);
  std::vector<TessLine> out;
  for (const TessLine& ln : lines) {
    const auto own = line_words.of(ln);
    const double tol = EDGE_TOL_H * std::max(1, ln.bbox[3] - ln.bbox[1]);
    size_t cut = 0;
    if (own && own->size() >= 2 && ln.bbox[0] - text_left <= tol && text_right - ln.bbox[2] <= tol) {
      double widest = 0;
      for (size_t i = 1; i < own->size(); ++i) {
        const double gap = (*own)[i]->box[0] - (*own)[i - 1]->box[2];
        if (gap > widest) widest = gap, cut = i;
      }
      // Each end no wider than half the text: a line of running text with
      // one wide white in it (a word read far off) is no place and date.
      const double left_w = (*own)[cut - 1]->box[2] - own->front()->box[0];
      const double right_w = own->back()->box[2] - (*own)[cut]->box[0];
      if (widest < ENDS_GAP_MIN * width || left_w > width / 2 || right_w > width / 2) cut = 0;
    }
    if (cut == 0) {
      out.push_back(ln);
      continue;
    }
    out.push_back(line_of_words(ln, {own->begin(), own->begin() + static_cast<long>(cut)}));
    TessLine second = line_of_words(ln, {own->begin() + static_cast<long>(cut), own->end()});
    second.seq = next_seq++;
    out.push_back(std::move(second));
  }
  return out;
}

}  // namespace orvanta::pagemind
