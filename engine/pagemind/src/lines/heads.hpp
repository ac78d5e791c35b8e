// Section heads set a little larger than the body: a 14-pt head over 12-pt
// text is 1.17 times the body size, short of the 1.3 at which
// `_mark_headings` takes a line for a heading.
#pragma once

#include <string>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// Marks as headings the lines of a larger type than the most common size (at
// least 8 % larger, so at least 1 pt at whole points) that stand alone: with
// at most one more line of their size right above or below (a head may take
// two lines; a paragraph of larger type is not a head), and not set at a
// paragraph's line spacing under a line of another size. Never clears a mark.
void _mark_larger_heads(const std::vector<ParagraphPtr>& paragraphs);

namespace detail {

// A line written mostly in typed blanks (no more letters and digits than
// underscores: "«____» ______________ 2026 г.") is a form's field to fill
// in, never a head, whatever size its few letters measure.
bool mostly_blanks(const std::string& text);

// Of the candidate lines (positions in `paragraphs`), those that stand apart:
// candidates of one size (within 1 pt) stacked on one another, overlapping
// across, form a run, and a run of more than `max_lines` lines is a passage
// set in larger type, not a heading. A lone candidate whose next line goes
// on with its sentence (in lower case) at the paragraph's spacing, from the
// same left edge and about as wide, opens a paragraph of running text (its
// first line read larger). The top line of a passage is still its head when
// it is larger than every other line of the passage, stands apart from any
// text above it and ends short of the passage's measure (a 10-pt head over a
// paragraph read at 9 pt, both within 1 pt, over 8-pt body text). A line of
// a sentence running over lines is never a head: a line of ten or more words
// that the next line goes on from in lower case, or a line going on in lower
// case from such a line right above it.
std::vector<size_t> standing_apart(const std::vector<ParagraphPtr>& paragraphs, const std::vector<size_t>& cand,
                                   size_t max_lines);

}  // namespace detail

}  // namespace orvanta::pagemind
