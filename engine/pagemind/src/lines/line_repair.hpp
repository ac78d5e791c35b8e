// Clean-up of a page's detected lines: duplicates and fragments inside other
// lines go, and Tesseract lines the detector missed come back.
#pragma once

#include <optional>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// Drops a line when at least `frac` of its own box lies inside another kept
// line whose trimmed text is longer or identical.
std::vector<TextLine> _drop_contained_lines(const std::vector<TextLine>& lines, double frac = 0.6);

// The hybrid lines followed by every confident, lettered Tesseract line
// outside the tables that no hybrid line covers.
std::vector<TextLine> _add_missed_text_lines(const std::vector<TextLine>& hybrid_lines,
                                             const std::vector<TessLine>& tess_lines,
                                             const std::vector<BoxI>& table_regions,
                                             double min_conf = 60.0,
                                             std::optional<double> gutter = std::nullopt);

}  // namespace orvanta::pagemind
