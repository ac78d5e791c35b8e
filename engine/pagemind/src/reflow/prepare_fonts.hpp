// The type sizes of a page readied for writing it as flowing text.
#pragma once

#include <vector>

#include "docx/export_context.hpp"
#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

namespace detail {

// How far from the body's size the size read off a line lies when the line
// is plainly set in another type: a point and a half, beyond the point the
// letters are read to.
inline constexpr double OWN_SIZE_STEP_PT = 1.5;
// Fewest lines one after another set so for them to keep their size: one
// line read that far off is the noise of its reading.
inline constexpr int OWN_SIZE_MIN_LINES = 2;
// How far to a run's side a line next to it may read and be of its type.
inline constexpr double OWN_SIZE_LEAN_PT = 1.0;

// The lines of `lines` (a page's text lines in their order) that stand in
// runs of OWN_SIZE_MIN_LINES or more, one under the next, no head among
// them, whose sizes all lie OWN_SIZE_STEP_PT or more to one side of the
// body's size (the whole point that sets the most text): a letterhead in
// small type, an opening list set larger than the text under it, small
// print at a paper's foot. A line is under the one before it where it
// starts no lower below it than the taller of the two is high. A run takes
// in the lines next to it, one under the other, that read OWN_SIZE_LEAN_PT
// or more to its side (a letterhead's name over its address). None on a
// page of fewer than SNAP_MIN_LINES lines; a line of no size belongs to no
// run.
std::vector<ParagraphPtr> own_size_runs(const std::vector<ParagraphPtr>& lines);

}  // namespace detail

// The lines of the page set in a type of their own (detail::own_size_runs
// of the sizes their letters gave) noted in `ctx.own_size`, the page's
// body-size snap, which leaves them as they are, then, when the median size
// of its text paragraphs is above 22 pt, every text paragraph scaled by one factor that
// brings the body to 12 pt (never below MIN_FONT_PT), the factor kept as the
// page's type_scale. Sizes of a page marked
// by the document pass stay. A page is prepared once per export: a later call
// for a page whose text paragraphs `ctx` has all seen changes nothing, so no
// size is scaled twice.
void _flow_prepare_fonts(ExportContext& ctx, LayoutPage& page);

}  // namespace orvanta::pagemind
