// Letters Tesseract took for rules. Its page layout takes every stroke at
// least a quarter inch long (and thin) for a rule and takes it out of the page
// before reading: on a page set in very large type (31-pt lines at 300 dpi)
// the crossbar and the stem of a "T" go that way, and "This" comes back
// "his"; letters whose feet touch a rule drawn under the line go with it.
// Read alone, as one block, the same line keeps its strokes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "reread/reread.hpp"
#include "tesseract/tsv.hpp"

namespace orvanta::pagemind {

// A rule (a word row without text) is a stroke of a text line's letters when
// it lies within the line's height (a quarter of it to spare), no longer than
// this many line heights (a drawn rule, a blank's underline run longer), and
// touches the line or stands within half a line height beside it.
inline constexpr double STROKE_RULE_MAX_OF_LINE_H = 1.5;
// The least confidence of a word that takes back the strokes it lost.
inline constexpr double STROKE_REREAD_MIN_CONF = 60.0;

// The rules Tesseract took out of the page before reading it: the word rows
// of its table without text.
std::vector<BoxI> _rules_of_rows(const std::vector<TsvRow>& rows);

// A line of the page that lost strokes of its letters as rules, to be read
// again as one block: its words (indices into the page's words, left to
// right), its box, the rules that are strokes of its letters, and whether it
// stands on a rule (its letters' feet on a table's top rule) with two words
// further apart than a word blank.
struct StrokeAsk {
  std::vector<size_t> words;
  BoxI box{};
  std::vector<BoxI> strokes;
  bool on_rule = false;
  RereadRequest request;
};
std::vector<StrokeAsk> _stroke_asks(const std::vector<TessWord>& words, const std::vector<BoxI>& rules,
                                    const cv::Mat& page_grey);

// The line's words given its fresh reading: read again as as many words, it
// takes, word by word, the readings over one of its strokes that hold the old
// one's text with letters added (the stroke's letter found again), read with
// STROKE_REREAD_MIN_CONF at least. A line standing on a rule takes its fresh
// words where each holds, in order, the old words it covers with letters
// added ("НАКЛ" and "АЯ" in "НАКЛАДНАЯ"), all read with
// STROKE_REREAD_MIN_CONF at least. Nothing when the line keeps its reading.
std::optional<RegionWords> _stroke_verdict(const StrokeAsk& ask, const std::vector<TessWord>& words,
                                           std::vector<TessWord> fresh);

}  // namespace orvanta::pagemind
