/*
 * Turns detector boxes into text lines while sparing the recogniser the boxes Tesseract already
 * read. Each box is first sorted into one of two groups, those to recognise and those with a score
 * from their words; one batch call follows, and the last loop merges both by box index, which
 * keeps detector order.
 */
#include "lines/onnx_lines.hpp"

#include <algorithm>

#include "lines/alnum.hpp"
#include "orvanta/layout/constants.hpp"

namespace orvanta::pagemind {

std::vector<TextLine> _onnx_lines_lazy(const std::vector<BoxI>& boxes,
                                       const std::optional<std::vector<TessWord>>& tess_words,
                                       bool full_rec, const RecognizeFn& recognize) {
  const int n = static_cast<int>(boxes.size());
  if (n == 0) return {};
  std::vector<int> to_recognise;
  std::map<int, double> word_score;
  if (full_rec || !tess_words) {
    for (int i = 0; i < n; ++i) to_recognise.push_back(i);
  } else {
    for (int i = 0; i < n; ++i) {
      const auto& b = boxes[static_cast<size_t>(i)];
      double sum = 0;
      int count = 0;
      for (const auto& w : *tess_words) {
        const double cx = (w.box[0] + w.box[2]) / 2.0, cy = (w.box[1] + w.box[3]) / 2.0;
        // A word belongs to the box that holds its centre, so one that only grazes the edge does
        // not count.
        if (!(b[0] <= cx && cx <= b[2] && b[1] <= cy && cy <= b[3])) continue;
        if (w.score * 100.0 < ONNX_SKIP_MIN_CONF) continue;
        if (detail::count_alnum_chars(w.text) < 2) continue;
        sum += w.score;
        ++count;
      }
      if (count > 0) {
        // Words scored 0.9 and 0.7 give 0.8; a mean of 0.4 would be raised to 0.5.
        word_score[i] = std::max(0.5, sum / count);
      } else {
        to_recognise.push_back(i);
      }
    }
  }
  RecognizedLines rec;
  if (!to_recognise.empty()) rec = recognize(to_recognise);
  std::vector<TextLine> out;
  for (int i = 0; i < n; ++i) {
    const auto& b = boxes[static_cast<size_t>(i)];
    if (auto it = rec.find(i); it != rec.end()) {
      out.push_back(TextLine{b, it->second.first, it->second.second});
    } else if (auto ws = word_score.find(i); ws != word_score.end()) {
      // The text stays empty for _retext_lines_with_tesseract to fill from the words;
      // _lines_to_paragraphs drops lines that are still blank.
      out.push_back(TextLine{b, "", ws->second});
    }
  }
  return out;
}

std::vector<TextLine> _onnx_lines_lazy(const neuroread::DetResult& det,
                                       const std::optional<std::vector<TessWord>>& tess_words,
                                       bool full_rec) {
  return _onnx_lines_lazy(det.boxes, tess_words, full_rec,
                          [&det](const std::vector<int>& indices) { return neuroread::recognize(det, indices); });
}

}  // namespace orvanta::pagemind
