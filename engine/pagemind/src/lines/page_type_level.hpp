// One body type for a whole page whose type reads larger toward one end: a
// phone photo taken at a slant shows the sheet's lower lines a few per cent
// larger than its upper ones, and a head set in the body's type reads a
// point over the body lines far from it.
#pragma once

#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

namespace detail {

// A line reads as the type of the lines around it within this share...
inline constexpr double LOCAL_SAME_TYPE = 0.06;
// ...and as the page's body type within this one: the slant of a photo,
// short of a type a point smaller or larger (11 pt beside 12).
inline constexpr double PAGE_SAME_TYPE = 0.08;
// The lines around a line its type is judged against.
inline constexpr int LOCAL_TYPE_LINES = 6;

}  // namespace detail

// Every line of the page's Tesseract lines whose letters' type (`type_h`)
// reads within LOCAL_SAME_TYPE of the median type of the LOCAL_TYPE_LINES
// body lines nearest it (lines of three words or more) and within
// PAGE_SAME_TYPE of the median type of all the page's body lines takes the
// page's type. Lines of another type (a title, a 14-pt head, a block of
// notes in smaller type) keep their own. A page of fewer than
// LOCAL_TYPE_LINES body lines stays as it is.
void _level_page_types(std::vector<TessLine>& lines);

}  // namespace orvanta::pagemind
