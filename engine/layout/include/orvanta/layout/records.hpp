// The page records shared by recognition, the job runner, the writers and the
// searchable-PDF writer. Plain structs with public fields; no compiled code.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace orvanta {

inline constexpr int PDF_RENDER_DPI = 300;

// (x1, y1, x2, y2) = (left, top, right, bottom), y growing downwards.
using BoxI = std::array<int, 4>;
using BoxF = std::array<double, 4>;
// (row, first column, last column) or (column, first row, last row), inclusive.
using Span = std::array<int, 3>;
// A quadrilateral's corners, each (x, y): top-left, top-right, bottom-right,
// bottom-left.
using QuadI = std::array<std::array<int, 2>, 4>;

struct Paragraph {
  std::string text;
  double font_pt = 0.0;
  std::string align = "left";
  int top = 0;
  bool is_heading = false;
  bool bold = false;
  bool italic = false;
  std::string font_name;
  std::string kind = "paragraph";
  int left = 0;
  int right = 0;
  int bottom = 0;
  int indent_px = 0;
  int first_indent_px = 0;
  // Where the text after a tab starts (a row's second field), in page pixels
  // right of the left edge of the text it stands in; 0: the tab goes to the
  // right edge (the date at the end of a place's row).
  int tab_px = 0;
  std::string style;
  // Bookkeeping of the font passes of the writers.
  std::optional<double> font_pt0;   // size before the first standardisation
  bool font_unified = false;        // a unification pass fixed the size
  std::optional<double> fit_w_px;   // width the size was fitted at; 0 = none
};

struct Picture {
  cv::Mat image;  // RGB, RGBA or grey
  int top = 0;
  int dpi = 0;
  std::string align = "left";
  std::string kind = "picture";
  int left = 0;

  int width_px() const { return image.cols; }
  int height_px() const { return image.rows; }
  int right() const { return left + image.cols; }
  int bottom() const { return top + image.rows; }
};

using ParagraphPtr = std::shared_ptr<Paragraph>;
using PicturePtr = std::shared_ptr<Picture>;

struct CellPicture {
  int row = 0;
  int col = 0;
  PicturePtr picture;
};

using CellKey = std::pair<int, int>;  // (row, column)

struct Table {
  std::vector<std::vector<std::string>> rows;
  int top = 0;
  std::string kind = "table";
  std::optional<BoxI> bbox;
  std::optional<std::vector<double>> col_edges;
  std::optional<std::vector<double>> row_edges;
  bool borderless = false;
  std::optional<std::vector<CellPicture>> cell_pics;
  std::optional<std::map<CellKey, std::vector<ParagraphPtr>>> cell_paras;
  std::optional<int> merge_col;
  std::optional<std::vector<Span>> h_spans;
  std::optional<std::vector<Span>> v_spans;
  // The type size its cells' letters were measured at (points); none when
  // the page's letters could not tell it.
  std::optional<double> font_pt;
  // How the text of a cell stands in it where the page sets it otherwise
  // than at the left ("center", "right"), by the cell's (row, column) as in
  // `rows` (a merged cell by its first); none when nothing was measured.
  std::optional<std::map<CellKey, std::string>> cell_align;
  // The columns the page draws no rules around, by index, in a table that
  // is ruled otherwise (the labels a form prints beside its box of codes,
  // each on the row of its code); the rule between such a column and a
  // ruled one is the ruled one's. None when every column is ruled as
  // `borderless` says.
  std::optional<std::vector<int>> unruled_cols;

  int n_rows() const { return static_cast<int>(rows.size()); }
  int n_cols() const {
    size_t n = 0;
    for (const auto& r : rows) n = std::max(n, r.size());
    return static_cast<int>(n);
  }
};

struct FormLine {
  std::string text;
  double font_pt = 10.0;
  bool bold = false;
  bool italic = false;
  std::string font_name;
  std::string align = "left";
  double space_before_pt = 0.0;
};

struct FormCell {
  int r0 = 0;
  int c0 = 0;
  int r1 = 0;
  int c1 = 0;
  std::string text;
  double font_pt = 10.0;
  bool bold = false;
  bool italic = false;
  std::string font_name;
  std::string align = "left";
  std::vector<FormLine> lines;
  // Whether the form draws a rule on that side.
  bool top = true;
  bool right = true;
  bool bottom = true;
  bool left = true;
};

struct FormTable {
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<FormCell> cells;
  int dpi = PDF_RENDER_DPI;
  std::string kind = "form_table";

