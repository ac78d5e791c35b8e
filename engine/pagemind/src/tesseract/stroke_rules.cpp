#include "tesseract/stroke_rules.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>

#include "orvanta/layout/text.hpp"
#include "grids/page_image.hpp"

namespace orvanta::pagemind {

namespace {

using Key = std::array<int, 3>;

// Two words of a line standing further apart than this many line heights
// leave letters unread between them (a word blank is a third of one).
constexpr double RULE_GAP_OF_LINE_H = 1.5;

BoxI joined(const BoxI& a, const BoxI& b) {
  return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3])};
}

// Whether rule `r` is a stroke of the letters of the line in `box`.
bool stroke_of(const BoxI& r, const BoxI& box) {
  const int h = box[3] - box[1];
  if (h <= 0) return false;
  const double spare = 0.25 * h;
  if (r[1] < box[1] - spare || r[3] > box[3] + spare) return false;
  if (std::max(r[2] - r[0], r[3] - r[1]) > STROKE_RULE_MAX_OF_LINE_H * h) return false;
  const double beside = 0.5 * h;
  return r[2] >= box[0] - beside && r[0] <= box[2] + beside;
}

// Whether the line in `box` stands on rule `r`: a rule longer than a stroke
// whose top lies within a quarter of the line's height of the line's foot,
// under at least half the line. Tesseract takes the feet of letters that
// touch such a rule out with it ("Д" of a title over a table's top rule),
// and the letters go with their feet.
bool stands_on(const BoxI& r, const BoxI& box) {
  const int h = box[3] - box[1];
  if (h <= 0 || r[2] - r[0] <= STROKE_RULE_MAX_OF_LINE_H * h || r[3] - r[1] > 0.5 * h) return false;
  if (std::abs(r[1] - box[3]) > 0.25 * h) return false;
  return std::min(r[2], box[2]) - std::max(r[0], box[0]) >= 0.5 * (box[2] - box[0]);
}

// Whether two neighbouring words of the line (left to right) stand further
// apart than RULE_GAP_OF_LINE_H line heights: a word's letters lost between
// them.
bool wide_gap(const std::vector<TessWord>& words, const std::vector<size_t>& line, int line_h) {
  for (size_t w = 1; w < line.size(); ++w)
    if (words[line[w]].box[0] - words[line[w - 1]].box[2] > RULE_GAP_OF_LINE_H * line_h) return true;
  return false;
}

// The new words of a line that each hold one old word or a run of them, in
// order, as pieces of its text ("НАКЛ" and "АЯ" in "НАКЛАДНАЯ"): for each new
// word, how many old words it holds. Nothing when some old word is not held
// or a new word holds none.
std::optional<std::vector<size_t>> holding(const std::vector<std::string>& old_words,
                                           const std::vector<std::string>& new_words) {
  std::vector<size_t> out;
  size_t o = 0;
  for (const std::string& n : new_words) {
    size_t at = 0, held = 0;
    while (o < old_words.size()) {
      const size_t f = n.find(old_words[o], at);
      if (f == std::string::npos) break;
      at = f + old_words[o].size(), ++held, ++o;
    }
    if (held == 0) return std::nullopt;
    out.push_back(held);
  }
  if (o != old_words.size()) return std::nullopt;
  return out;
}

}  // namespace

std::vector<BoxI> _rules_of_rows(const std::vector<TsvRow>& rows) {
  std::vector<BoxI> out;
  for (const TsvRow& r : rows)
    if (r.level == 5 && r.width > 0 && r.height > 0 && text::strip(r.text).empty())
      out.push_back({r.left, r.top, r.left + r.width, r.top + r.height});
  return out;
}

