// Cleaning a scanned page before OCR (fold lines, wavy grid rules) and the
// fill-in strokes of blank forms turned into runs of underscores.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// Paper-fold and scanner-roller stripes painted out. Returns the page to use
// from now on (the input itself when nothing was erased; else grey for a grey
// input and RGB otherwise) and the ascending centre x of the erased lines.
// Off when ORVANTA_NOFOLDCLEAN is set.
std::pair<cv::Mat, std::vector<double>> _erase_fold_lines(const cv::Mat& image);

// The thin ink of the rules of the wavy grids (bent-line flag true) painted
// with the paper's grey. `gray_img` itself comes back when nothing is erased;
// otherwise a new image in the pixel mode of `gray_img`.
cv::Mat _erase_grid_lines_for_ocr(const cv::Mat& gray_img, const std::vector<RuledGrid>& wavy_grids);

// The OCR image from an already preprocessed page: the wavy grids' rules
// erased when the page holds at least one wavy grid, else `preprocessed`
// itself.
cv::Mat _erase_wavy_grids_for_ocr(const cv::Mat& preprocessed, const std::vector<RuledGrid>& strong_grids);

// The OCR image of the page: preprocessed at `angle`, with the rules of
// wavy grids erased, in the pixel frame of the page turned by `angle`.
// `page_color`, when given, is the page as rotate_color turned it by `angle`.
cv::Mat _ocr_image_for(const cv::Mat& original, bool do_preprocess, double angle,
                       const std::vector<RuledGrid>& strong_grids, const cv::Mat& page_color = cv::Mat());

// One thin horizontal stroke: (middle row, first column, one past the last).
using StrokeSegment = std::array<int, 3>;

// Thin, isolated horizontal strokes long enough to be a fill-in field (at
// least `min_len` pixels), in the order of the contour search. `H` is
// accepted and not used.
std::vector<StrokeSegment> _underline_segments(const cv::Mat& gray, int W, int H, int min_len = 150);
// The same strokes in the page's ink (`detail::ink_of` of its grey) made already.
std::vector<StrokeSegment> _underline_segments_in_ink(const cv::Mat& ink, int min_len);

namespace detail {
inline constexpr double UNDERLINE_MAX_TABLE_FRAC = 0.25;
inline constexpr double INLINE_UND_CLEAR = 0.85;

// The width of one typed underscore for a page whose `char_h` is the height of
// its small letters. An underscore is half an em wide, and the small letters
// of a scan (blur included) are about half an em high, so a stroke holds one
// underscore per `char_h` of its length.
inline double underscore_width(double char_h) { return std::max(4.0, char_h); }

// The x-extent (left, right) of a box of ink standing on the stroke `s`:
// over some of its length, the stroke at its foot or within it (a name typed
// or written on its blank, its descenders through the stroke). Nothing for
// any other box.
std::optional<std::pair<double, double>> on_stroke(double left, double top, double right, double bottom,
                                                   const StrokeSegment& s, double char_h);

// Whether a word read on a blank holds nothing but the blank's underscores
// (no entry written on it).
bool only_underscores(std::string_view text);

// How many underscores a typed blank is written with: one per underscore's
// width of the stroke's length that no ink standing on it covers (`inked`,
// the x-extents of on_stroke), at least three and at most `most`. A filled-in
// form's entry stands on its blank and is written after the run: a run of
// the blank's whole length beside it makes the written line as much wider
// than the page's, and wraps it.
int blank_underscores(const StrokeSegment& s, double char_h, std::vector<std::pair<double, double>> inked,
                      int most);

// Strokes shorter than this are fields only where the page's reading has no
// word on them (see `short_blank`).
inline constexpr int LONG_STROKE = 150;
// The shortest typed blank: three underscores ("«___»" before a month).
inline int short_blank_min(double char_h) { return std::max(40, static_cast<int>(3 * underscore_width(char_h))); }

// A stroke of `s` is a typed blank when it is long, or when it is short
// (a blank of a few underscores is as long as a dash or two) and the page's
// words (`words`, required) hold no word with text on it or right above it:
// a dash is read as a dash, and a short rule under a word underlines it.
bool short_blank(const StrokeSegment& s, double char_h, const std::vector<TessWord>* words);
}  // namespace detail

// The strokes of the page that `detail::short_blank` takes for typed blanks
// (long enough for one, and a short one with no word on it), before any of
// them is placed in a line. `words` may be null. `segments`, where given, is
// the page's `_underline_segments` at `detail::short_blank_min(char_h)`,
// found once for every step that looks for blanks (else found here); so in
// the two below.
std::vector<StrokeSegment> _typed_blank_strokes(const cv::Mat& page_color, double char_h,
                                                const std::vector<TessWord>* words,
                                                const std::vector<StrokeSegment>* segments = nullptr);

// Free-standing fill-in strokes after a label, outside the claimed boxes and
// not part of a text line, as synthetic lines of underscores (score 0.99).
// `words` (may be null) let short strokes count (see `detail::short_blank`).
std::vector<TextLine> _detect_underline_lines(const cv::Mat& page_color, const std::vector<BoxF>& claimed_boxes,
                                              double char_h, const std::vector<TextLine>& text_lines,
                                              const std::vector<TessWord>* words = nullptr,
                                              const std::vector<StrokeSegment>* segments = nullptr);
std::vector<TextLine> _detect_underline_lines(const cv::Mat& page_color, const std::vector<BoxF>& claimed_boxes,
                                              double char_h, const std::vector<TessLine>& text_lines,
                                              const std::vector<TessWord>* words = nullptr,
                                              const std::vector<StrokeSegment>* segments = nullptr);

// Fill-in strokes inside recognised text lines written into the line's text
// as runs of "_" at their place; `lines` is changed in place. `words` (may be
// null or empty) place the runs and let short strokes count. Returns the
// number of runs written.
int _inline_underline_fields(const cv::Mat& page_color, std::vector<TextLine>& lines, double char_h,
                             const std::vector<TessWord>* words = nullptr,
                             const std::vector<StrokeSegment>* segments = nullptr);

}  // namespace orvanta::pagemind
