// The neural detector's line boxes as text lines, recognising only the boxes
// that hold no confident Tesseract word.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvanta/layout/records.hpp"
#include "orvanta/neuroread/neuroread.hpp"

namespace orvanta::pagemind {

// Box index -> (trimmed text, score) for the boxes the recogniser accepted.
using RecognizedLines = std::map<int, std::pair<std::string, double>>;
// Recognises the detector boxes with the given indices, in one batch.
using RecognizeFn = std::function<RecognizedLines(const std::vector<int>& indices)>;

// One line per detector box in detector order: the recogniser's text and score,
// or an empty text and the mean score (at least 0.5) of the box's confident
// words; a box sent to the recogniser and rejected gives no line. The
// recogniser is called at most once, and not at all for an empty list.
std::vector<TextLine> _onnx_lines_lazy(const std::vector<BoxI>& boxes,
                                       const std::optional<std::vector<TessWord>>& tess_words,
                                       bool full_rec, const RecognizeFn& recognize);

// The same over the neural engine's detection, read by its shared recogniser.
std::vector<TextLine> _onnx_lines_lazy(const neuroread::DetResult& det,
                                       const std::optional<std::vector<TessWord>>& tess_words,
                                       bool full_rec);

}  // namespace orvanta::pagemind
