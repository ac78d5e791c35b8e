// Band layout of a page and the page emitters.
//
// The analysis (rows, bands, columns, which pictures are kept, attached to
// tables or turned into slabs, the sheet and the text width) is free of DOCX
// types so the OpenDocument writer cuts pages the same way; the emitters and
// the floating pictures write into a docx::Document.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "docx/export_context.hpp"
#include "orvanta/docx/docx.hpp"
#include "orvanta/layout/records.hpp"
#include "orvanta/pagemind/band_layout.hpp"

namespace orvanta::pagemind {

namespace detail {

inline constexpr double BAND_ROW_TOL = 0.6;
inline constexpr double BAND_SIDE_GAP = 0.12;
inline constexpr double BAND_COL_GAP = 0.02;
inline constexpr double BAND_COL_TOL = 0.06;
inline constexpr int BAND_MAX_COLS = 4;
inline constexpr int BAND_MAX_IN_ROW = 3;
// A table narrower than this share of the text width is written at its own width.
inline constexpr double NARROW_TABLE_SHARE = 0.5;

// Text columns: the least gutter (in median line heights, and as a share of
// the page width; the larger counts), the least column width (share of the
// page width), the lines and median words per line every column holds, and
// how far short of a column's right edge (share of its width) a line may end
// and still count as a full line (at least half of them are).
inline constexpr double TEXT_GUTTER_H = 0.6;
inline constexpr double TEXT_GUTTER_W = 0.008;
inline constexpr double TEXT_COL_MIN_W = 0.15;
inline constexpr int TEXT_COL_MIN_LINES = 3;
inline constexpr double TEXT_COL_MIN_WORDS = 4.0;
inline constexpr double TEXT_COL_FULL = 0.2;

// Blocks of lines side by side (the halves of a signature block): the lines
// every block holds at least, its least width (share of the page width;
// TEXT_COL_MIN_W when the rows pair up), and when the rows pair up (this
// share of them has a text in every block) the most median words of a block
// that then reads as labels.
inline constexpr int BLOCK_MIN_LINES = 3;
inline constexpr double BLOCK_COL_MIN_W = 0.05;
inline constexpr double BLOCK_PAIRED = 0.8;
inline constexpr double BLOCK_LABEL_WORDS = 3.0;
// Words of the longest line of a block at least.
inline constexpr double BLOCK_PHRASE_WORDS = 3.0;

inline constexpr double BAND_MIN_PIC = 0.001;
inline constexpr int BAND_PIC_MAX_LINES = 2;

inline constexpr long EMU_IN = 914400;
inline constexpr double A4_W_IN = 8.27;
inline constexpr double A4_H_IN = 11.69;

inline constexpr double SIDE_PIC_MIN_H = 2.5;
inline constexpr int SIDE_PIC_MIN_ROWS = 2;

// A page of unknown size counts as this many pixels.
inline constexpr int UNKNOWN_PAGE_W = 2000;
inline constexpr int UNKNOWN_PAGE_H = 2800;

}  // namespace detail

// --- Rows and bands ----------------------------------------------------------

struct RowEntry {
  BoxI box;
  Element element;
};
using BandRow = std::vector<RowEntry>;
struct PageBand {
  std::string mode;  // "table", "picture", "grid", "columns" or "flow"
  std::vector<BandRow> rows;
};
using ColumnInterval = std::pair<int, int>;

std::vector<BandRow> _page_rows(const std::vector<Element>& els, int page_w);
std::vector<std::pair<int, int>> _row_gaps(const BandRow& row, int page_w);
std::string _row_kind(const BandRow& row, int page_w);
bool _stable_column(const std::vector<BandRow>& rows, int page_w);
// The page's elements in bands, but for the lines that stand wholly within a
// kept picture: the picture shows them.
std::vector<PageBand> _page_bands(const LayoutPage& page);
std::vector<ColumnInterval> _band_columns(const std::vector<BandRow>& rows, int page_w);
// The text columns of a band, left to right, split at the gutters that no box
// crosses; empty unless every column holds running text, or each holds a
// block of lines of its own (not labels beside their values), or each holds
// one of the tables side by side that end the band (_band_table_columns),
// or the band is a table with lines beside it (_band_beside_table_columns).
std::vector<ColumnInterval> _band_text_columns(const std::vector<BandRow>& rows, int page_w);
// Tables side by side (side_tables.cpp): the columns of a band whose last
// row holds two or more tables, one to a column, and whose rows above hold
// lines each over one of them (their titles); empty for any other band.
std::vector<ColumnInterval> _band_table_columns(const std::vector<BandRow>& rows, int page_w);
// Runs [first, last) of rows that are such a band: a row of "table" mode
// with the rows of title lines right over it (up to two, of modes "flow"
// and "grid").
std::vector<std::pair<size_t, size_t>> _side_table_runs(const std::vector<BandRow>& rows,
                                                        const std::vector<std::string>& modes, int page_w);
// A table with lines of text beside it (side_tables.cpp; a form's box of
// codes right of its parties' lines): the columns of a band whose rows hold
// one table and lines each clear of it by a gutter, the lines left of it
// in one column, those right of it in another; empty for any other band.
std::vector<ColumnInterval> _band_beside_table_columns(const std::vector<BandRow>& rows, int page_w);
// Runs [first, last) of rows that are such a band: a row of "table" mode
// with the rows (of modes "flow" and "grid") whose middles stand level with
// its table, above and below it, and under it the lines that go on at the
// pitch of those beside it (a column longer than the table).
std::vector<std::pair<size_t, size_t>> _beside_table_runs(const std::vector<BandRow>& rows,
                                                          const std::vector<std::string>& modes, int page_w);
// Whether the band's text columns are blocks of lines side by side (or
// tables side by side) rather than running text: their lines are written as
// they stand, never joined to the lines under them (the pieces of one row
// are one line), and each column at its place on the page.
bool _band_side_blocks(const std::vector<BandRow>& rows, int page_w);
// Runs [first, last) of rows (of modes "flow" and "grid", given per row) that
// form text columns, top to bottom.
std::vector<std::pair<size_t, size_t>> _text_column_runs(const std::vector<BandRow>& rows,
                                                         const std::vector<std::string>& modes, int page_w);

// --- Pictures: keeping, attaching, slabs ------------------------------------------

bool _band_keep_picture(const Picture& el, const LayoutPage& page);
void _attach_pictures_to_tables(LayoutPage& page);
int _edge_index(const std::optional<std::vector<double>>& edges, double v, int n, double lo, double hi);
void _side_picture_slabs(LayoutPage& page);

// A kept picture's caption (captions.cpp): the one or two short lines right
// under it and within its width, centred under it or shorter than it, with
// no more text of its width right below them. The writers write a caption
// with its picture, not among the lines of the text beside it.
std::vector<PictureCaption> _picture_captions(const LayoutPage& page);
// The lines read on a kept picture (their centre on it: letters of a
// drawing) or right beside it (a chart's legend: up to eight lines of up to
// five words within five of its lines' heights of its edge, at its height,
// where no running text stands beside it). They are made plain: no heads,
// not bold, a legend's lines all of their median size; the writers write
// them as such.
std::vector<ParagraphPtr> _picture_text(const LayoutPage& page);

// --- Sheet, text width, floating pictures -----------------------------------------

// The sheet a flowing page is written on (page_sheet.cpp); the sheet's
// (width, height) in inches and its text width.
PageSheet _page_sheet(const LayoutPage& page);
// How much more height, in points, the paragraphs of a flowing stretch
// (`paras`, merged from the page's `lines`) take written `width_in` wide
// than on the page: a paragraph whose text, at its size and within its
// indents (page pixels at `indent_dpi`), wraps onto more lines than the page
// shows takes a line of its pitch for each line more. Widths only: a word
// carried whole to the next line is not counted. 0 where the sheet does not
// measure the page's text.
double _wrapped_lines_over_pt(const std::vector<ParagraphPtr>& paras, const std::vector<Element>& lines,
                              const PageSheet& sheet, double indent_dpi, double width_in, double body_pt);
// The tab stops (Paragraph::tab_px, page pixels at `indent_dpi` from the
// text's left edge) of rows of pieces written `width_in` wide, agreed: the
// stops of rows a letter's height apart or nearer (one column of values on
// the page) become one, at the farthest of them and clear of the widest
// text before a tab as written (its size, or `body_pt`), so no value is
// carried to the next default stop past its column. A column whose stop so
// moved would carry a value that fitted beside its label onto a second line
// keeps its rows' stops.
void _agree_tab_stops(const std::vector<ParagraphPtr>& paras, double indent_dpi, double width_in, double body_pt);
// The width a table is written at: a small box of the page (a form's number
// and date, under NARROW_TABLE_SHARE of the page's content across) keeps its
// share of the text width; any other table takes the text width.
double _band_table_width_in(const LayoutPage& page, const Table& table);
std::pair<double, double> _flow_page_inches(const LayoutPage& page);
double _band_text_width_in(const LayoutPage& page);
bool _pic_over_table(const Picture& el, const LayoutPage& page);
// "square", "none" or "behind".
std::string _pic_wrap(const Picture* el = nullptr, const LayoutPage* page = nullptr);
docx::Paragraph _page_float_anchor(docx::Document& doc, pugi::xml_node head_after);
bool _float_picture(docx::Document& doc, const Picture& el, const LayoutPage& page, int dpi,
                    docx::Paragraph para = {});
// A floating picture's caption: a frame at the caption's place on the sheet,
// held at the top of the page's content right after `anchor`, in the room
// that the picture (the last one `anchor` holds) keeps free of text under it.
void _float_caption(docx::Document& doc, const PictureCaption& c, const LayoutPage& page, docx::Paragraph anchor);

namespace detail {
// The caption of a picture written in the flow, as a paragraph right under it.
void write_caption(docx::Container box, const PictureCaption& c, int dpi);
}  // namespace detail

// --- Emitters -------------------------------------------------------------------

void _render_grid_band(const ExportContext& ctx, docx::Document& doc, const LayoutPage& page,
                       const std::vector<BandRow>& rows, int dpi);

// Each emitter appends one page at the end of the document body and writes no
// page or section break. They change the page's records (font sizes, pictures
// moved into cells, styles), so a writer hands them its own copy.

// The page band by band: grids and tables in the flow, pictures floating.
void _emit_page_bands(ExportContext& ctx, docx::Document& doc, LayoutPage& page);
// The page as one top-down flow, pictures inline.
void _emit_page_flow(ExportContext& ctx, docx::Document& doc, LayoutPage& page);
// Every element in a frame or floating table at its scan position, at the
// resolution of _word_fit_dpi.
void _emit_page_positioned(ExportContext& ctx, docx::Document& doc, LayoutPage& page);
// The cell type size of a positioned page's tables: the body size in 12..14 pt, else 12.
double _table_font_pt(std::optional<double> body_pt);

}  // namespace orvanta::pagemind
