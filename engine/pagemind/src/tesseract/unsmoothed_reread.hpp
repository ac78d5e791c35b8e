// Unsure words of a smoothed black-and-white scan read on the scan as it is.
// The median that mends the ragged edges of a thresholded scan wears the
// faint dotted strokes of worn type away: a typewritten "geweekt" comes back
// "seweekt" at 56 %, where the page unsmoothed reads it at 86 %. Read alone,
// such a word gives no better: Tesseract reads it right only within its page.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// A word of the page's pass below this confidence is unsure.
inline constexpr double UNSURE_WORD_SCORE = 0.7;
// The reading of the unsmoothed page that takes its place: at least this
// sure, and by this much surer than it.
inline constexpr double UNSMOOTHED_MIN_SCORE = 0.8;
inline constexpr double UNSMOOTHED_MIN_GAIN = 0.2;

// With `unsmoothed` (preprocess::unsmoothed_bilevel; empty: nothing to do)
// and an unsure word among `words`, reads that page once more, whole, in
// `lang` at `dpi`. An unsure word whose place that reading gives as one word
// (boxes overlapping by half their union) of another text, as sure as above,
// in letters of the same alphabets (a Latin word never turns Cyrillic nor
// back), takes that word's text and confidence, and its line its new text.
// A failed run changes nothing.
void _reread_unsure_on_unsmoothed(std::vector<TessLine>& lines, std::vector<TessWord>& words,
                                  const cv::Mat& unsmoothed, const std::string& lang, int dpi);

}  // namespace orvanta::pagemind
