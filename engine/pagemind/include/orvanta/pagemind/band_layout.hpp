// Format-neutral records of the band layout, as the entry table hands them
// to writers that do not link pagemind (the OpenDocument writer).
#pragma once

#include <algorithm>
#include <cmath>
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
  // height. A page of too few lines to tell a pitch (an invoice's title and
  // parties over its goods) has each line take a line of its type. 0 where
  // the text's scale is not known, and where the room is no more than
  // letters with and without ascenders and descenders make of a line's box.
  double space_pt(const ParagraphLines& above, double above_pt, const ParagraphLines& below,
                  double below_pt) const {
    double noise = 0;
    const double room = pair_room_pt(above, above_pt, below, below_pt, noise);
    return room > noise ? room : 0.0;
  }
  // The space written between two paragraphs: their room, less what the
  // page's lines still take written over what they take on the page
  // (`owed`, from lines_over_pt, lowered by what this pair of lines takes
  // over the pitch, which their room has left out already, and moved by
  // what the room gives up or leaves unwritten; see settle).
  double room_pt(const ParagraphLines& above, double above_pt, const ParagraphLines& below, double below_pt,
                 double& owed) const {
    const double pitch = line_pitch_pt();
    if (owed > 0)
      owed = std::max(0.0, owed - (std::max(0.0, LINE_HEIGHT_EM * above_pt - pitch) +
                                   std::max(0.0, LINE_HEIGHT_EM * below_pt - pitch)) / 2.0);
    double noise = 0;
    const double room = pair_room_pt(above, above_pt, below, below_pt, noise);
    return text_scale > 0 ? settle(room, noise, owed) : 0.0;
  }
  // The space written between the last ink of a band above (a table, text
  // columns) at `ink_px` down the page and the first paragraph of the text
  // under it (its lines `below`, its type `below_pt` as written): the room
  // the page leaves between them over what the paragraph's first line takes
  // and what the writer sets between them (`between_pt`, the empty
  // paragraph after a table), less what the page's lines still take over
  // (`owed`, as room_pt); without a pitch, the line takes a line of its
  // type. 0 where the text's scale is not known or the room is no more than
  // a line box's slack.
  double room_below_pt(double ink_px, const ParagraphLines& below, double below_pt, double between_pt,
                       double& owed) const {
    if (text_scale <= 0) return 0.0;
    const double pitch = line_pitch_pt();
    const double line = std::max(pitch_pt(below), LINE_HEIGHT_EM * below_pt);
    const double room = down_pt(centre(below.first) - ink_px) - line / 2.0 - between_pt;
    return settle(room, SPACE_NOISE * (pitch > 0 ? pitch : line), owed);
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
    return settle(room, SPACE_NOISE * line, owed);
  }
  // The room written for a room the page leaves (`room`, in points, below 0
  // where two lines stand closer on the page than the lines they are
  // written in take): a room over the `noise` of line boxes is written less
  // what the page's text still owes (`owed`, what it stands lower written
  // than on the page), as far as it reaches; a smaller one is written as
  // none, and the text under it stands as much lower, or higher, than on
  // the page. A photo's lines, their boxes bent and some read in two
  // pieces, stand closer than the lines they make, and a list of them would
  // push the page's foot off its sheet: the rooms further down give that up.
  // A room is never written larger than the page leaves it.
  static double settle(double room, double noise, double& owed) {
    if (room <= noise) {
      owed -= room;
      return 0.0;
    }
    const double given = std::clamp(owed, 0.0, room);
    owed -= given;
    return room - given;
  }
  // The room between two paragraphs as space_pt measures it, and the noise
  // of line boxes it must pass to be a room (`noise`).
  double pair_room_pt(const ParagraphLines& above, double above_pt, const ParagraphLines& below, double below_pt,
                      double& noise) const {
    if (text_scale <= 0) return 0.0;
    const double taken =
        (std::max(pitch_pt(above), LINE_HEIGHT_EM * above_pt) + std::max(pitch_pt(below), LINE_HEIGHT_EM * below_pt)) / 2.0;
    const double pitch = line_pitch_pt();
    noise = SPACE_NOISE * (pitch > 0 ? pitch : taken);
    return down_pt(centre(below.first) - centre(above.last)) - taken;
  }
  // The height of a line of type as written, in type sizes; a room under
  // this share of the pitch is no space between paragraphs; how far a
  // paragraph's own pitch may stray from the page's.
  static constexpr double LINE_HEIGHT_EM = 1.15;
  // The height of the empty paragraph that must follow a table or a band of
  // columns where the sheet measures the page's rooms: the room the page
  // leaves under the band is written as the space before the text after
  // it, and a line of type in between would push the rest of the page down
  // by as much, band by band.
  static constexpr double BAND_END_PT = 1.0;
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

