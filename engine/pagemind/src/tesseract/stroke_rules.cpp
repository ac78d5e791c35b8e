#include "tesseract/stroke_rules.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>

#include "orvanta/layout/text.hpp"
#include "tesseract/word_strip.hpp"

namespace orvanta::pagemind {

namespace {

constexpr std::string_view STEP_STROKE_REREAD = "Tesseract, повторное чтение строк крупного шрифта";

using Key = std::array<int, 3>;

// Two words of a line standing further apart than this many line heights
// leave letters unread between them (a word blank is a third of one).
constexpr double RULE_GAP_OF_LINE_H = 1.5;

struct TextLine {
  std::vector<size_t> words;  // indices into the rows, left to right
  BoxI box{};
  std::vector<BoxI> strokes;  // the rules that are strokes of its letters
  bool on_rule = false;       // stands on a rule with letters lost between its words
};

BoxI box_of(const TsvRow& r) { return {r.left, r.top, r.left + r.width, r.top + r.height}; }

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

// Whether two neighbouring words of the line stand further apart than
// RULE_GAP_OF_LINE_H line heights: a word's letters lost between them.
bool wide_gap(const std::vector<TsvRow>& rows, std::vector<size_t> words, int line_h) {
  std::sort(words.begin(), words.end(), [&](size_t a, size_t b) { return rows[a].left < rows[b].left; });
  for (size_t w = 1; w < words.size(); ++w)
    if (rows[words[w]].left - (rows[words[w - 1]].left + rows[words[w - 1]].width) > RULE_GAP_OF_LINE_H * line_h)
      return true;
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

void _reread_lines_cut_by_rules(std::vector<TsvRow>& rows, const cv::Mat& image, const std::string& lang, int dpi) {
  if (image.empty()) return;
  std::map<Key, TextLine> lines;
  std::vector<BoxI> rules;
  for (size_t i = 0; i < rows.size(); ++i) {
    const TsvRow& r = rows[i];
    if (r.level != 5 || r.width <= 0 || r.height <= 0) continue;
    if (text::strip(r.text).empty()) {
      rules.push_back(box_of(r));
      continue;
    }
    if (!r.conf || *r.conf < 0) continue;
    auto [it, fresh] = lines.emplace(Key{r.block_num, r.par_num, r.line_num}, TextLine{});
    it->second.box = fresh ? box_of(r) : joined(it->second.box, box_of(r));
    it->second.words.push_back(i);
  }
  if (rules.empty()) return;
  std::vector<TextLine*> cut;
  std::vector<BoxI> crops;
  for (auto& [key, line] : lines) {
    BoxI crop = line.box;
    for (const BoxI& r : rules)
      if (stroke_of(r, line.box)) crop = joined(crop, r), line.strokes.push_back(r);
    if (line.strokes.empty()) {
      const int h = line.box[3] - line.box[1];
      const auto under = std::find_if(rules.begin(), rules.end(), [&](const BoxI& r) { return stands_on(r, line.box); });
      line.on_rule = under != rules.end() && wide_gap(rows, line.words, h);
      if (!line.on_rule) continue;
      crop[3] = std::max(crop[3], (*under)[1]);  // down to the rule: the feet of the letters on it
    }
    cut.push_back(&line);
    crops.push_back(crop);
  }
  if (cut.empty()) return;
  double char_h = 0;
  for (const TextLine* l : cut) char_h = std::max(char_h, double(l->box[3] - l->box[1]));
  const auto strip = read_word_strip(image, crops, char_h, lang, dpi, STEP_STROKE_REREAD);
  if (!strip) return;

  std::vector<std::vector<const TsvRow*>> read(cut.size());
  for (const TsvRow& r : strip->words) {
    const auto k = band_at(strip->bands, r.top + r.height / 2.0);
    if (k) read[*k].push_back(&r);
  }
  std::vector<size_t> gone;  // rows of old words a new one took in
  for (size_t k = 0; k < cut.size(); ++k) {
    TextLine& line = *cut[k];
    auto& again = read[k];
    std::sort(line.words.begin(), line.words.end(), [&](size_t a, size_t b) { return rows[a].left < rows[b].left; });
    std::sort(again.begin(), again.end(), [](const TsvRow* a, const TsvRow* b) { return a->left < b->left; });
    const cv::Rect& crop = strip->crops[k];
    const int crop_top = strip->bands[k].first + strip->margin / 2;
    auto place = [&](TsvRow& old_row, const TsvRow& r) {
      old_row.text = r.text;
      old_row.conf = r.conf;
      old_row.left = r.left - strip->margin + crop.x;
      old_row.top = r.top - crop_top + crop.y;
      old_row.width = r.width;
      old_row.height = r.height;
    };
    if (line.on_rule) {
      // A line standing on a rule takes its fresh reading only where each
      // fresh word holds the old words it covers, letters added between or
      // around them, read with STROKE_REREAD_MIN_CONF at least.
      std::vector<std::string> old_words, new_words;
      for (size_t i : line.words) old_words.push_back(text::strip(rows[i].text));
      for (const TsvRow* r : again) new_words.push_back(text::strip(r->text));
      const auto held = holding(old_words, new_words);
      if (!held || new_words == old_words) continue;
      const bool sure = std::all_of(again.begin(), again.end(), [](const TsvRow* r) {
        return r->conf.value_or(0.0) >= STROKE_REREAD_MIN_CONF;
      });
      if (!sure) continue;
      size_t o = 0;
      for (size_t w = 0; w < again.size(); ++w) {
        place(rows[line.words[o]], *again[w]);
        for (size_t j = 1; j < (*held)[w]; ++j) gone.push_back(line.words[o + j]);
        o += (*held)[w];
      }
      continue;
    }
    if (again.size() != line.words.size()) continue;
    for (size_t w = 0; w < again.size(); ++w) {
      TsvRow& old_row = rows[line.words[w]];
      const TsvRow& r = *again[w];
      const std::string old_text = text::strip(old_row.text), new_text = text::strip(r.text);
      const BoxI at{r.left - strip->margin + crop.x, r.top - crop_top + crop.y, 0, 0};
      const BoxI box{at[0], at[1], at[0] + r.width, at[1] + r.height};
      // Only letters added to a word over a stroke are taken: the stroke's
      // letter found again. A word read otherwise keeps the page pass's
      // reading.
      const bool on_stroke = std::any_of(line.strokes.begin(), line.strokes.end(), [&](const BoxI& st) {
        return std::min(st[2], box[2]) > std::max(st[0], box[0]) && std::min(st[3], box[3]) > std::max(st[1], box[1]);
      });
      if (!on_stroke || new_text == old_text || new_text.find(old_text) == std::string::npos ||
          r.conf.value_or(0.0) < STROKE_REREAD_MIN_CONF)
        continue;
      place(old_row, r);
    }
  }
  std::sort(gone.begin(), gone.end());
  for (size_t i = gone.size(); i-- > 0;) rows.erase(rows.begin() + static_cast<long>(gone[i]));
}

}  // namespace orvanta::pagemind
