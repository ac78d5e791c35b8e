// The text layer of a digital PDF page as positioned lines: one styled
// paragraph per visual line (cut at a two-column gutter), and the same lines
// as (pixel box, text) items for the table-cell filling.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "orvanta/docbase/pdf.hpp"
#include "orvanta/layout/records.hpp"
#include "tables/table_fill.hpp"

namespace orvanta::pagemind {

// One item per line of the text structure whose text (spans joined, symbol
// characters mapped, white space stripped) is not empty; boxes are points x
// `scale`, truncated.
std::vector<FillItem> _textlayer_lines_px(docbase::Page& page, double scale);

// The words of the first row whose band, widened by 2 points each way, holds
// `ycenter`; nothing when no row does.
std::optional<std::vector<RowWord>> _line_words_near(const std::vector<WordRow>& line_words, double ycenter);

// One paragraph per visual line of the page's text structure, left to the
// tables and the skip box when its centre lies in one (pixels, edges inside);
// a line across the page's column gutter becomes one paragraph per side.
// Reads ORVANTA_NOCOLSPLIT at every call. Headings are marked at the end.
std::vector<ParagraphPtr> _paragraphs_from_textlayer(docbase::Page& page, const std::vector<BoxF>& table_boxes_px,
                                                     double scale,
                                                     const std::optional<BoxF>& skip_bbox_px = std::nullopt);

namespace detail {
// The paragraph builder on a text structure; `word_rows` is asked at most
// once, and only when the column split is on.
std::vector<ParagraphPtr> paragraphs_from_text_dict(const docbase::TextDict& dict, double page_width_pt,
                                                    const std::function<std::vector<WordRow>()>& word_rows,
                                                    const std::vector<BoxF>& table_boxes_px, double scale,
                                                    const std::optional<BoxF>& skip_bbox_px);
std::vector<FillItem> lines_px_from_text_dict(const docbase::TextDict& dict, double scale);
}  // namespace detail

}  // namespace orvanta::pagemind
