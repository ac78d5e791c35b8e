// Lines Tesseract makes of a speck or a shadow between lines of text: on a
// photographed form a smudge in the white between two lines comes back as a
// tall word of two letters ("se") that no one printed.
#pragma once

#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// A speck's reading is this short at most (characters) and this unsure
// (below, 0..100), and it stands this many usual line heights tall at least.
inline constexpr int SPECK_MAX_CHARS = 3;
inline constexpr double SPECK_MAX_CONF = 50.0;
inline constexpr double SPECK_MIN_TALL = 2.0;

// Whether `line` is such a speck: one short unsure word, at least
// SPECK_MIN_TALL times `usual_h` tall, its box overlapping another line of
// `lines` (a big initial beside its paragraph overlaps none of its lines).
bool _speck_line(const TessLine& line, const std::vector<TessLine>& lines, double usual_h);

}  // namespace orvanta::pagemind
