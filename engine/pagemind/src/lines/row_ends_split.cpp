#include "lines/row_ends_split.hpp"

#include <algorithm>
#include <optional>

#include "lines/stats.hpp"
#include "orvanta/layout/text.hpp"
#include "tesseract/line_parts.hpp"

namespace orvanta::pagemind {

namespace {

// The least white between the two ends, of the text's width: far wider than
// any stretched space of a justified line.
constexpr double ENDS_GAP_MIN = 0.25;
// How far from the text's edge (in the line's heights) an end may stand: a
// photographed page's margins drift.
constexpr double EDGE_TOL_H = 1.0;
// How far in from the page's outermost edge, as a share of the text's
// width, the lines giving the margin near a row may stand: a photographed
// sheet's margin drifts by a letter or two down the page, less than a
// paragraph's first-line indent.
constexpr double MARGIN_DRIFT = 0.05;
// The least white between two fields of a row, in the line's word heights
// and in its other spaces (their median): a justified line stretches all
// its spaces alike, so none of them stands out of the others by this much.
constexpr double FIELDS_GAP_H = 1.5;
constexpr double FIELDS_GAP_SPACES = 3.0;

// A word or a typed blank of a line, across.
struct Span {
  int x0 = 0, x1 = 0;
  bool blank = false;
};

// A typed blank read as a word: underscores only, three at least.
bool underscores(const std::string& s) {
  const std::string t = text::strip(s);
  return t.size() >= 3 && std::all_of(t.begin(), t.end(), [](char c) { return c == '_'; });
}

// Where the line of `own` words parts into two labelled fields: the index of
// the first word of the second field, or 0. Its words and the typed blanks
// standing on its row (a blank starts within the line, widened by its height,
// and runs clear of its words) are taken left to right; the widest white
// between two of them is the parting when each side holds a word and a blank
// and the white is far wider than the line's height and its other spaces.
size_t fields_cut(const TessLine& ln, const std::vector<const TessWord*>& own, const std::vector<BoxI>& blanks) {
  const double h = std::max(1.0, ln.h);
  std::vector<Span> spans;
  for (const TessWord* w : own) spans.push_back({w->box[0], w->box[2], underscores(w->text)});
  for (const BoxI& b : blanks) {
    const bool on_row = ln.bbox[1] <= b[1] && b[1] <= ln.bbox[3] + 0.5 * h;
    const bool within = ln.bbox[0] - h <= b[0] && b[0] <= ln.bbox[2] + h;
    const bool clear = std::none_of(own.begin(), own.end(), [&](const TessWord* w) {
      return std::min(b[2], w->box[2]) > std::max(b[0], w->box[0]);
    });
    if (on_row && within && clear) spans.push_back({b[0], b[2], true});
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
  if (spans.size() < 4) return 0;
  size_t at = 0;
  double widest = 0;
  for (size_t i = 1; i < spans.size(); ++i)
    if (const double gap = spans[i].x0 - spans[i - 1].x1; gap > widest) widest = gap, at = i;
  std::vector<double> others;
  for (size_t i = 1; i < spans.size(); ++i)
    if (i != at) others.push_back(std::max(0, spans[i].x0 - spans[i - 1].x1));
  auto field = [&](size_t from, size_t to) {
    const auto first = spans.begin() + static_cast<long>(from), last = spans.begin() + static_cast<long>(to);
    return std::any_of(first, last, [](const Span& s) { return s.blank; }) &&
           std::any_of(first, last, [](const Span& s) { return !s.blank; });
  };
  if (!field(0, at) || !field(at, spans.size()) || widest < FIELDS_GAP_H * h ||
      widest < FIELDS_GAP_SPACES * detail::median(others))
    return 0;
  // The first word of the second field: the words left of the white are the first's.
  size_t cut = 0;
  while (cut < own.size() && own[cut]->box[2] <= spans[at - 1].x1) ++cut;
  return cut;
}

}  // namespace

std::vector<TessLine> _split_row_ends(const std::vector<TessLine>& lines, const std::vector<TessWord>& words,
                                      int& next_seq, const std::vector<BoxI>& blanks) {
  if (lines.size() < 3 || words.empty()) return lines;
  int text_left = lines.front().bbox[0], text_right = lines.front().bbox[2];
  for (const TessLine& ln : lines) {
    text_left = std::min(text_left, ln.bbox[0]);
    text_right = std::max(text_right, ln.bbox[2]);
  }
  const double width = std::max(1, text_right - text_left);
  // The margin near a row, on one side: the outer of the edges of the
  // nearest lines above and below it that stand at that margin (within the
  // drift of the page's outermost edge). A photographed sheet is no
  // rectangle: high on it the lines may end short of the outermost right,
  // low on it they may start in from the outermost left.
  auto margin_near = [&](const TessLine& row, bool left) {
    const TessLine *above = nullptr, *below = nullptr;
    for (const TessLine& l : lines) {
      if (&l == &row) continue;
      const int off = left ? l.bbox[0] - text_left : text_right - l.bbox[2];
      if (off > MARGIN_DRIFT * width) continue;
      if (l.bbox[1] < row.bbox[1] && (!above || l.bbox[1] > above->bbox[1])) above = &l;
      if (l.bbox[1] > row.bbox[1] && (!below || l.bbox[1] < below->bbox[1])) below = &l;
    }
    std::optional<int> edge;
    for (const TessLine* l : {above, below})
      if (l) edge = !edge ? l->bbox[left ? 0 : 2] : left ? std::min(*edge, l->bbox[0]) : std::max(*edge, l->bbox[2]);
    return edge;
  };
  // Whether the row's end stands at the margin: the page's outermost edge
  // or the margin near it.
  auto at_margin = [&](const TessLine& row, bool left, double tol) {
    const int end = row.bbox[left ? 0 : 2];
    if ((left ? end - text_left : text_right - end) <= tol) return true;
    const std::optional<int> near = margin_near(row, left);
    return near && std::abs(end - *near) <= tol;
  };
  const LineWords line_words(words);
  std::vector<TessLine> out;
  for (const TessLine& ln : lines) {
    const auto own = line_words.of(ln);
    const double tol = EDGE_TOL_H * std::max(1, ln.bbox[3] - ln.bbox[1]);
    size_t cut = 0;
    if (own && own->size() >= 2 && at_margin(ln, true, tol) && at_margin(ln, false, tol)) {
      double widest = 0;
      for (size_t i = 1; i < own->size(); ++i) {
        const double gap = (*own)[i]->box[0] - (*own)[i - 1]->box[2];
        if (gap > widest) widest = gap, cut = i;
      }
      // Each end no wider than half the text: a line of running text with
      // one wide white in it (a word read far off) is no place and date.
      const double left_w = (*own)[cut - 1]->box[2] - own->front()->box[0];
      const double right_w = own->back()->box[2] - (*own)[cut]->box[0];
      if (widest < ENDS_GAP_MIN * width || left_w > width / 2 || right_w > width / 2) cut = 0;
    }
    if (cut == 0 && own && own->size() >= 2) cut = fields_cut(ln, *own, blanks);
    if (cut == 0) {
      out.push_back(ln);
      continue;
    }
    out.push_back(line_of_words(ln, {own->begin(), own->begin() + static_cast<long>(cut)}));
    TessLine second = line_of_words(ln, {own->begin() + static_cast<long>(cut), own->end()});
    second.seq = next_seq++;
    out.push_back(std::move(second));
  }
  return out;
}

}  // namespace orvanta::pagemind
