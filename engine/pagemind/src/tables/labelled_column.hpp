// A ruled column whose rows carry their labels outside it, to the left: the
// box of codes at the top right of a Russian accounting form, each label
// ("Форма по ОКУД", "по ОКПО") set flush against the box's left rule on the
// row of its code. Alone the box is one column, no table; with its labels
// in front it is a table of two, the labels' column drawn without rules.
#pragma once

#include <optional>
#include <vector>

#include "orvanta/layout/records.hpp"
#include "tables/table_fill.hpp"

namespace orvanta::pagemind {

// The grid of such a box with a column for its labels in front: `box` is
// the ruled column's grid (its two column edges, a row edge per rule),
// `words` the page's words. A row's label is the run of words left of the
// box on its row whose last one ends within LABEL_GAP_H of its heights
// before the left rule, each within a word space (WORD_GAP_H) of the next,
// with white of CLEAR_GAP_H before the first. Nothing unless two rows or
// more have a label and so do at least half the rows that hold words, every
// labelled row is one line of its words (at most ROW_MAX_LINES of their
// heights tall), and no row has words that run on into the labels' column
// from farther left. The labels' column reaches LABEL_ROOM_H word heights
// left of the longest label: set against the rule, a label has room to
// spare before it.
std::optional<GridEdges> _labelled_column_grid(const GridEdges& box, const std::vector<FillItem>& words);

namespace detail {
inline constexpr double LABEL_GAP_H = 1.5;
inline constexpr double WORD_GAP_H = 0.8;
inline constexpr double CLEAR_GAP_H = 3.0;
inline constexpr double ROW_MAX_LINES = 3.0;
inline constexpr double LABEL_ROOM_H = 2.0;
}  // namespace detail

}  // namespace orvanta::pagemind
