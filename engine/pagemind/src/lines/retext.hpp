// Hybrid line repair: the neural detector's line boxes take the text of the
// Tesseract words inside them, cut into rows and split at a column gutter.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// A Tesseract word taken into a neural line.
struct HybridWord {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::string text;
  std::optional<std::array<int, 3>> key;  // Tesseract (block, paragraph, line)
};
using WordBand = std::vector<HybridWord>;

// The band whole, or [left part, right part] when it divides cleanly at the
// gutter with a gap of at least _line_min_gap(tallest word).
std::vector<WordBand> _split_band_at_gutter(const WordBand& band, std::optional<double> gutter);

// Reads ORVANTA_NORETEXTLINES on every call (set: rows by vertical position).
std::vector<TextLine> _retext_lines_with_tesseract(const std::vector<TextLine>& onnx_lines,
                                                   const std::vector<TessWord>& tess_words,
                                                   std::optional<double> gutter = std::nullopt);

// The same over words whose line key may be missing.
std::vector<TextLine> retext_lines(const std::vector<TextLine>& onnx_lines,
                                   const std::vector<HybridWord>& words,
                                   std::optional<double> gutter = std::nullopt);

}  // namespace orvanta::pagemind
