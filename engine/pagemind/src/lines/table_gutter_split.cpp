#include "lines/table_gutter_split.hpp"

#include <algorithm>
#include <optional>

#include "lines/leaves.hpp"
#include "orvanta/layout/text.hpp"
#include "reread/reread.hpp"
#include "tesseract/line_parts.hpp"

namespace orvanta::pagemind {

namespace {

// How near a title stands to its table, in the line's heights.
constexpr double NEAR_TABLE_H = 4.0;

struct Pair {
  BoxF left, right;
};

// Tables level with each other (overlapping by half the lower one's
// height), one wholly left of the other.
std::vector<Pair> side_by_side(const std::vector<BoxF>& tables) {
  std::vector<Pair> out;
  for (const BoxF& a : tables)
    for (const BoxF& b : tables) {
      if (!(a[2] < b[0])) continue;
      const double overlap = std::min(a[3], b[3]) - std::max(a[1], b[1]);
      if (overlap >= 0.5 * std::min(a[3] - a[1], b[3] - b[1])) out.push_back({a, b});
    }
  return out;
}

// The line stands clear of both tables, over or under them, close by.
bool beside_pair(const BoxI& l, const Pair& p, double h) {
  const double top = std::min(p.left[1], p.right[1]), bottom = std::max(p.left[3], p.right[3]);
  const bool over = l[3] <= std::max(p.left[1], p.right[1]) && l[3] >= top - NEAR_TABLE_H * h;
  const bool under = l[1] >= std::min(p.left[3], p.right[3]) && l[1] <= bottom + NEAR_TABLE_H * h;
  return over || under;
}

// Where the words part at the gutter: the index of the first word of the
// right part, when every word left of it stands over the left table, every
// word from it over the right one, and the white between them is wide.
std::optional<size_t> cut_at(const std::vector<const TessWord*>& ws, const Pair& p, double h) {
  if (ws.size() < 2) return std::nullopt;
  const double least_gap = detail::least_gutter(ws, h);
  for (size_t i = 1; i < ws.size(); ++i) {
    const double gap_from = ws[i - 1]->box[2], gap_to = ws[i]->box[0];
    if (gap_to - gap_from < least_gap || gap_from > p.right[0] || gap_to < p.left[2]) continue;
    const bool left_over = std::all_of(ws.begin(), ws.begin() + static_cast<long>(i), [&](const TessWord* w) {
      return w->box[0] >= p.left[0] - h && w->box[2] <= p.right[0];
    });
    const bool right_over = std::all_of(ws.begin() + static_cast<long>(i), ws.end(), [&](const TessWord* w) {
      return w->box[0] >= p.left[2] && w->box[2] <= p.right[2] + h;
    });
    return left_over && right_over ? std::optional<size_t>(i) : std::nullopt;
  }
  return std::nullopt;
}

// The reading order number after every line's: a line split in two gives its
// second part one of its own.
int first_free_seq(const std::vector<TessLine>& lines) {
  int next = 0;
  for (const TessLine& ln : lines) next = std::max(next, ln.seq + 1);
  return next;
}

}  // namespace

std::vector<TessLine> _split_lines_at_table_gutters(const std::vector<TessLine>& lines,
                                                    const std::vector<TessWord>& words,
                                                    const std::vector<BoxF>& tables) {
  const std::vector<Pair> pairs = side_by_side(tables);
  if (pairs.empty() || words.empty()) return lines;
  const LineWords line_words(words);
  int next_seq = first_free_seq(lines);
  std::vector<TessLine> out;
  for (const TessLine& ln : lines) {
    const auto own = line_words.of(ln);
    const double h = std::max(1.0, double(ln.bbox[3] - ln.bbox[1]));
    std::optional<size_t> cut;
    for (const Pair& p : pairs)
      if (own && !cut && beside_pair(ln.bbox, p, h)) cut = cut_at(*own, p, h);
    if (!cut) {
      out.push_back(ln);
      continue;
    }
    const std::vector<const TessWord*> left(own->begin(), own->begin() + static_cast<long>(*cut)),
        right(own->begin() + static_cast<long>(*cut), own->end());
    out.push_back(line_of_words(ln, left));
    TessLine second = line_of_words(ln, right);
    second.seq = next_seq++;
    out.push_back(std::move(second));
  }
  return out;
}

std::vector<TessLine> _split_lines_at_table_sides(const std::vector<TessLine>& lines,
                                                  const std::vector<TessWord>& words,
                                                  const std::vector<BoxF>& tables) {
  if (tables.empty() || words.empty()) return lines;
  auto middle_in_table = [&](const BoxI& b) {
    const double cx = (b[0] + b[2]) / 2.0, cy = (b[1] + b[3]) / 2.0;
    return std::any_of(tables.begin(), tables.end(),
                       [&](const BoxF& t) { return t[0] <= cx && cx <= t[2] && t[1] <= cy && cy <= t[3]; });
  };
  auto in_table = [&](const TessWord& w) { return middle_in_table(w.box); };
  const LineWords line_words(words);
  int next_seq = first_free_seq(lines);
  std::vector<TessLine> out;
  for (const TessLine& ln : lines) {
    const auto own = line_words.of(ln);
    // The letters and digits of its words inside the tables and outside.
    size_t inside = 0, outside = 0;
    if (own)
      for (const TessWord* w : *own) (in_table(*w) ? inside : outside) += text::count_alnum(w->text);
    // A line whose middle lies in a table goes with it, and the table's cells
    // hold only the words inside its box: the words outside stand on their
    // own however few, or nothing shows them.
    const bool few_outside = outside <= inside;
    if (inside == 0 || outside == 0 || (few_outside && !middle_in_table(ln.bbox))) {
      out.push_back(ln);
      continue;
    }
    bool first = true;
    std::vector<const TessWord*> run;
    auto flush = [&] {
      // There the words outside stand on their own where the page's pass
      // was sure of one: else they are the table's edge read as a bar, or
      // the shade beside it read as letters.
      if (few_outside && std::none_of(run.begin(), run.end(), [](const TessWord* w) { return _sure_word(*w); }))
        run.clear();
      if (run.empty()) return;
      TessLine part = line_of_words(ln, run);
      if (!first) part.seq = next_seq++;
      first = false;
      out.push_back(std::move(part));
      run.clear();
    };
    for (const TessWord* w : *own) {
      if (in_table(*w)) flush();
      else run.push_back(w);
    }
    flush();
  }
  return out;
}

}  // namespace orvanta::pagemind
