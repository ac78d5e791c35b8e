// The cells of a drawn table grid read again from their own crops where the
// page's reading left them empty over ink, left a line of their ink unread,
// or is unsure. A full-page pass reads a
// ruled table badly in just the places a user looks at first: a rule beside a
// right-aligned number is read as a bar glued to it ("44 442,00|"), a narrow
// column of small numbers comes back empty or as letters, and a decimal comma
// goes missing. Read on its own, with the rules cut away, a cell's text is the
// only thing Tesseract sees.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"
#include "tables/table_fill.hpp"
#include "reread/reread.hpp"

namespace orvanta::pagemind {

// A cell's reading is unsure below this confidence (0..100).
inline constexpr double CELL_UNSURE_CONF = 80.0;

// A number as tables print it: at least one digit, and besides digits only
// blanks and the marks of amounts, dates, times and codes (". , : / - – + %
// ( )"): "2.3", "1 234,50", "28.08.2026", "7893287921".
bool _numeric_cell(std::string_view text);

// What the page's readings of one column show: whether it is a column of
// numbers (at least two numbers, and at least 60 % of its filled cells: a
// header of words over a column of numbers is still one, and the captions of
// totals rows set in it, "Итого:", count for none), whether its numbers
// group thousands ("44 442,00"), the marks that at least two of its
// numbers use (and, in a column of numbers, the decimal mark of the table's
// other columns, where they agree on one), and the decimal mark ("," or ".") that at least two of its
// numbers and at least half of them end with before their last one or two
// digits ("2,1", "300,00"; 0 when none does).
struct ColumnKind {
  bool numeric = false;
  bool grouped = false;
  std::u32string marks;
  char32_t decimal = 0;
  // The marks at least two of its numbers begin or end with ("%" of "20 %").
  std::u32string end_marks;
  // The marks every one of its numbers carries, of three at least, but one
  // that may be misread (the points of dates).
  std::u32string shared_marks;
  // Whether its numbers run their thousands together ("2160,00"): at least
  // two of four digits or more do, and more than part them.
  bool joined = false;
  // The decimal mark of the table's columns of numbers, where those that
  // carry one agree on it (a column of whole quantities carries none of its
  // own, and its one decimal takes the table's).
  char32_t table_decimal = 0;
};

// The decimal mark a number ends with before its last one or two digits
// ("," of "2,1" and "1 234,50"; not the points of a date), or 0.
char32_t _decimal_mark(std::string_view number);
std::vector<ColumnKind> _column_kinds(const GridCells& cells);

// A number with a decimal point in a column whose numbers carry a decimal
// comma, with the comma: a comma whose tail the print or the photo lost
// reads as a point ("300.00" among "150,00" and "420,00"), a point never
// grows a tail; and a point or comma read where the thousands blank before
// its last three integer digits goes ("4.001,86", "4. 001,86") is the blank,
// and a blank read after the comma ("685, 74") none. A blank before the last
// one or two digits of a number without a mark is the comma a photo lost
// ("836 35", "1 595 79"): no thousands group is that short. In a column of
// whole numbers that uses no points, the table's decimal comma stands for a
// point ("39.02" among "123" and "81"). Anything else as it is.
std::string _with_column_decimal_comma(std::string_view number, const ColumnKind& column);

// A number of a column of decimals read without its decimal mark ("7570",
// "17 133/12" for "75,70" and "17 133,12"), given back with the column's
// mark where the cell's ink (255 on ink, rules taken out) shows it: a small
// mark low on the line between its digits, one or two digits after it. A
// pass drops a comma now and then, or reads it with the digit beside it as a
// mark no number of its column uses; such a mark goes. A whole number (no
// such mark in the ink), a number of other marks, and anything else as it is.
std::string _decimal_mark_by_ink(std::string_view number, const ColumnKind& column, const cv::Mat& ink);

// A number read with a decimal point where the cell's grey picture shows a
// comma, with the comma: the mark's tail reaches below the digits' foot,
// where a point stands on it. A serifed face's comma has a thin pale tail
// that Tesseract's threshold and the page's ink mask lose ("19.08" for
// "19,08"); it is looked for at a paler level. Anything else (a point in the
// ink, a date, no such mark) as it is.
std::string _comma_by_tail(std::string_view number, const cv::Mat& grey);

// A reading with a mark at either end that a rule beside the text is read as
// ("44 442,00|", "| Цена"), and the reading without such marks.
bool _rule_marked(std::string_view text);
std::string _without_rule_marks(std::string_view text);

// A number of a numeric column without the specks read beside it: words of
// marks alone ("17,94 _", "- 38,77", "‚ 6"; not a mark its column's numbers
// end with, as the "%" of "20 %") and marks no number is printed with at its
// ends ("‚1.2"). Anything that is no number without them as it is.
std::string _without_specks(std::string_view text, const ColumnKind& column);

// A number of a numeric column without its specks, the points, commas and
// colons at its ends that none of the column's numbers has there, and a
// bracket at an end without its pair: a speck beside a date or a price read
// as a mark ("02.09.2026." among "09.09.2026"), the rule beside it read as a
// bracket ("2 858,86)").
std::string _without_stray_end_marks(std::string_view text, const ColumnKind& column);

// A number that does not look like the others of its column: it uses a mark
// none of them uses ("1:5" among "1,5" and "2"), ends in a stray mark, has a
// blank after a point or comma between digits ("50, 71") or, among decimals,
// before its last one or two digits instead of a mark ("836 35"), runs four digits
// together where they group thousands ("2052,90") or parts them where they
// run together ("2 160,00" among "3600,00" and "1500,00"). A whole number in a
// column of decimals ("21" among "26,0" and "1,5") is not odd: columns mix
// them; it is only read again, and takes its decimal mark where its own crop
// shows one.
bool _odd_number(std::string_view text, const ColumnKind& column);
// A number without a mark its column's numbers all carry ("020902026" among
// dates): read wrong however surely.
bool _lacks_column_marks(std::string_view text, const ColumnKind& column);

// A number read with its thousands run together ("2052,90") or grouped in
// part ("1006 202,93"), given back with the blanks its print shows: Tesseract
// drops a thin blank between digits now and then. `ink` is the cell's inside (255 on
// ink, rules taken out); a blank is put where the gap between two digits is
// plainly wider than the gaps between the other digits of the run and where
// grouping by three puts one. Anything that does not fit (glyphs touching, a
// count of marks other than the text's) leaves the text as it is. Only the
// glyphs of the number's line count (see `_line_glyphs`).
std::string _regroup_thousands(std::string_view number, const cv::Mat& ink);

// A number read with its percent sign set close ("20%") given back with the
// blank its print shows before the sign ("20 %"): Tesseract reads a number
// and a sign a blank apart as one word. `ink` is the cell's inside (255 on
// ink, rules taken out); the blank is put where the sign's ink stands apart
// from the digits by a blank's width, not a glyph's side bearings, on the
// glyphs of the number's line (see `_line_glyphs`); pieces narrower than a
// glyph after the sign are passed over. Anything else as it is.
std::string _percent_blank(std::string_view number, const cv::Mat& ink);

// The ink of a binary crop (255 on ink) without the rules that reach into it:
// runs along most of the crop's width, or upright runs through most of its
// height that reach its top and its bottom edge (a letter's stem in a cell
// of one line is nearly as tall as the crop, but stops short of its edges).
cv::Mat _ink_without_rules(const cv::Mat& ink);

// The glyphs of a crop's line of text (255 on ink): the pieces that share the
// band of its heaviest glyph and stand out of it by less than half its
// height, less the specks of a scan's noise among them (pieces whose width
// and height are both at most SPECK_SHARE of the tallest such piece's
// height). The bits of rules a photographed sheet leaves in a cell's crop (a
// leaning rule broken into runs shorter than the crop, a side rule's end)
// lie above or below the line or run far past it, and are left out. A point
// or comma of the same type is larger than a speck; a speck beside a number
// would be taken for its last glyph, and one in the blank between two of its
// digit groups would part the blank.
inline constexpr double SPECK_SHARE = 0.12;
cv::Mat _line_glyphs(const cv::Mat& ink);

// Whether rules are drawn along the grid's column edges: at least two of them
// (three from four columns on) run beside an edge over nearly the grid's
// whole height. A sheet photographed askew leans its rules by a degree or two,
// so an edge is looked at a little to either side.
bool _grid_is_drawn(const cv::Mat& ink_mask, const GridEdges& grid);

// Where a rule runs at the grid's two ends across it: a row's rule at the
// grid's left and right ends (page rows), a column's at its top and bottom
// (page columns).
struct LeaningRule {
  double from = 0, to = 0;
};

// The grid's rules as a photo shows them drawn, one to each row edge and
// each column edge.
struct GridAsDrawn {
  std::vector<LeaningRule> rows, cols;
};

// The rules along the grid's edges as `page` (its grey) shows them drawn: a
// sheet photographed askew leans them, and seen from nearer one end they
// converge, so that each leans its own way. Each edge's rule followed along
// its slope (_rule_slant); an edge where no rule runs along most of the
// grid's length leans as the rules found on either side of it do. Level, as
// drawn, without `page` or where no rule is found.
GridAsDrawn _grid_as_drawn(const cv::Mat& page, const GridEdges& grid);

// Whether rules are drawn on all four sides of a cell (along the middle half
// of each), in the ink mask or, too pale for it, on `page` (its grey): a
// cell merged with a neighbour is no cell of its own to crop. Given `drawn`
// (as _grid_as_drawn finds it), each side's rule is looked for where it runs
// beside the cell.
bool _cell_is_ruled(const cv::Mat& ink_mask, const GridEdges& grid, int row, int col, const cv::Mat& page = {},
                    const GridAsDrawn& drawn = {});

// The box of one cell of the grid in the page image, its sides where its
// rules run (as `drawn` gives them, else at the grid's edges): between the
// lowest point of its top rule and the highest of its bottom one, and so on.
cv::Rect _cell_box(const GridEdges& grid, int row, int col, const GridAsDrawn& drawn = {});

// The inside of one cell of the grid in the page image: the cell's box moved
// in from its rules. Empty when nothing is left.
cv::Rect _cell_inside(const GridEdges& grid, int row, int col, const cv::Size& page, int dpi,
                      const GridAsDrawn& drawn = {});

// The inside of one cell as it is read again: its paper made white, the
// rules that reach into it painted out (grey; made black and white with the
// other cells of the page by `_cell_requests`).
cv::Mat _cell_picture(const cv::Mat& page_grey, const cv::Rect& inside);

// How much a cell is enlarged to be read: towards a character height at which
// Tesseract reads the small marks of numbers (a decimal comma) steadily.
double _cell_read_scale(double char_h);

// Whether `fresh` holds the words of `page` with Cyrillic letters read as
// Latin ones ("KOA" for "код", "n/n" for "п/п"), nothing else changed but the
// case of some letters.
bool _cyrillic_read_as_latin(std::string_view page, std::string_view fresh);

// Whether `fresh` holds the words of `page` in another case ("КОД" and "код").
bool _only_recased(std::string_view page, std::string_view fresh);

// A word of a fresh reading with its box in the page's pixels.
struct FreshWord {
  std::string text;
  cv::Rect box;
};

// Which case the ink of a cell (`inside` of `ink_mask`) shows for the words
// a fresh reading `fresh` put in the other case than the page's reading
// `page` ("КОД" against "код"): each such word's letters measured against
// the cell's capitals, the first glyphs of words both readings begin with a
// plain capital ("Е" of "Единица"). 1 when they show the fresh reading's
// case, -1 the page's, 0 when the cell has no such capital, a word mixes
// cases or its height lies between the two.
int _fresh_case_by_ink(std::string_view page, const std::vector<FreshWord>& fresh, const cv::Mat& ink_mask,
                       const cv::Rect& inside);

// Whether a cell's fresh reading from its own crop is better than the page's.
// An empty cell takes a sure reading (a number in a column of numbers, however
// sure), a rule caught at the crop's edge aside: on a photo a leaning rule
// reaches into the crop ("| A"). A cell the page read takes a fresh reading
// without rule marks that is clearly surer, or, in a column of numbers, a
// number for letters, the same digits with the column's decimal mark for
// a whole number, and the number that looks like its column; never one
// that only reads the page's Cyrillic letters as Latin ones.
bool _better_reading(const GridCell& page, const GridCell& fresh, const ColumnKind& column);

// Whether a cell's ink (255 on ink, rules taken out) is one lone dash and
// nothing else: a short, flat, filled bar clear of the crop's edges. A speck
// is not as long, a letter not as flat, a blank's rule longer.
bool _lone_dash(const cv::Mat& ink, double char_h);

// Whether the inside of a cell (`inside`, a rect of the ink mask) holds ink of
// at least a small character's strokes, rules aside: not a speck of dust.
bool _glyph_ink_in(const cv::Mat& ink_mask, const cv::Rect& inside, double char_h);

// Whether a cell's ink is one lone "1" and nothing else: one stroke with a
// flag to the left at its top, as tall as the type, clear of the crop's
// edges. A rule's bit has no flag, a serifed "I" is as wide on both sides.
bool _lone_one(const cv::Mat& ink, double char_h);

// What a drawn grid's cells show in their ink, no reading needed: an empty
// cell whose ink is a lone dash reads "-", one of a column of numbers whose
// ink is a lone "1" reads "1", and a number read with its percent sign set
// close gets the blank its print shows before the sign. `drawn` is the grid's
// rules as _grid_as_drawn finds them on the page (level where not given).
void _settle_by_ink(GridCells& cells, const GridEdges& grid, const cv::Mat& ink_mask, double char_h, int dpi,
                    const std::vector<int>& open_cols = {}, const GridAsDrawn& drawn = {});

// A cell of a drawn grid to be read again from its own crop: the page's
// reading left it empty over ink, left a line of its ink unread, is unsure,
// holds a rule's bar, or does not look like the numbers of its column.
struct CellAsk {
  int row = 0, col = 0;
  cv::Rect inside;  // read
  cv::Rect cell;    // its words, the page's and the fresh ones, stand here
};
// The cells of one grid (filled with the page's words) to be read again. The
// cells of `open_cols` stand each on its own though no rules are drawn
// around them (the labels beside a form's box of codes, one to a row): they
// are read again as ruled cells are.
// `drawn` is the grid's rules as _grid_as_drawn finds them on `page` (level
// where not given); `page` shows the rules too pale for the ink mask.
std::vector<CellAsk> _cell_asks(const GridCells& cells, const GridEdges& grid, const cv::Mat& ink_mask, double char_h,
                                int dpi, const std::vector<int>& open_cols = {}, const cv::Mat& page = {},
                                const GridAsDrawn& drawn = {});
// Their requests: each cell's picture, all in black and white at one
// threshold, enlarged by `_cell_read_scale`.
std::vector<RereadRequest> _cell_requests(const std::vector<CellAsk>& asks, const cv::Mat& page_grey,
                                          double char_h);
// What each asked cell holds from now on, given its fresh reading (entry i
// for ask i; nothing where the run failed): the better of its two readings
// as its column judges them, settled (no rule's bar at an end, a number with
// the thousands blanks its print shows). `floor` is the page's words, those
// centred in a cell's inside its reading; `page_grey`, where given, shows
// the marks too pale for the ink mask (a comma's thin tail).
std::vector<RegionWords> _cell_verdicts(const GridCells& cells, const std::vector<CellAsk>& asks,
                                        const std::vector<std::optional<std::vector<TessWord>>>& fresh,
                                        const std::vector<TessWord>& floor, const cv::Mat& ink_mask, double char_h,
                                        const cv::Mat& page_grey = {});

}  // namespace orvanta::pagemind
