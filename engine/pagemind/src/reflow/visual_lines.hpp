// The visual lines of a flowing stretch: the elements that share one band of
// height, in left-to-right order, cut where pieces stand far apart.
#pragma once

#include <string_view>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// One visual line, or one piece of it cut at a wide gap.
struct FlowVisualLine {
  int y0 = 0;                       // smallest top of the items
  int y1 = 0;                       // largest bottom of the items
  std::vector<ParagraphPtr> items;  // the caller's elements, by left edge
  int row_y = 0;                    // top of the whole visual line
};

namespace detail {

// Widest gap between neighbouring pieces of one line that still joins them,
// as a multiple of the taller of the two.
inline constexpr double FLOW_GAP_K = 1.6;
// A text that goes on with the sentence before it: after any white space, a
// closing punctuation mark, a dash or a lower-case Latin or Cyrillic letter.
inline constexpr std::string_view CONTINUES_LINE =
    "^[\\s\u00a0]*[,;:.\\)»“„–—\\-]|^[\\s\u00a0]*[a-zа-яё]";

}  // namespace detail

// Groups `paras` (any order) into visual lines by vertical overlap of at
// least `tol` x the larger height and cuts each line at gaps wider than
// FLOW_GAP_K x the taller neighbour (between two labelled fields, than the
// taller one), unless the far piece continues the sentence. Records come
// ordered by (row_y, left); every element is in one.
std::vector<FlowVisualLine> _flow_visual_lines(const std::vector<ParagraphPtr>& paras,
                                               double tol = 0.45);

}  // namespace orvanta::pagemind
