#include "tesseract/stroke_rules.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "orvanta/layout/text.hpp"
#include "tesseract/word_strip.hpp"

namespace orvanta::pagemind {

namespace {

constexpr std::string_view STEP_STROKE_REREAD = "Tesseract, повторное чтение строк крупного шрифта";

using Key = std::array<int, 3>;

struct TextLine {
  std::vector<size_t> words;  // indices into the rows, left to right
  BoxI box{};
  std::vector<BoxI> strokes;  // the rules that are strokes of its letters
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
    if (line.strokes.empty()) continue;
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
  for (size_t k = 0; k < cut.size(); ++k) {
    TextLine& line = *cut[k];
    auto& again = read[k];
    if (again.size() != line.words.size()) continue;
    std::sort(line.words.begin(), line.words.end(), [&](size_t a, size_t b) { return rows[a].left < rows[b].left; });
    std::sort(again.begin(), again.end(), [](const TsvRow* a, const TsvRow* b) { return a->left < b->left; });
    const cv::Rect& crop = strip->crops[k];
    const int crop_top = strip->bands[k].first + strip->margin / 2;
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
      old_row.text = r.text;
      old_row.conf = r.conf;
      old_row.left = box[0];
      old_row.top = box[1];
      old_row.width = r.width;
      old_row.height = r.height;
    }
  }
}

}  // namespace orvanta::pagemind
