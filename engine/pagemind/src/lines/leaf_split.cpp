// Lines that Tesseract read across two blocks standing side by side, cut at
// the blocks.
#include <algorithm>
#include <map>
#include <set>

#include "lines/leaves.hpp"
#include "orvanta/layout/text.hpp"
#include "tesseract/type_height.hpp"

namespace orvanta::pagemind {

namespace {

// The white between two blocks of a line is this many of its heights at
// least, and this many of its word spaces.
constexpr double GUTTER_LINE_H = 1.5;
constexpr double GUTTER_SPACES = 2.5;

int leaf_of(const std::vector<BoxF>& leaves, const BoxI& b) {
  const double cx = (b[0] + b[2]) / 2.0, cy = (b[1] + b[3]) / 2.0;
  for (size_t i = 0; i < leaves.size(); ++i) {
    const auto& l = leaves[i];
    if (l[0] <= cx && cx <= l[2] && l[1] <= cy && cy <= l[3]) return static_cast<int>(i);
  }
  return -1;
}

// A line of its own from some of a line's words, sized again from them.
TessLine part_of(const TessLine& whole, const std::vector<const TessWord*>& ws, int seq) {
  TessLine part = whole;
  part.seq = seq;
  part.bbox = ws.front()->box;
  std::vector<std::string> texts;
  std::vector<double> confs, heights;
  std::vector<LineWordBox> sized;
  for (const TessWord* w : ws) {
    part.bbox = {std::min(part.bbox[0], w->box[0]), std::min(part.bbox[1], w->box[1]),
                 std::max(part.bbox[2], w->box[2]), std::max(part.bbox[3], w->box[3])};
    texts.push_back(w->text);
    confs.push_back(w->score * 100.0);
    heights.push_back(w->box[3] - w->box[1]);
    sized.push_back({w->text, w->box[1], w->box[3] - w->box[1]});
  }
  std::sort(confs.begin(), confs.end());
  std::sort(heights.begin(), heights.end());
  part.text = text::join(texts, " ");
  part.conf = confs[confs.size() / 2];
  part.h = heights[heights.size() / 2];
  part.type_h = line_type_height(sized);
  return part;
}

}  // namespace

std::vector<TessLine> _split_lines_at_leaves(const std::vector<TessLine>& lines, const std::vector<TessWord>& words,
                                             const std::vector<BoxF>& leaves) {
  if (leaves.size() < 2 || words.empty()) return lines;
  // The words of each line: lines are numbered in the order their words first
  // come.
  std::map<std::array<int, 3>, int> seq_of;
  for (const TessWord& w : words) seq_of.emplace(w.key, static_cast<int>(seq_of.size()));
  std::map<int, std::vector<const TessWord*>> words_of;
  for (const TessWord& w : words) words_of[seq_of[w.key]].push_back(&w);
  for (auto& [seq, ws] : words_of)
    std::stable_sort(ws.begin(), ws.end(), [](const TessWord* a, const TessWord* b) { return a->box[0] < b->box[0]; });

  // The lines each leaf holds words of.
  std::vector<std::set<int>> lines_in(leaves.size());
  for (const TessLine& ln : lines) {
    const auto it = words_of.find(ln.seq);
    if (it == words_of.end()) continue;
    for (const TessWord* w : it->second)
      if (const int k = leaf_of(leaves, w->box); k >= 0) lines_in[static_cast<size_t>(k)].insert(ln.seq);
  }
  int next_seq = 0;
  for (const TessLine& ln : lines) next_seq = std::max(next_seq, ln.seq + 1);

  std::vector<TessLine> out;
  for (const TessLine& ln : lines) {
    const auto it = words_of.find(ln.seq);
    std::vector<std::string> texts;
    if (it != words_of.end())
      for (const TessWord* w : it->second) texts.push_back(w->text);
    if (it == words_of.end() || text::join(texts, " ") != ln.text) {
      out.push_back(ln);
      continue;
    }
    // The words by block, left to right; a word in no block goes with the
    // part before it (or the first).
    std::vector<std::pair<int, std::vector<const TessWord*>>> parts;
    for (const TessWord* w : it->second) {
      int k = leaf_of(leaves, w->box);
      if (k >= 0 && lines_in[static_cast<size_t>(k)].size() < 2) k = -1;
      if (parts.empty()) {
        parts.push_back({k, {w}});
        continue;
      }
      auto& last = parts.back();
      if (k < 0 || k == last.first) {
        last.second.push_back(w);
      } else if (last.first < 0) {
        last.first = k;
        last.second.push_back(w);
      } else {
        parts.push_back({k, {w}});
      }
    }
    // Only blocks that stand side by side part a line, and only where the
    // white between the parts is wider than the line's word spaces by far:
    // a cut through a river of word spaces in running text is no gutter.
    std::vector<double> spaces;
    for (size_t i = 1; i < it->second.size(); ++i)
      spaces.push_back(it->second[i]->box[0] - it->second[i - 1]->box[2]);
    std::sort(spaces.begin(), spaces.end());
    const double space = spaces.empty() ? 0.0 : spaces[spaces.size() / 2];
    const double least_gap = std::max(GUTTER_LINE_H * ln.h, GUTTER_SPACES * space);
    bool side_by_side = parts.size() > 1;
    for (size_t i = 1; i < parts.size() && side_by_side; ++i) {
      const int a = parts[i - 1].first, b = parts[i].first;
      side_by_side = a >= 0 && b >= 0 && a != b && leaves[static_cast<size_t>(a)][2] <= leaves[static_cast<size_t>(b)][0] &&
                     parts[i].second.front()->box[0] - parts[i - 1].second.back()->box[2] >= least_gap;
    }
    if (!side_by_side) {
      out.push_back(ln);
      continue;
    }
    for (size_t i = 0; i < parts.size(); ++i) out.push_back(part_of(ln, parts[i].second, i == 0 ? ln.seq : next_seq++));
  }
  return out;
}

}  // namespace orvanta::pagemind
