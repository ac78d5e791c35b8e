// What the type-size passes of positioned and flowing pages share: which
// elements count as text, the median, word counts and the unification limits.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lines/stats.hpp"  // detail::median
#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

namespace detail {

// Upper edge of a body group above its size, widest spread of one group of
// the remaining sizes, and largest drop of a fitted size below its target.
inline constexpr double UNIFY_FONT_SPAN = 3.0;
// Fewest text paragraphs for a unification or standardisation to run.
inline constexpr int UNIFY_MIN_PARAS = 6;
// Fewest text lines for the body-size snap to run: the band
// standardisation, which turns the snap's line boxes into type sizes, runs
// on every page the snap has sized.
inline constexpr int SNAP_MIN_LINES = 4;

// `text` without the white space (U+0009-U+000D, U+001C-U+0020, U+0085,
// U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) at
// both ends.
std::string strip_white(std::string_view text);
// The pieces of `text` between runs of that white space.
size_t word_count(std::string_view text);

// The paragraph behind an element when its kind is "paragraph" and its text
// is not blank; nullptr for every other element.
ParagraphPtr text_paragraph(const Element& el);
// A page's text paragraphs in element order.
std::vector<ParagraphPtr> text_paragraphs(const LayoutPage& page);
// The text paragraphs with their positions in `elements`.
std::vector<std::pair<size_t, ParagraphPtr>> indexed_text_paragraphs(const LayoutPage& page);

// The whole-point key with the greatest total weight; among equal weights the
// key that came first. `keyed` holds (size, weight) in order; every size is
// rounded half to even before it is counted.
double dominant_size(const std::vector<std::pair<double, double>>& keyed);

// A type size as it may be written: never below one point, which a word
// processor cannot set.
double writable_pt(double pt);

}  // namespace detail

}  // namespace orvanta::pagemind