// The median height of the text lines among `els`, in page pixels (each
// taken as at least 1); 10 where there is none. A gap of one and a half of
// it between two lines of a flow is a large one.
inline double median_line_h(const std::vector<Element>& els) {
  std::vector<double> hs;
  for (const auto& el : els)
    if (const auto p = element_as<Paragraph>(el)) hs.push_back(std::max(1, p->bottom - p->top));
  if (hs.empty()) return 10.0;
  std::sort(hs.begin(), hs.end());
  const size_t n = hs.size();
  return n % 2 ? hs[n / 2] : (hs[n / 2 - 1] + hs[n / 2]) / 2.0;
}

// The widths of a band's columns (each `cols` entry a column's left and
// right edge in page pixels, left to right) laid across `text_w` (in any
// unit): each column reaches to the next one's left edge, so that every
// column starts at its place on the scan, the band's left to right edge
// spread over the width.
inline std::vector<double> band_col_widths(const std::vector<std::pair<int, int>>& cols, double text_w) {
  std::vector<double> widths;
  if (cols.empty()) return widths;
  const double span = std::max(1, cols.back().second - cols.front().first);
  for (size_t k = 0; k < cols.size(); ++k) {
    const int right = k + 1 < cols.size() ? cols[k + 1].first : cols[k].second;
    widths.push_back((right - cols[k].first) / span * text_w);
  }
  return widths;
}

// The columns of a grid band: those found (`cols`), or, with fewer than
// two, one column from the leftmost to the rightmost edge of its items.
template <class RowT>
std::vector<std::pair<int, int>> grid_band_columns(std::vector<std::pair<int, int>> cols,
                                                   const std::vector<RowT>& rows) {
  if (cols.size() >= 2) return cols;
  int lo = 0, hi = 0;
  bool first = true;
  for (const auto& row : rows)
    for (const auto& item : row) {
      lo = first ? item.box[0] : std::min(lo, item.box[0]);
      hi = first ? item.box[2] : std::max(hi, item.box[2]);
      first = false;
    }
  return {{lo, hi}};
}

// The grid column an item whose box runs from `left` to `right` goes into:
// the first that holds its middle, else the one whose edge is nearest to it.
inline size_t grid_column_of(const std::vector<std::pair<int, int>>& cols, int left, int right) {
  const double cx = (left + right) / 2.0;
  size_t best = 0;
  double best_d = 0;
  for (size_t k = 0; k < cols.size(); ++k) {
    const double l = cols[k].first, r = cols[k].second;
    const double d = (l <= cx && cx <= r) ? 0.0 : std::min(std::abs(cx - r), std::abs(cx - l));
    if (k == 0 || d < best_d) {
      best = k;
      best_d = d;
    }
  }
  return best;
}

