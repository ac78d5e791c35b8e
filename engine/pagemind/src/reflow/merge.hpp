// Real paragraphs rebuilt from the recognised lines of a flowing stretch.
#pragma once

#include <string>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

namespace detail {
// How far right of a list item's first line (in median line heights) its
// next lines may start and still continue it: the widest item marker.
inline constexpr double FLOW_HANG_MAX = 4.0;
// A line of its own standing this share of the stretch's width or more in
// from the margin is set in there.
inline constexpr double FLOW_SET_IN = 0.06;
}  // namespace detail

// One non-blank visual line of a stretch.
struct FlowLine {
  std::string text;                 // the items' trimmed texts, joined
  std::vector<ParagraphPtr> items;  // left to right
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  int row_y = 0;     // the top of its visual row, shared with pieces beside it
  bool tabbed = false;  // two ends of one row joined by a tab (a place and a date)
  int tab_px = 0;       // where the second of two fields joined by a tab starts, right of the margin
  ParagraphPtr src;  // the item with the longest trimmed text
};

// Joins the lines of `paras` (one flowing stretch in reading order) into
// paragraphs, cutting before a list item, an indented line (but not a list
// item's line under the item's text), after a short line where the next
// word would have fitted, at a larger pitch, around contents lines and
// where size, weight or the heading mark change. Two short pieces of one
// row, one at the left margin and one ending at the right edge (a place and
// a date), are one line of their own, their texts joined by a tab; so are
// any other two pieces alone on their row (labelled fields, a label and its
// value), the second keeping its place (Paragraph::tab_px, from the
// stretch's left margin). A line going on in lower
// case from a line that ran on to the right, at the left edge, at the left
// edge of the line above or under the paragraph's text, continues its
// paragraph whatever its indent, across a small step of read size (a
// point and a half). Paragraphs of two or
// more lines carry their first-line indent and are justified when every
// line but the last reaches the right edge, a paragraph of two lines not in
// ragged-right text (a third or more of the lines going on in their
// paragraphs stopping short of the edge); centred when all are centred, else
// left. A line set to the right edge keeps its place: it joins no line set
// there too, and a line not set there only where the lower of the two goes
// on in lower case (a justified line after a drop cap reads as set to the
// right). Returns new records; the input is only read. A stretch of fewer
// than two (non-blank) lines comes back as the input elements themselves.
// `page_w` is not needed by the geometry. In a short block (three lines at
// most at the left margin, no two of them ending together at the right), a
// line stopping short is judged against the right edge of a table or grid
// of `page_elements` that stands at the text's left edge and reaches
// farther right than the lines.
//
// With `keep_lines` (a block of lines written where it stands, beside
// another) no line joins the line under it: each visual line comes back as
// a paragraph of its own, a line of one piece as the very record it was,
// and the pieces alone on one row are joined as above, whatever runs under
// them, their tab stops measured from the block's leftmost line. Written
// one under the other, a form's labels and values stacked its header to
// twice its height.
std::vector<ParagraphPtr> _flow_merge_paragraphs(const std::vector<ParagraphPtr>& paras,
                                                 int page_w, const std::vector<Element>& page_elements = {},
                                                 bool keep_lines = false);

}  // namespace orvanta::pagemind