std::vector<StrokeAsk> _stroke_asks(const std::vector<TessWord>& words, const std::vector<BoxI>& rules,
                                    const cv::Mat& page_grey) {
  std::vector<StrokeAsk> out;
  if (page_grey.empty() || rules.empty()) return out;
  std::map<Key, StrokeAsk> lines;
  for (size_t i = 0; i < words.size(); ++i) {
    auto [it, fresh] = lines.emplace(words[i].key, StrokeAsk{});
    it->second.box = fresh ? words[i].box : joined(it->second.box, words[i].box);
    it->second.words.push_back(i);
  }
  for (auto& [key, line] : lines) {
    std::sort(line.words.begin(), line.words.end(),
              [&](size_t a, size_t b) { return words[a].box[0] < words[b].box[0]; });
    BoxI crop = line.box;
    for (const BoxI& r : rules)
      if (stroke_of(r, line.box)) crop = joined(crop, r), line.strokes.push_back(r);
    if (line.strokes.empty()) {
      const int h = line.box[3] - line.box[1];
      const auto under = std::find_if(rules.begin(), rules.end(), [&](const BoxI& r) { return stands_on(r, line.box); });
      line.on_rule = under != rules.end() && wide_gap(words, line.words, h);
      if (!line.on_rule) continue;
      crop[3] = std::max(crop[3], (*under)[1]);  // down to the rule: the feet of the letters on it
    }
    const cv::Rect box = detail::box_inside(crop, page_grey);
    if (box.empty()) continue;
    line.request = {RereadKind::stroke_line, box, page_grey(box), 1.0};
    out.push_back(std::move(line));
  }
  return out;
}

std::optional<RegionWords> _stroke_verdict(const StrokeAsk& ask, const std::vector<TessWord>& words,
                                           std::vector<TessWord> fresh) {
  std::sort(fresh.begin(), fresh.end(), [](const TessWord& a, const TessWord& b) { return a.box[0] < b.box[0]; });
  std::vector<TessWord> line;
  for (size_t i : ask.words) line.push_back(words[i]);
  const auto sure = [](const TessWord& w) { return w.score * 100.0 >= STROKE_REREAD_MIN_CONF; };
  if (ask.on_rule) {
    // A line standing on a rule takes its fresh reading only where each
    // fresh word holds the old words it covers, letters added between or
    // around them, read with STROKE_REREAD_MIN_CONF at least.
    std::vector<std::string> old_words, new_words;
    for (const TessWord& w : line) old_words.push_back(text::strip(w.text));
    for (const TessWord& w : fresh) new_words.push_back(text::strip(w.text));
    const auto held = holding(old_words, new_words);
    if (!held || new_words == old_words || !std::all_of(fresh.begin(), fresh.end(), sure)) return std::nullopt;
    std::vector<TessWord> out;
    size_t o = 0;
    for (size_t w = 0; w < fresh.size(); ++w) {
      TessWord n = fresh[w];
      n.key = line[o].key;
      out.push_back(std::move(n));
      o += (*held)[w];
    }
    return RegionWords{ask.request.region, std::move(out)};
  }
  if (fresh.size() != line.size()) return std::nullopt;
  bool changed = false;
  for (size_t w = 0; w < fresh.size(); ++w) {
    const std::string old_text = text::strip(line[w].text), new_text = text::strip(fresh[w].text);
    const BoxI& box = fresh[w].box;
    // Only letters added to a word over a stroke are taken: the stroke's
    // letter found again. A word read otherwise keeps the page pass's
    // reading.
    const bool on_stroke = std::any_of(ask.strokes.begin(), ask.strokes.end(), [&](const BoxI& st) {
      return std::min(st[2], box[2]) > std::max(st[0], box[0]) && std::min(st[3], box[3]) > std::max(st[1], box[1]);
    });
    if (!on_stroke || new_text == old_text || new_text.find(old_text) == std::string::npos || !sure(fresh[w]))
      continue;
    const std::array<int, 3> key = line[w].key;
    line[w] = fresh[w];
    line[w].key = key;
    changed = true;
  }
  if (!changed) return std::nullopt;
  return RegionWords{ask.request.region, std::move(line)};
}

}  // namespace orvanta::pagemind
