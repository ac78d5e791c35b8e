/*
 * Replaces the text and box of each neural line with those of the Tesseract words whose centres it
 * holds. The picked words are grouped into rows, by Tesseract line key or by height on the page,
 * each row is ordered left to right and split at the gutter, and each part becomes a line of its
 * own. One neural line can therefore give several, all with its score.
 */
#include "lines/retext.hpp"

#include <algorithm>
#include <cmath>

#include "lines/line_min_gap.hpp"
#include "lines/stats.hpp"
#include "orvanta/layout/env.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

std::vector<WordBand> _split_band_at_gutter(const WordBand& band, std::optional<double> gutter) {
  if (!gutter || band.size() < 2) return {band};
  const double g = *gutter;
  for (const auto& w : band) {
    // A word lying across the gutter means the text runs over it, so the band stays whole. Past
    // this loop every word is wholly on one side, and the two tests below lose none.
    if (w.x1 < g && g < w.x2) return {band};
  }
  WordBand left, right;
  for (const auto& w : band) {
    if (w.x2 <= g) {
      left.push_back(w);
    } else if (w.x1 >= g) {
      right.push_back(w);
    }
  }
  if (left.empty() || right.empty()) return {band};
  double min_right = right.front().x1, max_left = left.front().x2, h = 0;
  for (const auto& w : right) min_right = std::min(min_right, w.x1);
  for (const auto& w : left) max_left = std::max(max_left, w.x2);
  for (const auto& w : band) h = std::max(h, w.y2 - w.y1);
  if (h == 0) h = 10;
  // The white between the sides is measured from the rightmost left word to the leftmost right
  // word; a narrower gap is taken as ordinary word spacing.
  if (min_right - max_left < _line_min_gap(h)) return {band};
  return {left, right};
}

namespace {

double centre_y(const HybridWord& w) { return (w.y1 + w.y2) / 2.0; }

// Groups words by key in order of first appearance, then orders the groups by the median of their
// words' centres, so one oddly tall or low word does not move its row. Words without a key would
// compare equal and fall into one group, so the caller must pass keyed words only.
std::vector<WordBand> rows_by_key(const WordBand& picked) {
  std::vector<WordBand> groups;
  for (const auto& w : picked) {
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const WordBand& g) { return g.front().key == w.key; });
    if (it == groups.end()) {
      groups.push_back({w});
    } else {
      it->push_back(w);
    }
  }
  std::vector<std::pair<double, size_t>> order;
  for (size_t i = 0; i < groups.size(); ++i) {
    std::vector<double> cs;
    for (const auto& w : groups[i]) cs.push_back(centre_y(w));
    order.emplace_back(detail::median(cs), i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<WordBand> rows;
  for (const auto& o : order) rows.push_back(std::move(groups[o.second]));
  return rows;
}

std::vector<WordBand> rows_by_geometry(WordBand picked) {
  std::stable_sort(picked.begin(), picked.end(),
                   [](const HybridWord& a, const HybridWord& b) { return centre_y(a) < centre_y(b); });
  std::vector<double> hs;
  for (const auto& w : picked) hs.push_back(w.y2 - w.y1);
  double h = detail::median(hs);
  if (h == 0) h = 10;
  std::vector<WordBand> rows;
  for (size_t i = 0; i < picked.size(); ++i) {
    // Each centre is compared with the previous word's, so a row may slope gently. With a median
    // height of 20 the limit is 16: centres 100, 104 and 130 make two rows, the last word alone in
    // the second.
    if (i == 0 || centre_y(picked[i]) - centre_y(picked[i - 1]) > 0.8 * h) rows.emplace_back();
    rows.back().push_back(picked[i]);
  }
  return rows;
}

}  // namespace

std::vector<TextLine> retext_lines(const std::vector<TextLine>& onnx_lines,
                                   const std::vector<HybridWord>& words,
                                   std::optional<double> gutter) {
  const bool no_keys = switch_set("ORVANTA_NORETEXTLINES");
  std::vector<TextLine> out;
  for (const auto& line : onnx_lines) {
    const auto& b = line.box;
    WordBand picked;
    for (const auto& w : words) {
      const double cx = (w.x1 + w.x2) / 2.0, cy = (w.y1 + w.y2) / 2.0;
      if (b[0] <= cx && cx <= b[2] && b[1] <= cy && cy <= b[3]) picked.push_back(w);
    }
    if (picked.empty()) {
      // With no word inside, the line keeps its own box and text, such as what the recogniser
      // read.
      out.push_back(line);
      continue;
    }
    const bool all_keyed =
        std::all_of(picked.begin(), picked.end(), [](const HybridWord& w) { return w.key.has_value(); });
    // One word without a key sends the whole line to the geometric rows, as keys can only group
    // words that all have one.
    auto rows = (!no_keys && all_keyed) ? rows_by_key(picked) : rows_by_geometry(picked);
    for (auto& row : rows) {
      // Neither grouping orders words across the row, and the join below follows the row's order;
      // the gutter split preserves it.
      std::stable_sort(row.begin(), row.end(),
                       [](const HybridWord& a, const HybridWord& c) { return a.x1 < c.x1; });
      for (const auto& part : _split_band_at_gutter(row, gutter)) {
        std::vector<std::string> texts;
        for (const auto& w : part) texts.push_back(w.text);
        std::string joined = text::join(texts, " ");
        if (text::strip(joined).empty()) continue;
        // The new box is the union of the part's word boxes, so it may be tighter than the
        // detector's or reach past it.
        double x1 = part[0].x1, y1 = part[0].y1, x2 = part[0].x2, y2 = part[0].y2;
        for (const auto& w : part) {
          x1 = std::min(x1, w.x1), y1 = std::min(y1, w.y1);
          x2 = std::max(x2, w.x2), y2 = std::max(y2, w.y2);
        }
        // Tesseract boxes are whole pixels, so the tight box stays whole.
        out.push_back(TextLine{{static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                                static_cast<int>(y2)},
                               joined,
                               line.score});
      }
    }
  }
  return out;
}

std::vector<TextLine> _retext_lines_with_tesseract(const std::vector<TextLine>& onnx_lines,
                                                   const std::vector<TessWord>& tess_words,
                                                   std::optional<double> gutter) {
  std::vector<HybridWord> words;
  words.reserve(tess_words.size());
  for (const auto& w : tess_words) {
    // The word's own score is not carried over, since output lines take the neural line's score.
    words.push_back(HybridWord{double(w.box[0]), double(w.box[1]), double(w.box[2]), double(w.box[3]),
                               w.text, w.key});
  }
  return retext_lines(onnx_lines, words, gutter);
}

}  // namespace orvanta::pagemind
