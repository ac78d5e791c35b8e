// Letters Tesseract took for rules. Its page layout takes every stroke at
// least a quarter inch long (and thin) for a rule and takes it out of the page
// before reading: on a page set in very large type (31-pt lines at 300 dpi)
// the crossbar and the stem of a "T" go that way, and "This" comes back
// "his"; letters whose feet touch a rule drawn under the line go with it.
// Read alone, as one block, the same line keeps its strokes.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "tesseract/tsv.hpp"

namespace orvanta::pagemind {

// A rule (a word row without text) is a stroke of a text line's letters when
// it lies within the line's height (a quarter of it to spare), no longer than
// this many line heights (a drawn rule, a blank's underline run longer), and
// touches the line or stands within half a line height beside it.
inline constexpr double STROKE_RULE_MAX_OF_LINE_H = 1.5;
// The least confidence of a word that takes back the strokes it lost.
inline constexpr double STROKE_REREAD_MIN_CONF = 60.0;

// The page pass's `rows` (Tesseract's TSV of `image`) with the lines that
// lost strokes of their letters as rules read again: those lines cropped from
// `image`, the rules within, in one strip and one Tesseract run in `lang` at
// `dpi`. A line read again as as many words takes, word by word, the
// readings over one of its strokes that hold the old one's text with letters
// added (the stroke's letter found again), read with
// STROKE_REREAD_MIN_CONF at least: their
// texts, confidences and boxes. Every other word keeps the page pass's
// reading. A line standing on a rule (its letters' feet on a table's top
// rule) with two words further apart than a word blank is read again too,
// and takes its fresh words where each holds, in order, the old words it
// covers with letters added ("НАКЛ" and "АЯ" in "НАКЛАДНАЯ"), all read with
// STROKE_REREAD_MIN_CONF at least. A page without such lines, and a failed
// run, change nothing.
void _reread_lines_cut_by_rules(std::vector<TsvRow>& rows, const cv::Mat& image, const std::string& lang, int dpi);

}  // namespace orvanta::pagemind
