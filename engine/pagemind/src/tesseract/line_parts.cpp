/*
 * Sorts a page's recognised words back into their lines by line key, and builds line records from
 * chosen words. A line gets its words only if their joined text equals its own. LineTexts keeps
 * those lists while word texts are rewritten, then puts the new texts into the lines. All lists
 * hold pointers into the caller's word vector, which must outlive them without reallocating.
 */
#include "tesseract/line_parts.hpp"

#include <algorithm>
#include <map>

#include "orvanta/layout/text.hpp"
#include "tesseract/type_height.hpp"

namespace orvanta::pagemind {

LineWords::LineWords(const std::vector<TessWord>& words) {
  std::map<std::array<int, 3>, size_t> seq_of;
  for (const TessWord& w : words) {
    // The size is read before the slot is added, so keys A, B, A land in slots 0, 1, 0.
    const auto [it, added] = seq_of.emplace(w.key, by_seq_.size());
    if (added) by_seq_.emplace_back();
    by_seq_[it->second].push_back(&w);
  }
  for (auto& ws : by_seq_)
    std::stable_sort(ws.begin(), ws.end(), [](const TessWord* a, const TessWord* b) { return a->box[0] < b->box[0]; });
}

std::optional<std::vector<const TessWord*>> LineWords::of(const TessLine& line) const {
  if (line.seq < 0 || static_cast<size_t>(line.seq) >= by_seq_.size()) return std::nullopt;
  const auto& ws = by_seq_[static_cast<size_t>(line.seq)];
  std::vector<std::string> texts;
  for (const TessWord* w : ws) texts.push_back(w->text);
  if (ws.empty() || text::join(texts, " ") != line.text) return std::nullopt;
  return ws;
}

TessLine line_of_words(const TessLine& whole, const std::vector<const TessWord*>& words) {
  TessLine part = whole;
  part.bbox = words.front()->box;
  std::vector<std::string> texts;
  std::vector<double> confs, heights;
  std::vector<LineWordBox> sized;
  for (const TessWord* w : words) {
    part.bbox = {std::min(part.bbox[0], w->box[0]), std::min(part.bbox[1], w->box[1]),
                 std::max(part.bbox[2], w->box[2]), std::max(part.bbox[3], w->box[3])};
    texts.push_back(w->text);
    confs.push_back(w->score * 100.0);
    heights.push_back(w->box[3] - w->box[1]);
    // A word without a type height of its own is measured by its whole box.
    sized.push_back(w->type_height > 0 ? LineWordBox{w->text, w->type_top, w->type_height}
                                       : LineWordBox{w->text, w->box[1], w->box[3] - w->box[1]});
  }
  std::sort(confs.begin(), confs.end());
  std::sort(heights.begin(), heights.end());
  part.text = text::join(texts, " ");
  // Of an even count the upper middle is taken: index 2 of four values.
  part.conf = confs[confs.size() / 2];
  part.h = heights[heights.size() / 2];
  part.type_h = line_type_height(sized);
  return part;
}

LineTexts::LineTexts(const std::vector<TessLine>& lines, const std::vector<TessWord>& words) {
  const LineWords line_words(words);
  for (const TessLine& ln : lines) of_.push_back(line_words.of(ln));
}

void LineTexts::retext(std::vector<TessLine>& lines) const {
  // Lines are matched by position, so the list must keep the order it had at construction.
  for (size_t i = 0; i < lines.size() && i < of_.size(); ++i) {
    if (!of_[i]) continue;
    std::vector<std::string> texts;
    for (const TessWord* w : *of_[i]) texts.push_back(w->text);
    lines[i].text = text::join(texts, " ");
  }
}

}  // namespace orvanta::pagemind
