// Lines that Tesseract read across two blocks standing side by side, cut at
// the blocks.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "lines/leaves.hpp"
#include "orvanta/layout/text.hpp"
#include "tesseract/line_parts.hpp"

namespace orvanta::pagemind {

namespace {

// The white between two blocks of a line is this many of its heights at
// least, and this many of its word spaces.
constexpr double GUTTER_LINE_H = 1.5;
constexpr double GUTTER_SPACES = 2.5;
// How far below or above a block, in the heights of a leaf of one line, that
// line may stand and still be of the block: a signature's row under a
// half's lines stands a blank line or two off them.
constexpr double BESIDE_BLOCK_H = 3.0;

}  // namespace

std::vector<LeafHalf> _leaf_halves(const std::vector<BoxF>& leaves, const std::vector<size_t>& lines) {
  const size_t n = leaves.size();
  std::vector<LeafHalf> out(n);
  auto block = [&](size_t k) { return k < lines.size() && lines[k] >= 2; };
  // The block standing beside a block: it overlaps it down the page and
  // stands clear of it across.
  auto beside = [&](size_t b, size_t o) {
    const BoxF &B = leaves[b], &N = leaves[o];
    return o != b && block(o) && std::min(B[3], N[3]) > std::max(B[1], N[1]) && (N[0] >= B[2] || N[2] <= B[0]);
  };
  for (size_t b = 0; b < n; ++b)
    for (size_t o = 0; o < n && block(b); ++o)
      if (beside(b, o)) {
        out[b] = {static_cast<int>(b), static_cast<int>(o)};
        break;
      }
  for (size_t k = 0; k < n; ++k) {
    if (k >= lines.size() || lines[k] != 1) continue;
    const BoxF& l = leaves[k];
    const double h = std::max(1.0, l[3] - l[1]);
    for (size_t b = 0; b < n && out[k].block < 0; ++b) {
      if (!block(b)) continue;
      const BoxF& B = leaves[b];
      const double off = std::max(B[1] - l[3], l[1] - B[3]);
      if (std::abs(B[0] - l[0]) > h || off < -0.5 * h || off > BESIDE_BLOCK_H * h) continue;
      for (size_t o = 0; o < n && out[k].block < 0; ++o) {
        if (!beside(b, o)) continue;
        const BoxF& N = leaves[o];
        // (within the half's column, clear of the block beside it)
        if (N[0] >= B[2] ? l[2] < N[0] : l[0] > N[2]) out[k] = {static_cast<int>(b), static_cast<int>(o)};
      }
    }
  }
  return out;
}

int _leaf_holding(const std::vector<BoxF>& leaves, const BoxI& b) {
  const double cx = (b[0] + b[2]) / 2.0, cy = (b[1] + b[3]) / 2.0;
  for (size_t i = 0; i < leaves.size(); ++i) {
    const auto& l = leaves[i];
    if (l[0] <= cx && cx <= l[2] && l[1] <= cy && cy <= l[3]) return static_cast<int>(i);
  }
  return -1;
}

double detail::least_gutter(const std::vector<const TessWord*>& words, double line_h) {
  std::vector<double> spaces;
  for (size_t i = 1; i < words.size(); ++i) spaces.push_back(words[i]->box[0] - words[i - 1]->box[2]);
  std::sort(spaces.begin(), spaces.end());
  const double space = spaces.empty() ? 0.0 : spaces[spaces.size() / 2];
  return std::max(GUTTER_LINE_H * line_h, GUTTER_SPACES * space);
}

std::vector<TessLine> _split_lines_at_leaves(const std::vector<TessLine>& lines, const std::vector<TessWord>& words,
                                             const std::vector<BoxF>& leaves) {
  if (leaves.size() < 2 || words.empty()) return lines;
  const LineWords line_words(words);

  // The lines each leaf holds words of.
  std::vector<std::set<int>> lines_in(leaves.size());
  for (const TessLine& ln : lines)
    if (const auto own = line_words.of(ln))
      for (const TessWord* w : *own)
        if (const int k = _leaf_holding(leaves, w->box); k >= 0) lines_in[static_cast<size_t>(k)].insert(ln.seq);
  // The leaves that part a line: blocks, and leaves of one line standing
  // with a half of a row of blocks.
  std::vector<size_t> counts;
  for (const auto& in : lines_in) counts.push_back(in.size());
  const std::vector<LeafHalf> halves = _leaf_halves(leaves, counts);
  std::vector<bool> parting(leaves.size());
  for (size_t k = 0; k < leaves.size(); ++k) parting[k] = counts[k] >= 2 || halves[k].block >= 0;
  int next_seq = 0;
  for (const TessLine& ln : lines) next_seq = std::max(next_seq, ln.seq + 1);

  std::vector<TessLine> out;
  for (const TessLine& ln : lines) {
    const auto own = line_words.of(ln);
    if (!own) {
      out.push_back(ln);
      continue;
    }
    // The words by block, left to right; a word in no block goes with the
    // part before it (or the first).
    std::vector<std::pair<int, std::vector<const TessWord*>>> parts;
    for (const TessWord* w : *own) {
      int k = _leaf_holding(leaves, w->box);
      if (k >= 0 && !parting[static_cast<size_t>(k)]) k = -1;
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
    // (A line of two words has no other space to measure the white by.)
    const double least_gap = own->size() > 2 ? detail::least_gutter(*own, ln.h) : GUTTER_LINE_H * ln.h;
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
    for (size_t i = 0; i < parts.size(); ++i) {
      TessLine part = line_of_words(ln, parts[i].second);
      part.seq = i == 0 ? ln.seq : next_seq++;
      out.push_back(std::move(part));
    }
  }
  return out;
}

}  // namespace orvanta::pagemind
