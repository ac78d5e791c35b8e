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
  // The step from one text line to the next down the page, in page pixels;
  // 0 where the page has too few lines to tell.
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
