// Alignment of recognised lines judged against the text edges of the column
// they stand in. The XY-cut puts a centred head into a leaf of its own, which
// it fills from edge to edge: judged inside its leaf it reads as left-aligned.
#pragma once

#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// The text edges of a set of lines: the left margin, the leftmost edge at
// which two or more long lines (at least half the widest) start within 0.6
// line heights (at least 20 px) of each other, else the edge most lines
// start at (a margin drifting over a photo, clauses set in under their
// numbers, an addressee block at the right do not move it); and the
// farthest right end of the lines starting within the first quarter of the
// text from it (first-line and list indents included, a line set at the
// right not).
struct TextEdges {
  double left = 0;
  double right = 0;
};
struct LineSpan {
  double left = 0, right = 0, height = 0;
  // Where the line stands down the page; lines all at 0 are not told above
  // from below.
  double top = 0;
};
TextEdges _text_edges(const std::vector<LineSpan>& lines);
// The left edge most lines start at: of the lines starting within 0.6 line
// heights (at least 20 px) of one line's edge, the most (of those equally
// many, the ones farther left where the others start within a first-line
// indent of them, FLOW_HANG_MAX line heights, else the widest together);
// their smallest left edge. Unlike 20-pixel bins, a margin that drifts over
// a photo is not split in two. An edge within a first-line indent left of
// that one where a third as many lines start (two at least) is the margin
// instead: the more lines there are set in from it (a list's items), half
// of them at least standing between lines at it (by `top`).
double _common_left_edge(const std::vector<LineSpan>& lines);
TextEdges _text_edges(const std::vector<const Paragraph*>& lines);

// Sets the `align` of every text paragraph among `elements` from its own box
// against the text edges of its column: the text column of the page's XY-cut
// `leaves` (see _leaf_columns; leaves over one another make one column) within
// whose extent the line lies, unless the leaf it stands in reaches out past
// that extent; the lines set beside a picture, on one side of
// it at its height (three or more); else the page's text (all columns
// together). A page of fewer than three text lines keeps its alignments.
void _align_in_columns(const std::vector<Element>& elements, const std::vector<BoxF>& leaves);

}  // namespace orvanta::pagemind
