// Distribution of text lines over the layout leaves of a page.
#pragma once

#include <utility>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

struct LeafBuckets {
  std::vector<std::vector<TextLine>> buckets;  // one per leaf, input order inside
  std::vector<TextLine> orphans;               // lines centred in no leaf
};

// A line goes to the first leaf (in the leaves' order) that holds its box
// centre, every bound inclusive; otherwise it is an orphan.
LeafBuckets _assign_lines_to_leaves(const std::vector<TextLine>& all_lines,
                                    const std::vector<BoxF>& leaves);

// The first leaf holding the box's centre, every bound inclusive; -1 when none.
int _leaf_holding(const std::vector<BoxF>& leaves, const BoxI& b);

// The halves of a row of blocks side by side (a signature block's halves)
// that each of the page's leaves belongs to, by the `lines` each leaf holds.
// A block is a leaf of two lines or more; with another block beside it
// (overlapping it down the page, clear of it across) it is a half, `block`
// itself and `beside` the other. A leaf of one line belongs to a half when
// it starts at the half's left edge (within its own height), stands a
// little room above or below it (its label above it, its row of a blank and
// a name below it, BESIDE_BLOCK_H of its heights at most) and keeps within
// the half's column, clear of the block beside it. -1 for any other leaf.
struct LeafHalf {
  int block = -1, beside = -1;
};
std::vector<LeafHalf> _leaf_halves(const std::vector<BoxF>& leaves, const std::vector<size_t>& lines);

// Tesseract's lines of a page with each line that runs across side-by-side
// blocks cut into one line per block: the halves of a signature block, the
// status box of a form and the header lines beside it, read by Tesseract as
// one line across, are two lines of two blocks. A block is a leaf that holds
// words of at least two lines, or a leaf of one line of a half of a row of
// blocks (`_leaf_halves`: a party's label over it, the row of its blank and
// name under it), and the white between the parts is wider
// than the line's word spaces by far (a cut through a river of spaces in
// running text is no gutter; a line of two words is measured by its height
// alone); a single line with a wide space (a place and a
// date far apart) stays whole. The parts keep the line's order and `seq`
// (the first part) or take new ones after every `seq` of the page; `words`
// are the page's Tesseract words, which tell each line's words by their line
// key in the order the lines are numbered. A line whose words do not give
// its text back stays as it is.
std::vector<TessLine> _split_lines_at_leaves(const std::vector<TessLine>& lines, const std::vector<TessWord>& words,
                                             const std::vector<BoxF>& leaves);

namespace detail {

// The least white between two parts of a line (`words`, left to right, of a
// line `line_h` high) that parts them at a gutter: one and a half line
// heights, and two and a half of its usual word spaces.
double least_gutter(const std::vector<const TessWord*>& words, double line_h);

}  // namespace detail

}  // namespace orvanta::pagemind
