// The WordprocessingML building blocks the page emitters write with: element
// boxes and units, paragraphs, pictures, frames and floating tables, borders
// and margins, column widths, ordinary, compact positioned and form tables.
//
// Every operation appends to the container it is given, or changes the XML
// of the one paragraph, table or cell it is given, and returns what it made;
// the page records are only read. No state survives a call.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docx/export_context.hpp"
#include "lines/elem_box.hpp"
#include "orvanta/docx/docx.hpp"
#include "orvanta/layout/records.hpp"
#include "orvanta/pagemind/pagemind.hpp"

namespace orvanta::pagemind {

namespace detail {

// The 30 code points removed from text before it is written: U+0000-U+0008,
// U+000B, U+000C, U+000E-U+001F and U+007F.
bool XML_BAD(char32_t c);

// An element's `align` word to the paragraph alignment (w:jc); any other word,
// in any other case or spelling, means left.
inline const std::map<std::string, std::string, std::less<>> ALIGN_MAP = {
    {"left", "left"}, {"center", "center"}, {"right", "right"}, {"justify", "both"}};
std::string align_jc(std::string_view align);

// White space as the table measures see it (U+0009-U+000D, U+001C-U+0020,
// U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000).
bool is_text_space(char32_t c);

inline constexpr double TABLE_CELL_PAD_IN = 0.08;
// The width of a ruled table's two side rules (half a point each) that a
// cell's text cannot use.
inline constexpr double TABLE_RULES_IN = 1.0 / 72;
// The side margin of a cell of a table set smaller to fit (_band_table_fit).
inline constexpr double TABLE_FIT_PAD_IN = 0.03;
inline constexpr double TABLE_MIN_COL_IN = 0.8;
inline constexpr double TABLE_MIN_COL_ABS_IN = 0.22;
inline constexpr double FORM_LINE_H = 1.22;
inline constexpr double FORM_MIN_PT = 4.5;

}  // namespace detail

// --- Units and safe text (element boxes: lines/elem_box.hpp) -------------

// Nearest whole twips of `px` page pixels at `dpi` (1 when below 1), half to even.
long _px_to_twips(double px, int dpi);

// The container's first paragraph when `reuse_first` is set and it has no run
// and no text; otherwise a new paragraph at the container's end.
docx::Paragraph _fresh_para(docx::Container container, bool reuse_first);

// The text without the code points of XML_BAD.
std::string _xml_safe(std::string_view text);

// --- Paragraphs and pictures ---------------------------------------------

// A paragraph of one run. A style the document has gives size, face and
// weight, but a head is written at its own size (`font_pt`, or its record's)
// and a paragraph of any other style at `font_pt` when one is given;
// without a style, `font_pt` or the record's size, face and weight.
docx::Paragraph _render_paragraph(docx::Container container, const Paragraph& el,
                                  bool reuse_first = false,
                                  std::optional<double> font_pt = std::nullopt);

docx::Paragraph _render_picture(docx::Container container, const Picture& el,
                                bool reuse_first = false, double max_width_in = 6.0);

// A picture through _render_picture, a paragraph through _render_paragraph.
docx::Paragraph _render_block(docx::Container container, const Element& el,
                              bool reuse_first = false);

// --- Frames and floating tables -------------------------------------------

void _set_frame(docx::Paragraph p, long x_tw, long y_tw, long w_tw, const char* wrap = "none");
// `vert_anchor`: what `y_tw` counts from, "page" or "margin" (the same edge
// on a page without margins).
void _set_table_position(docx::Table table, long x_tw, long y_tw, const char* vert_anchor = "page");

// --- Borders and cell margins ---------------------------------------------

void _set_table_borderless(docx::Table table);
void _set_cell_borders(docx::Cell cell, bool top, bool right, bool bottom, bool left);
void _set_form_cell_margins(docx::Table table, long lr_dxa = 36, long tb_dxa = 10);

// --- Column widths ---------------------------------------------------------

void _apply_fixed_col_widths(docx::Table table, const std::vector<double>& widths_in);
void _set_col_widths(docx::Table table, const std::vector<double>& widths_in);
void _apply_table_widths(docx::Table table, const Table& el, int dpi);

// Each column's least width: its longest word at `body_pt`, the cell's side
// margins of `pad_in` each and, in a ruled table, its rules; within
// TABLE_MIN_COL_ABS_IN..`cap_in`.
std::vector<double> _table_col_mins_in(const Table& el, double body_pt, double cap_in,
                                       double pad_in = detail::TABLE_CELL_PAD_IN);
std::vector<double> _table_col_volume_in(const Table& el, double body_pt);
// The size a table's cells are written at: the type measured on its cells,
// else the export's body size.
double _table_cell_pt(const ExportContext& ctx, const Table& el);
// One width per column, the cells' margins and rules included, together
// filling `text_width_in`; words are measured at the table's cell size
// (_table_cell_pt).
std::vector<double> _table_widths_in(const ExportContext& ctx, const Table& el,
                                     double text_width_in);
// The same with words measured at `measure_pt`, in cells of side margins
// `pad_in`.
std::vector<double> _table_widths_at(const Table& el, double text_width_in, double measure_pt,
                                     double pad_in = detail::TABLE_CELL_PAD_IN);

// The cell size at which a table that would come out much taller than it
// stood on the scan, or whose longest words would not fit its columns with
// the usual cell margins, takes about the room it took there in cells of
// narrow margins (never above `body_pt`, never below MIN_FONT_PT); nothing
// when the table fits at `body_pt` (its cell size) or its scan geometry is
// not known.
std::optional<TableFit> _band_table_fit(const Table& el, double text_width_in, double body_pt);

// --- Tables ---------------------------------------------------------------

// The table written at the end of the container, or nothing for a record
// without rows or columns. A text width (non-zero) gives content-driven
// fixed widths; without one the scan geometry may set the widths.
std::optional<docx::Table> _render_table(const ExportContext& ctx, docx::Container container,
                                         const Table& el,
                                         std::optional<double> text_width_in = std::nullopt);

// Rewrites a positioned table that would overflow its box into exact rows and
// cell sizes fitted to them.
void _compact_positioned_table(docx::Table table, const Table& el, int dpi, double cap_pt = 12.0);

// --- Form cells and form tables --------------------------------------------

std::vector<FormLine> _form_cell_lines(const FormCell& fc);
std::vector<double> _form_cell_fit_pts(const std::vector<FormLine>& flines, double width_in,
                                       int dpi, double height_in = 0.0);
double _form_cell_need_pt(const std::vector<FormLine>& flines, const std::vector<double>& fits,
                          double width_in, int dpi);
void _fill_form_cell(docx::Cell cell, const FormCell& fc, double width_in, int dpi,
                     double height_in = 0.0);

std::optional<docx::Table> _render_form_table(docx::Container container, const FormTable& ft);

}  // namespace orvanta::pagemind
