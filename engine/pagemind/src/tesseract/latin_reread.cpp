#include "tesseract/latin_reread.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "orvanta/layout/text.hpp"
#include "tesseract/line_parts.hpp"
#include "tesseract/word_strip.hpp"

namespace orvanta::pagemind {

namespace {

constexpr std::string_view STEP_LATIN_REREAD = "Tesseract, повторное чтение слов латиницей";

struct Letters {
  bool any = false, cyr = false, other = false;  // other: a letter neither Latin nor Cyrillic
};

Letters letters_of(const std::string& s) {
  Letters l;
  for (char32_t c : text::to_u32(s)) {
    const text::Script script = text::script_of(c);
    if (script == text::Script::none) continue;
    l.any = true;
    if (script == text::Script::cyrillic) l.cyr = true;
    else if (script == text::Script::other) l.other = true;
  }
  return l;
}

}  // namespace

void _reread_cyrillic_on_latin_page(std::vector<TessLine>& lines, std::vector<TessWord>& words,
                                    const cv::Mat& image, double char_h, const std::string& lang, int dpi) {
  if (image.empty() || ("+" + lang + "+").find("+eng+") == std::string::npos) return;
  int lettered = 0, cyr = 0;
  std::vector<size_t> suspects;
  for (size_t i = 0; i < words.size(); ++i) {
    const Letters l = letters_of(words[i].text);
    if (!l.any) continue;
    ++lettered;
    if (l.cyr) ++cyr, suspects.push_back(i);
  }
  if (suspects.empty() || lettered < LATIN_PAGE_MIN_WORDS || cyr > LATIN_PAGE_MAX_CYRILLIC * lettered) return;

  // Each suspect is read within its whole line: alone, a word gives
  // Tesseract no run of like letters to judge it by, and a typewritten
  // "soep," comes back "SOED-." where its line reads it right. One crop per
  // line, however many suspects it holds.
  std::map<std::array<int, 3>, size_t> line_of_key;
  std::vector<BoxI> line_boxes;
  std::vector<size_t> line_of(suspects.size());
  for (size_t k = 0; k < suspects.size(); ++k) {
    const auto [it, fresh] = line_of_key.emplace(words[suspects[k]].key, line_boxes.size());
    if (fresh) line_boxes.push_back(words[suspects[k]].box);
    line_of[k] = it->second;
  }
  for (const TessWord& w : words) {
    const auto it = line_of_key.find(w.key);
    if (it == line_of_key.end()) continue;
    BoxI& b = line_boxes[it->second];
    b = {std::min(b[0], w.box[0]), std::min(b[1], w.box[1]), std::max(b[2], w.box[2]), std::max(b[3], w.box[3])};
  }
  const auto read_again = read_word_strip(image, line_boxes, char_h, "eng", dpi, STEP_LATIN_REREAD);
  if (!read_again) return;
  const WordStrip& strip = *read_again;
  // A suspect's new reading: the words of its line's crop whose middle
  // falls within the suspect's box.
  std::vector<std::vector<const TsvRow*>> read(suspects.size());
  for (const TsvRow& r : strip.words) {
    const auto line = band_at(strip.bands, r.top + r.height / 2.0);
    if (!line) continue;
    const double cx = r.left + r.width / 2.0 - strip.margin + strip.crops[*line].x;
    for (size_t k = 0; k < suspects.size(); ++k) {
      const BoxI& b = words[suspects[k]].box;
      if (line_of[k] == *line && b[0] <= cx && cx <= b[2]) read[k].push_back(&r);
    }
  }

  const LineTexts line_texts(lines, words);
  bool changed = false;
  for (size_t k = 0; k < suspects.size(); ++k) {
    if (read[k].size() != 1) continue;
    const TsvRow& r = *read[k][0];
    const std::string t = text::strip(r.text);
    const Letters l = letters_of(t);
    if (!l.any || l.cyr || l.other || *r.conf / 100.0 < LATIN_REREAD_MIN_SCORE) continue;
    words[suspects[k]].text = t;
    words[suspects[k]].score = *r.conf / 100.0;
    changed = true;
  }
  if (changed) line_texts.retext(lines);
}

}  // namespace orvanta::pagemind
