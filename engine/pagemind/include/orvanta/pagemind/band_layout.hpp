// Format-neutral records of the band layout, as the entry table hands them
// to writers that do not link pagemind (the OpenDocument writer).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// What one export carries from its start through every pass that reads it
// (the body size for styles, the pages whose sizes are already prepared).
// Opaque outside pagemind: made by the entry new_export_context.
struct ExportContext;

// One element of a visual row with its box (left, top, right, bottom) in page pixels.
struct BandItem {
  BoxI box{};
  Element element;
};
// A visual row, left to right.
using BandItemRow = std::vector<BandItem>;

// A horizontal band of a page: mode "table", "picture", "grid" or "flow" and
// its rows top to bottom.
struct Band {
  std::string mode;
  std::vector<BandItemRow> rows;
};

// The sheet a flowing page is written on: its size and margins in inches,
// and how many inches of the written text one pixel of the page's text
// spans, so that a line of the page holds as many words on the sheet.
struct PageSheet {
  double width_in = 8.27, height_in = 11.69;
  double left_in = 0.79, right_in = 0.79, top_in = 0.79, bottom_in = 0.79;
  bool landscape = false;
  double text_scale = 0;  // inches per page pixel; 0: the page has no text to measure
  // The page point written at the margins' corner: its text's left edge and
  // its content's top; and the page's size in pixels.
  double text_left_px = 0, content_top_px = 0;
  double page_w_px = 0, page_h_px = 0;
  // The step from one text line to the next down the page, in page pixels,
  // scaled as the page's type is written (LayoutPage::type_scale); 0 where
  // the page has too few lines to tell.
  double line_pitch_px = 0;
  double text_width_in() const { return width_in - left_in - right_in; }
  // The pitch as the sheet writes it, in points; 0 when not known.
  double line_pitch_pt() const { return text_scale > 0 ? line_pitch_px * text_scale * 72.0 : 0.0; }
  // Where a point of the page stands on the sheet, in inches from the sheet's
  // top-left corner, and how long a length of the page is there: the page's
  // content as its text is written, or, without text to measure, the page
  // stretched over the sheet.
  double x_in(double x_px) const {
    return text_scale > 0 ? left_in + (x_px - text_left_px) * text_scale : x_px / page_w_px * width_in;
  }
  double y_in(double y_px) const {
    return text_scale > 0 ? top_in + (y_px - content_top_px) * text_scale : y_px / page_h_px * height_in;
  }
  double w_in(double px) const { return text_scale > 0 ? px * text_scale : px / page_w_px * width_in; }
  double h_in(double px) const { return text_scale > 0 ? px * text_scale : px / page_h_px * height_in; }
};

// Blocks set where they stand keep at most this much room free before the
// next block (inches): a line written a little wider than it was printed
// runs on into the gutter instead of wrapping.
inline constexpr double BLOCK_GUTTER_IN = 0.1;

// The widths (inches) of blocks side by side (each `cols` entry a block's
// left and right edge in page pixels, left to right) written on the sheet
// where they stand on the page: each block reaches from its left edge to the
// next one's, the first from the text's left edge, the last to the text's
// right edge. Empty where the sheet has no scale or the last block would not
// fit its room: the blocks are then spread over the text width.
inline std::vector<double> sheet_block_widths(const PageSheet& s, const std::vector<std::pair<int, int>>& cols) {
  if (s.text_scale <= 0 || cols.size() < 2) return {};
  std::vector<double> widths;
  double used = 0;
  for (size_t k = 1; k < cols.size(); ++k) {
    const double at = s.x_in(cols[k].first) - s.left_in;
    if (at <= used) return {};
    widths.push_back(at - used);
    used = at;
  }
  const double last = s.text_width_in() - used;
  if (last < s.w_in(cols.back().second - cols.back().first)) return {};
  widths.push_back(last);
  return widths;
}

// A picture of a page and its caption: the caption's lines, top to bottom,
// and the caption as the one paragraph a writer writes (its lines joined,
// centred when it stands centred under the picture, never a head).
struct PictureCaption {
  PicturePtr picture;
  std::vector<ParagraphPtr> lines;
  ParagraphPtr paragraph;
};

// The running header and footer paragraphs of a document, each ordered by top.
struct RunningBlocks {
  std::vector<ParagraphPtr> header;
  std::vector<ParagraphPtr> footer;
};

}  // namespace orvanta::pagemind
