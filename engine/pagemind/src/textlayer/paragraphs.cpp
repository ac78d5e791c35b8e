/*
 * Turns a page's text structure into pixel-placed lines, either as plain (box, text) items or as
 * styled paragraphs. For paragraphs, the word rows first give a gutter; each line is then dropped
 * if its centre falls in a table or the skip box, or else gets a voted style and is added whole or
 * as two sides. Positions stay in points until px scales them, while table and skip boxes arrive
 * in pixels.
 */
#include "textlayer/paragraphs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lines/line_min_gap.hpp"
#include "lines/paragraphs.hpp"
#include "orvanta/layout/env.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"
#include "textlayer/gutter.hpp"
#include "textlayer/normalize_symbol.hpp"
#include "textlayer/vote_style.hpp"

namespace orvanta::pagemind {

namespace {

// Truncates towards zero: 100.3 points at scale 2 give 200.6 and so 200, and -0.4 gives 0.
int px(double v, double scale) { return static_cast<int>(std::trunc(v * scale)); }

ParagraphPtr make_paragraph(std::string text, const VotedStyle& style, int left, int top, int right, int bottom,
                            int page_width_px) {
  auto p = std::make_shared<Paragraph>();
  p->text = std::move(text);
  p->font_pt = style.font_pt;
  p->bold = style.bold;
  p->italic = style.italic;
  p->font_name = style.font_name;
  p->left = left;
  p->top = top;
  p->right = right;
  p->bottom = bottom;
  p->align = _detect_align(left, right, page_width_px);
  return p;
}

}  // namespace

namespace detail {

std::vector<FillItem> lines_px_from_text_dict(const docbase::TextDict& dict, double scale) {
  std::vector<FillItem> out;
  for (const auto& block : dict.blocks) {
    if (block.type != 0) continue;
    for (const auto& line : block.lines) {
      std::string joined;
      for (const auto& s : line.spans) joined += s.text;
      std::string t = text::strip(_normalize_symbol_text(joined));
      if (t.empty()) continue;
      const auto& b = line.bbox;
      out.push_back({BoxF{static_cast<double>(px(b.x0, scale)), static_cast<double>(px(b.y0, scale)),
                          static_cast<double>(px(b.x1, scale)), static_cast<double>(px(b.y1, scale))},
                     std::move(t)});
    }
  }
  return out;
}

std::vector<ParagraphPtr> paragraphs_from_text_dict(const docbase::TextDict& dict, double page_width_pt,
                                                    const std::function<std::vector<WordRow>()>& word_rows,
                                                    const std::vector<BoxF>& table_boxes_px, double scale,
                                                    const std::optional<BoxF>& skip_bbox_px) {
  const int page_width_px = static_cast<int>(page_width_pt * scale);
  std::vector<ParagraphPtr> out;
  std::vector<WordRow> rows;
  // In points, like the line boxes it is compared with. It stays empty when the split is switched
  // off or no word rows come back, and every line is then kept whole.
  std::optional<double> gutter;
  if (!switch_set("ORVANTA_NOCOLSPLIT")) {
    rows = word_rows();
    if (!rows.empty()) gutter = _detect_text_gutter(rows, page_width_pt);
  }
  for (const auto& block : dict.blocks) {
    if (block.type != 0) continue;
    for (const auto& line : block.lines) {
      std::vector<docbase::TextDictSpan> kept;
      for (const auto& s : line.spans)
        if (!s.text.empty()) kept.push_back(s);
      if (kept.empty()) continue;
      const double x0 = line.bbox.x0, y0 = line.bbox.y0, x1 = line.bbox.x1, y1 = line.bbox.y1;
      // Scaled to pixels to match the boxes: a line from 100 to 200 points at scale 2 has cx 300.
      // Only the centre counts, so a line that merely reaches into a table stays a paragraph.
      const double cx = (x0 + x1) / 2 * scale, cy = (y0 + y1) / 2 * scale;
      if (_point_in_boxes(cx, cy, table_boxes_px)) continue;
      if (skip_bbox_px) {
        const auto& s = *skip_bbox_px;
        if (s[0] <= cx && cx <= s[2] && s[1] <= cy && cy <= s[3]) continue;
      }
      std::string joined;
      for (const auto& s : kept) joined += s.text;
      std::string t = _normalize_symbol_text(text::strip(joined));
      if (t.empty()) continue;
      const VotedStyle style = _vote_style(kept);
      const int top = px(y0, scale), bottom = px(y1, scale);

      // Both comparisons are strict: with the gutter at 300, a line from 72 to 540 is a candidate,
      // one ending at 300 is not. Without words near its middle height, or without two sides, the
      // line falls through and is added whole.
      if (gutter && x0 < *gutter && *gutter < x1) {
        const auto words = _line_words_near(rows, (y0 + y1) / 2);
        if (words && !words->empty()) {
          const auto sides = _split_at_gutter(*words, *gutter, _line_min_gap(y1 - y0));
          if (sides) {
            // Both sides share the whole line's voted style, top and bottom; only left and right
            // come from their own words.
            for (const auto* side : {&sides->first, &sides->second}) {
              std::vector<std::string> parts;
              double sx0 = std::numeric_limits<double>::infinity();
              double sx1 = -std::numeric_limits<double>::infinity();
              for (const auto& w : *side) {
                parts.push_back(w.text);
                sx0 = std::min(sx0, w.x0);
                sx1 = std::max(sx1, w.x1);
              }
              std::string st = _normalize_symbol_text(text::strip(text::join(parts, " ")));
              // A side without words leaves sx0 and sx1 infinite, so this skip has to come before
              // px casts them to int.
              if (st.empty()) continue;
              out.push_back(make_paragraph(std::move(st), style, px(sx0, scale), top, px(sx1, scale), bottom,
                                           page_width_px));
            }
            continue;
          }
        }
      }
      out.push_back(make_paragraph(std::move(t), style, px(x0, scale), top, px(x1, scale), bottom, page_width_px));
    }
  }
  _mark_headings(out);
  return out;
}

}  // namespace detail

std::vector<FillItem> _textlayer_lines_px(docbase::Page& page, double scale) {
  try {
    return detail::lines_px_from_text_dict(page.get_text_dict(), scale);
  } catch (...) {
    // The text structure cannot be read: the page gives no lines.
    return {};
  }
}

std::optional<std::vector<RowWord>> _line_words_near(const std::vector<WordRow>& line_words, double ycenter) {
  // A row from 100 to 112 takes centres from 98 to 114. Where widened bands overlap, the earlier
  // row in the list wins.
  for (const auto& row : line_words) {
    if (row.y0 - 2.0 <= ycenter && ycenter <= row.y1 + 2.0) return row.words;
  }
  return std::nullopt;
}

std::vector<ParagraphPtr> _paragraphs_from_textlayer(docbase::Page& page, const std::vector<BoxF>& table_boxes_px,
                                                     double scale, const std::optional<BoxF>& skip_bbox_px) {
  // Unlike for the line items above, a failure to read the text structure reaches the caller here.
  const auto& dict = page.get_text_dict();
  return detail::paragraphs_from_text_dict(
      dict, page.rect().width(), [&page] { return _text_words_by_line(page); }, table_boxes_px, scale,
      skip_bbox_px);
}

}  // namespace orvanta::pagemind
