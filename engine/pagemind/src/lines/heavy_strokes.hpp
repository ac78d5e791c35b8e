// Bold told by the weight of the ink. Bold on a read page comes from heads:
// a line set large or in capitals is a head and written bold. A bold line of
// body size in small letters (a contract's subtitle under its title) is no
// head and came back regular, though its strokes are plainly heavier than
// the page's text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// A paragraph is weighed when it holds at least this many letters.
inline constexpr int HEAVY_MIN_LETTERS = 8;
// A paragraph is bold when its strokes are at least this many times as wide
// as the page's usual ones, both as they stand and for its type's size
// (large regular type has wider strokes than small bold type).
inline constexpr double HEAVY_WIDTH_RATIO = 1.25;
inline constexpr double HEAVY_SHARE_RATIO = 1.2;
// A paragraph is weighed whole and in this many parts across; every part
// with ink must be heavy.
inline constexpr int HEAVY_PARTS = 3;
// Only on a page with at least this many weighed paragraphs: the usual
// stroke is the one most of them have.
inline constexpr int HEAVY_MIN_PARAGRAPHS = 4;
// A page of fewer weighed paragraphs than this (a table page's title and
// table heads) does not show its usual stroke by them alone: most of them
// may be bold. The text read in its tables weighs in with them.
inline constexpr int HEAVY_OWN_PARAGRAPHS = 8;

// A table's cell weighs in when it holds at least this many letters; it
// is weighed inside its rules, this many type sizes in from them.
inline constexpr int HEAVY_CELL_LETTERS = 3;
inline constexpr double HEAVY_CELL_INSET = 0.15;

// Text of the page other than its paragraphs (a table's cell), as the
// page's usual strokes: its box and the type size it is set in.
struct InkSample {
  BoxI box{};
  double font_pt = 0;
  std::string text;
};

// The mean half width of the strokes of the ink in `box` of `ink` (255 =
// ink), rules (runs longer than `rule_px` across or down) left out: the mean
// distance from each ink pixel to the nearest white. Nothing without ink.
std::optional<double> _stroke_half_width(const cv::Mat& ink, const BoxI& box, int rule_px);

// Marks bold each paragraph of `paras` (boxes in the pixels of `ink`, the
// picture they were read from) of HEAVY_MIN_LETTERS letters or more whose
// strokes are heavy against the page's median paragraph, whole and in each
// of its parts across. On a page of fewer than HEAVY_OWN_PARAGRAPHS weighed
// paragraphs the median is taken over them and the `others` of as many
// letters together. Bold is only added, never taken away.
void _mark_heavy_strokes(const std::vector<ParagraphPtr>& paras, const cv::Mat& ink, int dpi,
                         const std::vector<InkSample>& others = {});

// The cells of the tables of `elements` (by their column and row edges, in
// page pixels at `dpi`), as samples of the page's usual strokes, each
// inside its rules; set in the table's type size, or in `body_pt` for a
// table whose size is not known. A merged cell is weighed where its text
// stands, its first slot.
std::vector<InkSample> _table_ink_samples(const std::vector<Element>& elements, double body_pt, int dpi);

}  // namespace orvanta::pagemind
