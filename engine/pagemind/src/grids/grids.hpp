// Table grids found from the lines drawn on a page image: fully ruled grids
// (straight and bent lines), the fallback finder for strongly ruled tables,
// tables ruled with horizontal lines only, the drawn-grid test of a table box,
// and the count of long axis-parallel lines used against a false deskew.
// All positions are pixels of the image given; nothing is kept between calls.
#pragma once

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "orvanta/layout/records.hpp"
#include "grids/page_raster.hpp"

namespace orvanta::pagemind {

// One straight ruling line: (centre, start, one past the end); (yc, x0, x1)
// for a horizontal line, (xc, y0, y1) for a vertical one.
using LineSeg = std::array<int, 3>;

// Adds to a drawn grid the row rules too faint for the line masks (a pale
// hairline between a table's rows, worn to a tenth of the paper's contrast
// by a scan): a line across its width, a few grey levels darker than the
// paper just above and below it when averaged along each quarter of the
// grid, in a grid row tall enough to hold two rows, clear of its edges and
// of the boxes of `words`; a rule a photo shows sloping is followed along
// its slope (up to HORIZONTAL_LEAN) and given at its middle. A line as dark
// under a run of whole columns only (beside a cell merged over both rows, or
// where a photo's shadow hides the rest) is one too. Gives the rules added
// as they are drawn: a line across the grid at the row edge added, a line
// under some columns where it runs there.
std::vector<LineSeg> _add_faint_row_rules(GridEdges& grid, const cv::Mat& page, const std::vector<BoxF>& words,
                                          double char_h);
// The rule near row `at` (within `max_shift` of it at its middle) from page
// column `from` to `to`, faint or not, followed along the slope a photo shows
// it at (up to HORIZONTAL_LEAN): its rows at `from` and at `to`, where it
// runs darker than the paper beside it along most of that length. Not
// `horiz`, the rule near column `at` from page row `from` to `to` (up to
// VERTICAL_LEAN): its columns at `from` and at `to`.
std::optional<std::array<double, 2>> _rule_slant(const cv::Mat& page, int at, int from, int to, int max_shift,
                                                 bool horiz = true);
// Whether a faint rule runs at `at` (within `lean` of it) from `from` to
// `to` along the page: horizontal (`at` a row) or vertical (a column).
bool _faint_rule_at(const cv::Mat& page, int at, int from, int to, int lean, bool horiz);
// Draws such rules into the page's ink mask (255 on ink), so that the cells
// they close are seen as closed.
void _draw_row_rules(cv::Mat& ink, const std::vector<LineSeg>& rules);

// Fully ruled tables: a strict pass on straight line masks and, only when it
// finds nothing, a pass for bent lines whose grids carry `wavy` true. With
// `frames`, the strict pass also gives the frames it met: single bands of
// panes closed by rules all round (such as the box around a form's header
// lines), which hold lines of text and are no table. A frame whose columns
// are drawn and whose rows are parted by hairlines too faint for the masks
// (the row rules of a photographed table) is cut by those into a grid.
std::vector<RuledGrid> _detect_bordered_grid(const cv::Mat& page_color, std::vector<BoxI>* frames = nullptr);
// The same on the page's raster made already (page_raster).
std::vector<RuledGrid> _detect_bordered_grid(const PageRaster& page, std::vector<BoxI>* frames = nullptr);

// The working steps of the bordered-grid finder, shared with the axial line
// count; kept in their own namespace since their names are generic.
namespace bordered_grid {

// The straight line mask of a binary ink image (erode, close, dilate along
// the line), horizontal when `horiz`.
cv::Mat _mask(const cv::Mat& bw, bool horiz);

// Share of the length of segment `r` (along the line) where the binary ink
// image has a pixel inside `r` widened by one pixel across the line: what is
// really drawn of a line that a mask shows whole.
double _cover(const cv::Mat& bw, const cv::Rect& r, bool horiz);

// The parts of segment `r` (along the line) that the ink draws, as `_cover`
// sees it, parted where it leaves at least `min_gap` pixels undrawn: two
// rules in line (the sides of two tables one above the other) that a mask
// bridged into one segment. Each part spans `r` across the line.
std::vector<cv::Rect> _drawn_parts(const cv::Mat& bw, const cv::Rect& r, bool horiz, int min_gap);

// A drawn rule covers at least this share of its segment with ink; strokes
// of large type that a mask joins along a text line or down aligned stems
// cover much less (a half or so), whatever the size of the type.
inline constexpr double RULE_MIN_COVER = 0.75;

// How far a stroke's box may widen with its length and still be a rule: a
// sheet photographed at a slant leans its verticals (under 3.5 degrees) and,
// once deskewed, its horizontals too (under 2.5 degrees): seen from nearer
// one end, its rules converge, and the deskew levels them only on average.
inline constexpr double VERTICAL_LEAN = 0.06;
inline constexpr double HORIZONTAL_LEAN = 0.045;

// Bent or wavy ruling lines of a binary ink image, each as one straight segment.
std::vector<LineSeg> _wavy_axis(const cv::Mat& bw, bool horiz);

// The dark surround of a photographed sheet: areas darker than
// `SURROUND_DARKER` of the paper's grey, wider than ink strokes, that reach
// the image's border (the table top around the sheet, a part of the picture
// the decoder left blank). 255 there, 0 elsewhere.
cv::Mat _dark_surround(const cv::Mat& gray8);
inline constexpr double SURROUND_DARKER = 0.75;

// The sheet a photo shows within its dark surround (`surround` as
// _dark_surround gives it): the paper's median left and right ends over the
// rows it crosses, and its median top and bottom over the columns. Nothing
// when the surround stands on both sides neither across nor down, or leaves
// so little of the picture that it is no sheet.
std::optional<BoxI> _sheet_outline(const cv::Mat& surround);

// The corners of that sheet (`outline` as _sheet_outline gives it) in the
// page `gray8`, where a photo seen at a slant shows its edges leaning and its
// far end narrower: each edge a line through the places where the paper
// steps down to the surround, however dim the light there, taken clear of
// the corners; the corners where the lines meet. Nothing when an edge is seen
// along too little of its length (the sheet runs out of the picture) or the
// corners stray far from the outline's.
std::optional<QuadI> _sheet_corners(const cv::Mat& gray8, const BoxI& outline);

// Whether the line only bounds the surround: the strip beside it on one side
// lies mostly in it and is darker, by SURROUND_DARKER, than the strip on the
// other side (`gray8` is the page). The sheet's edge is no rule of a table
// on it; a rule of a table on paper that the light leaves dim has paper as
// dim on both sides.
bool _bounds_surround(const cv::Mat& surround, const cv::Mat& gray8, const LineSeg& s, bool horiz);

// Values sorted and clustered into edges (running floor-mean within `tol`).
std::vector<int> _clust(std::vector<int> vals, int tol);

}  // namespace bordered_grid

// The number of long horizontal and vertical straight lines: (n_h, n_v).
std::pair<int, int> _axial_grid_strength(const cv::Mat& page_color);
std::pair<int, int> _axial_grid_strength(const PageRaster& page);

// Strongly ruled tables whose centre lies outside `claimed_boxes`; `wavy` of
// every returned grid is false (the two-field form).
std::vector<RuledGrid> _detect_grid_fallback(const cv::Mat& page_color,
                                             const std::vector<BoxF>& claimed_boxes);
std::vector<RuledGrid> _detect_grid_fallback(const PageRaster& page, const std::vector<BoxF>& claimed_boxes);

namespace detail {
inline constexpr int RULED_MIN_LINES = 3;
inline constexpr double RULED_MIN_SPAN = 0.45;
inline constexpr double RULED_GAP_PRESENT = 0.65;
}  // namespace detail

// Tables ruled with horizontal lines only, columns from the white gaps shared
// by their row bands. Off unless ORVANTA_RULEDROWS is set (read every call).
std::vector<RuledGrid> _detect_ruled_rows_grid(const cv::Mat& page_color,
                                               const std::vector<TessWord>& words, double char_h);

namespace detail {
inline constexpr int GRID_X_TOL = 12;
inline constexpr double GRID_EDGE_COVER = 0.5;
}  // namespace detail

// Whether the table box shows drawn vertical rules; true for a box too small
// to judge. A stroke half the box tall is taken for a rule; in a box hardly
// taller than its text a letter's stem is that tall too, so a caller that
// knows the height of the letters inside passes it as `min_rule_px`: no
// stroke up to that height counts.
bool _table_has_drawn_grid(const cv::Mat& page_color, const BoxF& box, int ncols, double min_rule_px = 0.0);

}  // namespace orvanta::pagemind