// The elements of a columns band's rows, column by column (`cols` left to
// right): an item goes to the first column whose right edge its middle
// does not pass, the last column takes the rest.
template <class RowT>
std::vector<std::vector<Element>> column_elements(const std::vector<RowT>& rows,
                                                  const std::vector<std::pair<int, int>>& cols) {
  std::vector<std::vector<Element>> per_col(cols.size());
  for (const auto& row : rows)
    for (const auto& item : row) {
      const double cx = (item.box[0] + item.box[2]) / 2.0;
      size_t k = 0;
      while (k + 1 < cols.size() && cx > cols[k].second) ++k;
      per_col[k].push_back(item.element);
    }
  return per_col;
}

// The room over the first line of a column of a band that holds one table
// with lines beside it (a form's box of codes right of its parties' lines),
// in points as the sheet `s` writes it: the column's lines start as far
// below the band's top (the table's) as on the page, where both start at
// the top of their cells. 0 for a column that starts with the table, for
// any other band, and where the text's scale is not known.
template <class RowT>
double beside_table_lead_pt(const PageSheet& s, const std::vector<RowT>& rows, const std::vector<Element>& column) {
  int tables = 0, top = 0;
  bool any = false;
  for (const auto& row : rows)
    for (const auto& item : row) {
      if (kind_of(item.element) == "table") ++tables;
      top = any ? std::min(top, item.box[1]) : item.box[1];
      any = true;
    }
  const auto first = column.empty() ? nullptr : element_as<Paragraph>(column.front());
  if (tables != 1 || !first || s.text_scale <= 0) return 0.0;
  return std::max(0.0, s.down_pt(first->top - top));
}

// A writer's walk down a page's bands, top to bottom: each band's elements
// and bottom, and what the text of a flowing band keeps its distance from:
// the last ink of a table, grid or columns band written right above it, and
// the pictures floated out of the flow since the flow's last band.
class BandWalk {
 public:
  // The band's elements, row by row and left to right.
  std::vector<Element> elements;
  // The lowest bottom of the band's items, in page pixels (0 for none).
  int bottom = 0;
  // The last ink of the table, grid or columns band written right above
  // this one, in page pixels.
  std::optional<int> ink_above;

  // Steps on to `band` (mode and rows of items with a box and an element).
  // A picture band takes no part in the flow: the text under it measures
  // from the flow's band above.
  template <class BandT>
  void enter(const BandT& band) {
    elements.clear();
    bottom = 0;
    for (const auto& row : band.rows)
      for (const auto& item : row) {
        elements.push_back(item.element);
        bottom = std::max(bottom, static_cast<int>(item.box[3]));
      }
    ink_above = std::exchange(ink_, std::nullopt);
    flow_above_ = flow_bottom_;
    floated_above_.reset();
    if (band.mode != "picture") {
      flow_bottom_ = bottom;
      floated_above_ = std::exchange(floated_, std::nullopt);
    }
  }
  // The band entered last was written as a block (a table, grid or columns
  // band): the text under it keeps its distance from its last ink.
  void written_as_block() { ink_ = bottom; }
  // A picture was floated out of the flow; its bottom stands at `bottom_px`.
  void floated(int bottom_px) { floated_ = std::max(floated_.value_or(bottom_px), bottom_px); }
  // The space before the band's first paragraph, in points: text standing
  // under pictures floated since the flow's last band starts as far below
  // that band (or the page's content top) as on the page; 0 otherwise.
  double lead_pt(const PageSheet& sheet) const {
    if (!floated_above_) return 0.0;
    for (const auto& el : elements)
      if (const auto p = element_as<Paragraph>(el)) {
        if (p->top < *floated_above_) return 0.0;
        return sheet.h_in(p->top - flow_above_.value_or(static_cast<int>(sheet.content_top_px))) * 72.0;
      }
    return 0.0;
  }

 private:
  std::optional<int> flow_bottom_, flow_above_;  // of the last band the flow holds, and of the one before this
  std::optional<int> floated_, floated_above_;   // of the pictures floated since, and of those over this band
  std::optional<int> ink_;
};

