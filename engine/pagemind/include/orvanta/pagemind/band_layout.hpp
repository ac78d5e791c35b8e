// Format-neutral records of the band layout, as the entry table hands them
// to writers that do not link pagemind (the OpenDocument writer).
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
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

// The first ink of a band the text over it keeps its distance from (a
// table, grid or columns band; `mode` and `rows` of items with a `box`), in
// page pixels down the page; none for a band of text or pictures.
template <class BandT>
std::optional<int> band_top_ink(const BandT& band) {
  if (band.mode != "table" && band.mode != "grid" && band.mode != "columns") return std::nullopt;
  std::optional<int> top;
  for (const auto& row : band.rows)
    for (const auto& item : row) top = std::min(top.value_or(item.box[1]), item.box[1]);
  return top;
}

// The top of a table or form grid standing in a stretch of text, in page
// pixels down the page; none for any other element or a table without a box.
inline std::optional<int> table_top_ink(const Element& el) {
  if (const auto box = grid_box(el)) return (*box)[1];
  return std::nullopt;
}

// A paragraph's lines as the page shows them: the boxes (page pixels) of
// its first and its last line, and how many lines it has.
struct ParagraphLines {
  BoxI first{}, last{};
  int count = 1;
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
  // How the page's type is scaled as written (LayoutPage::type_scale): its
  // distances down the page are scaled alike.
  double type_scale = 1.0;
  // How much more height the page's lines take written than they take on
  // the page, in points: each line whose type is written larger than the
  // pitch allows it takes the rest. The rooms between paragraphs give it up
  // first, so that the page's text stays on its sheet.
  double lines_over_pt = 0;
  double text_width_in() const { return width_in - left_in - right_in; }
  // The pitch as the sheet writes it, in points; 0 when not known.
  double line_pitch_pt() const { return text_scale > 0 ? line_pitch_px * text_scale * 72.0 : 0.0; }
  // A length down the page as the sheet writes it, in points.
  double down_pt(double px) const { return px * type_scale * text_scale * 72.0; }
  // The pitch of a paragraph's lines as the sheet writes it, in points: the
  // step from its first line to its last one shared out over its lines (a
  // page sets some paragraphs tighter than others), or the page's pitch for
  // a paragraph of one line or a step far from the page's; 0 when the
  // page's pitch is not known.
  double pitch_pt(const ParagraphLines& l) const {
    const double page = line_pitch_pt();
    if (page <= 0 || l.count < 2) return page;
    const double own = down_pt(centre(l.last) - centre(l.first)) / (l.count - 1);
    return own >= OWN_PITCH_MIN * page && own <= OWN_PITCH_MAX * page ? own : page;
  }
  // The room the page leaves between two paragraphs over what their lines
  // take, in points as the sheet writes it: `above_pt` and `below_pt` are
  // their type sizes as written. The middles of the upper one's last line
  // and the lower one's first stand as far apart on the sheet as on the
  // page; each line takes its paragraph's pitch, or a larger type its own
  // height. 0 where the pitch is not known, and where the room is no more
  // than letters with and without ascenders and descenders make of a line's
  // box.
  double space_pt(const ParagraphLines& above, double above_pt, const ParagraphLines& below,
                  double below_pt) const {
    const double pitch = line_pitch_pt();
    if (pitch <= 0) return 0.0;
    const double taken =
        (std::max(pitch_pt(above), LINE_HEIGHT_EM * above_pt) + std::max(pitch_pt(below), LINE_HEIGHT_EM * below_pt)) / 2.0;
    const double room = down_pt(centre(below.first) - centre(above.last)) - taken;
    return room > SPACE_NOISE * pitch ? room : 0.0;
  }
  // The space written between two paragraphs: their room, less what the
  // page's lines still take written over what they take on the page
  // (`owed`, from lines_over_pt, lowered by what this pair of lines takes
  // over the pitch, which their room has left out already, and by what the
  // room gives up).
  double room_pt(const ParagraphLines& above, double above_pt, const ParagraphLines& below, double below_pt,
                 double& owed) const {
    const double pitch = line_pitch_pt();
    owed = std::max(0.0, owed - (std::max(0.0, LINE_HEIGHT_EM * above_pt - pitch) +
                                 std::max(0.0, LINE_HEIGHT_EM * below_pt - pitch)) / 2.0);
    return give_up(space_pt(above, above_pt, below, below_pt), owed);
  }
  // The space written between the last ink of a band above (a table, text
  // columns) at `ink_px` down the page and the first paragraph of the text
  // under it (its lines `below`, its type `below_pt` as written): the room
  // the page leaves between them over what the paragraph's first line takes
  // and what the writer sets between them (`between_pt`, the empty
  // paragraph after a table), less what the page's lines still take over
  // (`owed`, as room_pt). 0 where the pitch is not known or the room is no
  // more than a line box's slack.
  double room_below_pt(double ink_px, const ParagraphLines& below, double below_pt, double between_pt,
                       double& owed) const {
    const double pitch = line_pitch_pt();
    if (pitch <= 0) return 0.0;
    const double room = down_pt(centre(below.first) - ink_px) -
                        std::max(pitch_pt(below), LINE_HEIGHT_EM * below_pt) / 2.0 - between_pt;
    return give_up(room > SPACE_NOISE * pitch ? room : 0.0, owed);
  }
  // The space written between the last paragraph of a stretch of text (its
  // lines `above`, its type `above_pt` as written) and a table or columns
  // band under it whose first ink stands at `ink_px` down the page: the
  // room the page leaves between them over what the paragraph's last line
  // takes, less what the page's lines still take over (`owed`, as room_pt).
  // A page of too few lines to tell a pitch (an invoice's title and parties
  // over its goods) has its line take a line of its type. 0 where the text's
  // scale is not known or the room is no more than a line box's slack.
  double room_above_pt(const ParagraphLines& above, double above_pt, double ink_px, double& owed) const {
    if (text_scale <= 0) return 0.0;
    const double line = std::max(pitch_pt(above), LINE_HEIGHT_EM * above_pt);
    const double room = down_pt(ink_px - centre(above.last)) - line / 2.0;
    return give_up(room > SPACE_NOISE * line ? room : 0.0, owed);
  }
  // A room less what the page's lines still take over (`owed`), which it
  // gives up as far as it reaches.
  static double give_up(double room, double& owed) {
    const double given = std::min(room, owed);
    owed -= given;
    return room - given;
  }
  // The height of a line of type as written, in type sizes; a room under
  // this share of the pitch is no space between paragraphs; how far a
  // paragraph's own pitch may stray from the page's.
  static constexpr double LINE_HEIGHT_EM = 1.15;
  static constexpr double SPACE_NOISE = 0.15;
  static constexpr double OWN_PITCH_MIN = 0.6, OWN_PITCH_MAX = 1.6;
  static double centre(const BoxI& b) { return (b[1] + b[3]) / 2.0; }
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

// The lines of paragraph `p` among `lines`, the records of its flow before
// its lines were merged: those standing within its height, the first the
// one whose top is the paragraph's, the last the lowest whose bottom is; a
// line starting below the one before it by half that one's height is a line
// of its own. The paragraph's own box where it is a line as read.
// The page's dots per inch at which its lines' indents are written. A sheet
// found within a photo is written at the scale its text is measured at: the
// picture's pixels are not the sheet's dots. A scan or a PDF page keeps its
// own resolution, as its type sizes do.
inline double indent_dpi(const LayoutPage& page, const PageSheet& s, double dpi) {
  const bool photographed = page.sheet[2] > page.sheet[0] && page.sheet[3] > page.sheet[1];
  return photographed && s.text_scale > 0 ? 1.0 / s.text_scale : dpi;
}

inline ParagraphLines paragraph_lines(const Paragraph& p, const std::vector<Element>& lines) {
  ParagraphLines out;
  out.first = out.last = BoxI{p.left, p.top, p.right, p.bottom};
  std::vector<BoxI> in;
  for (const auto& el : lines)
    if (const auto l = element_as<Paragraph>(el); l && l->top >= p.top && l->bottom <= p.bottom)
      in.push_back(BoxI{l->left, l->top, l->right, l->bottom});
  if (in.empty()) return out;
  std::sort(in.begin(), in.end(), [](const BoxI& a, const BoxI& b) { return a[1] < b[1]; });
  bool has_first = false, has_last = false;
  int row_top = in.front()[1], row_h = 0;
  out.count = 0;
  for (const BoxI& b : in) {
    if (out.count == 0 || b[1] > row_top + row_h / 2) {
      ++out.count;
      row_top = b[1];
      row_h = b[3] - b[1];
    }
    if (b[1] == p.top && !has_first) out.first = b, has_first = true;
    if (b[3] == p.bottom) out.last = b, has_last = true;
  }
  if (!has_first) out.first = in.front();
  if (!has_last) out.last = in.back();
  return out;
}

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
