// Column gutters: the empty vertical strip between two text columns, found
// from rows of words. Unit-free: points on the text-layer path, pixels on
// scanned pages.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "orvanta/docbase/pdf.hpp"
#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// The word rows of a PDF page, top to bottom, one per visual line of the
// access layer; empty when the page's words cannot be read.
std::vector<WordRow> _text_words_by_line(docbase::Page& page);

// The words of one row divided at `g` into (left, right), or nothing when a
// word crosses it, a side is empty, or the gap is narrower than `min_gap`.
std::optional<std::pair<std::vector<RowWord>, std::vector<RowWord>>> _split_at_gutter(
    const std::vector<RowWord>& ws, double g, double min_gap);

// The x at which the most rows divide cleanly, searched over the middle of
// the page width; nothing when too few rows divide.
std::optional<double> _detect_text_gutter(const std::vector<WordRow>& line_words, double page_width);

}  // namespace orvanta::pagemind