  int ncol() const { return static_cast<int>(xs.size()) - 1; }
  int nrow() const { return static_cast<int>(ys.size()) - 1; }
  int left() const { return xs.empty() ? 0 : static_cast<int>(xs.front()); }
  int right() const { return xs.empty() ? 0 : static_cast<int>(xs.back()); }
  int top() const { return ys.empty() ? 0 : static_cast<int>(ys.front()); }
  int bottom() const { return ys.empty() ? 0 : static_cast<int>(ys.back()); }
};

using TablePtr = std::shared_ptr<Table>;
using FormTablePtr = std::shared_ptr<FormTable>;

// A page element. Identity matters (a paragraph moved into a table cell is the
// same record in both lists), so elements are shared pointers.
using Element = std::variant<ParagraphPtr, TablePtr, PicturePtr, FormTablePtr>;

// The `kind` string of an element ("paragraph", "table", "picture", "form_table").
inline const std::string& kind_of(const Element& e) {
  return std::visit([](const auto& p) -> const std::string& { return p->kind; }, e);
}
template <class T>
std::shared_ptr<T> element_as(const Element& e) {
  if (auto p = std::get_if<std::shared_ptr<T>>(&e)) return *p;
  return nullptr;
}

// The box of a table or a form grid in page pixels (left, top, right,
// bottom): a table's recognised box, a form's outer rules. None for any other
// element, a table without a box, or a form short of a column or a row.
inline std::optional<BoxI> grid_box(const Element& e) {
  if (auto t = element_as<Table>(e)) return t->bbox;
  if (auto f = element_as<FormTable>(e); f && f->ncol() > 0 && f->nrow() > 0)
    return BoxI{f->left(), f->top(), f->right(), f->bottom()};
  return std::nullopt;
}

struct LayoutPage {
  int page_number = 0;  // counted from 1
  std::vector<Element> elements;
  int width_px = 0;
  int height_px = 0;
  int dpi = PDF_RENDER_DPI;
  bool flow = false;
  bool text_layer = false;
  bool doc_normalized = false;
  int rotation = 0;  // clockwise quarter turn applied: 0, 90, 180, 270
  double skew_deg = 0.0;
  // The photographed sheet within the picture (its table-top surround left
  // out), in page pixels; all zero when the picture is the sheet.
  BoxI sheet{};
  // That sheet's outline as the photo shows it, a sheet seen at a slant
  // leaning and narrowing: its four corners in page pixels; all zero when
  // not known (then `sheet` alone).
  QuadI sheet_corners{};
  // The factor an export scaled the page's type sizes by to write it as
  // flowing text (a page of very large type brought to a body size); its
  // line pitch follows. 1 as recognised.
  double type_scale = 1.0;
};

// The per-page map between the driver and the image pipeline.
struct PageMeta {
  std::optional<bool> osd_pending;
  // In: the resolution Tesseract is told for the page where its source is
  // a camera's photo; none: the page's own.
  std::optional<int> told_dpi;
  std::optional<int> rotation;
  std::optional<double> skew_deg;
  std::optional<BoxI> sheet;
  std::optional<QuadI> sheet_corners;
};

// One Tesseract word: box, stripped text (never empty), confidence / 100, and
// Tesseract's (block_num, par_num, line_num). type_top and type_height are
// the rows its letters' type is measured by where its ink fills fewer rows
// than its box (Tesseract drew the box taller than the letters); a
// type_height of 0 means the box's own rows.
struct TessWord {
  BoxI box{};
  std::string text;
  double score = 0.0;
  std::array<int, 3> key{};
  int type_top = 0;
  int type_height = 0;
};

// One Tesseract line; conf on Tesseract's 0..100 scale (median of its words),
// h the median height of its words. type_h is the height a full line of its
// type would have, judged from its words and the letters they hold; 0 when
// not known (a line that was not read as words).
struct TessLine {
  BoxI bbox{};
  std::string text;
  double conf = 0.0;
  double h = 0.0;
  int seq = 0;
  double type_h = 0.0;
};

// A detected text line: box, text, score 0..1.
struct TextLine {
  BoxI box{};
  std::string text;
  double score = 0.0;
};

// One visual row of words across the page, in page pixels.
struct RowWord {
  double x0 = 0;
  double x1 = 0;
  std::string text;
};
struct WordRow {
  double y0 = 0;
  double y1 = 0;
  std::vector<RowWord> words;
};

// A grid pair (row edges, column edges).
struct GridEdges {
  std::vector<int> row_edges;
  std::vector<int> col_edges;
};

// A table grid found from drawn lines. The two-field form leaves `wavy` false.
struct RuledGrid {
  GridEdges edges;
  BoxI box{};
  bool wavy = false;
};

// A word of a PDF text layer, in PDF points, origin top-left, y downward.
struct PageWord {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
  std::string text;
  int block = 0;
  int line = 0;
  int word = 0;
};

}  // namespace orvanta
