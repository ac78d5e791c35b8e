#include "tesseract/word_rows.hpp"

#include <algorithm>

#include "tesseract/stats.hpp"

namespace orvanta::pagemind {

std::vector<WordRow> _tess_words_to_rows(const std::vector<TessWord>& tess_words) {
  std::vector<WordRow> rows;
  if (tess_words.empty()) return rows;
  auto centre = [](const TessWord* w) { return (w->box[1] + w->box[3]) / 2.0; };
  std::vector<const TessWord*> sorted;
  std::vector<double> heights;
  for (const auto& w : tess_words) {
    sorted.push_back(&w);
    heights.push_back(w.box[3] - w.box[1]);
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const TessWord* a, const TessWord* b) { return centre(a) < centre(b); });
  double med = median_of(std::move(heights));
  if (med == 0) med = 10;

  std::vector<std::vector<const TessWord*>> groups{{sorted[0]}};
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (centre(sorted[i]) - centre(sorted[i - 1]) > 0.6 * med) groups.emplace_back();
    groups.back().push_back(sorted[i]);
  }
  for (auto& g : groups) {
    std::stable_sort(g.begin(), g.end(),
                     [](const TessWord* a, const TessWord* b) { return a->box[0] < b->box[0]; });
    WordRow row;
    row.y0 = g[0]->box[1];
    row.y1 = g[0]->box[3];
    for (const TessWord* w : g) {
      row.y0 = std::min<double>(row.y0, w->box[1]);
      row.y1 = std::max<double>(row.y1, w->box[3]);
      row.words.push_back(RowWord{double(w->box[0]), double(w->box[2]), w->text});
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace orvanta::pagemind
