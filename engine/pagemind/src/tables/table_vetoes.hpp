// Tests that turn false tables back into text or drop them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// Prose cut into columns by a stray vertical line: one column with at least
// two long sentences, the others nearly empty and none a data column (a
// column of list markers alone left of the prose is the numbers of a list's
// items, as a numbered clause list read as a table shows them).
bool _is_prose_split_table(const Table& table);

// Running text taken for a table without drawn rules, judged by the page's
// Tesseract lines inside its box: the table (at most four columns) lies
// across the gutter of two text columns and most of those lines are lines of
// four words or more on one side of it; or they are whole lines of prose
// (five words or more over most of its width, evenly spaced): three or more
// and most of them, or both of two; or the table, no taller than two of its
// only line, holds one line that is prose or one line of type (three words or
// more over most of its width, no gap wider than a space) and has no "|" read
// from a rule in it; or, with the table's column edges given (`col_edges`,
// page x, its outer edges first and last), the lines whose words stand on
// both sides of an inner edge are two or more, none holds a "|", and all of
// them are prose (justified lines cut at their rivers) or all of them are cut
// by two edges or more, most of those they cross falling inside their words
// or at their spaces (lines of type cut into narrow cells).
bool _is_running_text_table(const Table& table, const BoxI& box, const std::optional<double>& gutter,
                            const std::vector<TessWord>& words, const std::vector<int>& col_edges = {});

// A block of text taken for a table: too small, text repeated across a row,
// or too few columns that really hold text.
bool _is_degenerate_table(const Table& table, bool ignore_dup_rows = false, bool drawn = false,
                          bool blank_ok = false);

// The table's text, one line per row, repeats within a row written once.
std::string _flatten_phantom(const Table& table);

// The good tables and their boxes, phantoms left out.
std::pair<std::vector<TablePtr>, std::vector<BoxI>> _split_good_tables(
    const std::vector<TablePtr>& tables, const std::vector<BoxI>& boxes);

// Whether two table boxes cover one region of the page: they overlap by at
// least half the smaller one. A region is stored once, as one table.
bool _same_region(const BoxI& a, const BoxI& b);

// Share of the dark pixels of a crop (RGB, RGBA or grey) whose channels
// differ clearly; 0.0 with fewer than 20 dark pixels or on any failure.
double _colored_ink_frac(const cv::Mat& crop);

}  // namespace orvanta::pagemind