// The room a writer sets around the paragraphs of one flowing stretch, from
// the top of the stretch down: the page's room between two paragraphs over
// what their lines take, a blank paragraph for a large gap, the distance of
// the stretch's first paragraph from the band of ink right above it, and of
// a paragraph from a table right under it.
class FlowRooms {
 public:
  // What goes with one paragraph, in points.
  struct Room {
    bool blank = false;      // a blank paragraph before it stands for a large gap
    double blank_pt = 0.0;   // that blank paragraph's height (0: its empty line's own)
    double before_pt = 0.0;  // space before the paragraph
    double after_pt = 0.0;   // space after it
  };

  // `sheet`: the page's sheet, or none where rooms are not measured (then
  // only the blank paragraphs stand for gaps); `owed`: how much lower the
  // page's text stands written than on the page, shared by all stretches of
  // the page (PageSheet::room_pt, PageSheet::settle); `line_h_px`: the page's usual line height, a gap
  // of one and a half of it is a large one; `band_end_pt`: the height of
  // the empty paragraph the writer sets after a band, which takes its share
  // of the room under the band; `after_band`: the last ink of a table, grid or columns band right above
  // the stretch; `lead_pt`: the space before the stretch's first paragraph
  // where it stands under floated pictures (0: none).
  FlowRooms(const PageSheet* sheet, double& owed, double line_h_px, double band_end_pt,
            std::optional<int> after_band = std::nullopt, double lead_pt = 0.0)
      : sheet_(sheet), owed_(owed), line_h_(line_h_px), band_end_pt_(band_end_pt), after_band_(after_band),
        lead_pt_(lead_pt) {}

  // The room of the next paragraph down the stretch, `p` with its lines as
  // the page shows them and `size_pt` its type as written; `ink_below` the
  // first ink of a table right under it, if any.
  Room paragraph(const Paragraph& p, const ParagraphLines& lines, double size_pt, std::optional<int> ink_below) {
    Room r;
    double space = above_ && sheet_ ? sheet_->room_pt(above_lines_, above_pt_, lines, size_pt, owed_) : 0.0;
    // The text's first paragraph under a table or columns band stands as far
    // below the band's last ink as on the page; the empty paragraph written
    // after the band takes its share.
    if (after_band_ && sheet_ && !bottom_ && !above_ && lead_pt_ <= 0)
      space = sheet_->room_below_pt(*after_band_, lines, size_pt, band_end_pt_, owed_);
    after_band_.reset();
    if (bottom_ && static_cast<int>((p.top - *bottom_) / std::max(1.0, 1.5 * line_h_)) > 0) {
      r.blank = true;
      // (a gap whose room the text above has taken up is a blank of no
      // height where the sheet measures rooms, not a line of body type)
      r.blank_pt = space > 0 || !sheet_ || sheet_->text_scale <= 0 ? space : PageSheet::BAND_END_PT;
      space = 0.0;
    }
    r.before_pt = lead_pt_ > 0 ? lead_pt_ : space;
    lead_pt_ = 0.0;
    // A paragraph over a table stands as far above the table's first ink as
    // on the page.
    if (ink_below && sheet_) r.after_pt = sheet_->room_above_pt(lines, size_pt, *ink_below, owed_);
    bottom_ = p.bottom;
    above_ = true;
    above_lines_ = lines;
    above_pt_ = size_pt;
    return r;
  }
  // Another element was written: a picture or a form grid, whose bottom is
  // `bottom`, or a table record, which has none of its own. The room under
  // it is not measured.
  void element(std::optional<int> bottom) {
    bottom_ = bottom;
    above_ = false;
    after_band_.reset();
  }

 private:
  const PageSheet* sheet_;
  double& owed_;
  double line_h_, band_end_pt_;
  std::optional<int> after_band_;
  double lead_pt_;
  // The bottom the next paragraph's gap is measured from, while known.
  std::optional<int> bottom_;
  // The paragraph written last, while it is the element written last: its
  // last line and its type as written.
  bool above_ = false;
  ParagraphLines above_lines_;
  double above_pt_ = 0.0;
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
