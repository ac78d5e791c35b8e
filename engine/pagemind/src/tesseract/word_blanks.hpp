// Words Tesseract read across a blank after an abbreviation's point. On a
// blurred photo the blank after "д." is no wider than the point's own side
// bearing, and Tesseract reads the house number with it as one word ("д.2",
// "д.1") where the print has "д. 2": a form's address then no longer reads as
// printed. The ink tells: the white between the point and the number is as
// wide as the line's blanks between words, while inside a word glyphs stand
// far closer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// A white run inside a word this share of the line's usual blank between
// words wide, or wider, is a blank.
inline constexpr double WORD_BLANK_SHARE = 0.75;

// Where a word could hold a blank after an abbreviation's point or comma: the
// text cut after its one "." or "," (there is no other), with a letter
// before the mark and a letter or digit right after it ("д.2" gives "д." and
// "2"; "г.Москва" gives "г." and "Москва"). Numbers ("1.5", "2,5") and words
// of several marks ("28.08.2026", "А.В.") have none.
std::optional<std::pair<std::string, std::string>> _abbreviation_cut(std::string_view word);

// The columns (from the box's left) of the widest white run between a word's
// first and last ink, in `grey` (the page's OCR image) within `box`; the ink
// is the crop's dark side (Otsu). Nothing without ink on both sides of a run.
std::optional<std::pair<int, int>> _widest_white_run(const cv::Mat& grey, const BoxI& box);

// A slash: the ink of `box` in `grey` (Otsu; the box's top is the line's),
// grain aside, is one stroke at least SLASH_MIN_H of the line's height
// `line_h` tall, rising to within SLASH_MAX_TOP of it from the line's top
// (as high as the capitals: a "у" rises only as high as the small letters),
// no wider than SLASH_MAX_W of its height, one run of ink in every row (not
// the two arms of a "у"), leaning right by SLASH_LEAN of its height (its top
// third's ink right of its bottom third's).
inline constexpr double SLASH_MIN_H = 0.6;
inline constexpr double SLASH_MAX_TOP = 0.2;
inline constexpr double SLASH_MAX_W = 0.6;
inline constexpr double SLASH_LEAN = 0.15;
bool _slash_ink(const cv::Mat& grey, const BoxI& box, int line_h);

// Splits each word of the page's reading that `_abbreviation_cut` cuts, or
// whose ink opens with a slash a blank before the rest (the slash read as the
// first letter, no small one, of a word going on in a capital: "ГИ." for
// "/ И."; the word becomes "/" and the rest of its text), or that opens with
// a slash read as one before a capital ("/П." for "/ П."), where the ink shows a white run at least WORD_BLANK_SHARE of the
// median blank between its line's words (a line of three words or more),
// lying where the cut falls in the text (within a quarter of the word's
// width). The two words keep the word's score and line; the line reads as
// its words. A line whose words do not give its text back is left alone.
void _split_words_at_blanks(std::vector<TessLine>& lines, std::vector<TessWord>& words, const cv::Mat& image);

}  // namespace orvanta::pagemind
