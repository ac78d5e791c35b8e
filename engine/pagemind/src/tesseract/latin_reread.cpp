#include "tesseract/latin_reread.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "orvanta/layout/text.hpp"
#include "tesseract/line_parts.hpp"
#include "grids/page_image.hpp"

namespace orvanta::pagemind {

namespace {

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

std::vector<LatinLineAsk> _latin_line_asks(const std::vector<TessWord>& words, const cv::Mat& page_grey,
                                           const std::string& reread_lang) {
  std::vector<LatinLineAsk> out;
  if (reread_lang != "eng" || page_grey.empty()) return out;
  int lettered = 0, cyr = 0;
  for (const TessWord& w : words) {
    const Letters l = letters_of(w.text);
    lettered += l.any;
    cyr += l.cyr;
  }
  if (lettered < LATIN_PAGE_MIN_WORDS || cyr > LATIN_PAGE_MAX_CYRILLIC * lettered) return out;
  // Each suspect is read within its whole line: alone, a word gives
  // Tesseract no run of like letters to judge it by, and a typewritten
  // "soep," comes back "SOED-." where its line reads it right. One crop per
  // line, however many suspects it holds.
  std::map<std::array<int, 3>, size_t> line_of_key;
  for (size_t i = 0; i < words.size(); ++i) {
    if (!letters_of(words[i].text).cyr) continue;
    const auto [it, fresh] = line_of_key.emplace(words[i].key, out.size());
    if (fresh) out.push_back({{}, words[i].box, {}});
    out[it->second].suspects.push_back(i);
  }
  for (const TessWord& w : words) {
    const auto it = line_of_key.find(w.key);
    if (it == line_of_key.end()) continue;
    BoxI& b = out[it->second].line;
    b = {std::min(b[0], w.box[0]), std::min(b[1], w.box[1]), std::max(b[2], w.box[2]), std::max(b[3], w.box[3])};
  }
  for (LatinLineAsk& a : out) {
    const cv::Rect box = detail::box_inside(a.line, page_grey);
    a.request = {RereadKind::latin_line, box, box.empty() ? cv::Mat() : page_grey(box), 1.0};
  }
  return out;
}

std::vector<RegionWords> _latin_line_verdicts(const LatinLineAsk& ask, const std::vector<TessWord>& words,
                                              const std::vector<TessWord>& fresh) {
  std::vector<RegionWords> out;
  for (const size_t i : ask.suspects) {
    const BoxI& b = words[i].box;
    // The suspect's new reading: the words of its line's crop whose middle
    // falls within the suspect's box.
    std::vector<const TessWord*> read;
    for (const TessWord& f : fresh) {
      const double cx = (f.box[0] + f.box[2]) / 2.0;
      if (b[0] <= cx && cx <= b[2]) read.push_back(&f);
    }
    if (read.size() != 1) continue;
    const std::string t = text::strip(read[0]->text);
    const Letters l = letters_of(t);
    if (!l.any || l.cyr || l.other || read[0]->score < LATIN_REREAD_MIN_SCORE) continue;
    TessWord w = words[i];
    w.text = t;
    w.score = read[0]->score;
    out.push_back({cv::Rect(b[0], b[1], b[2] - b[0], b[3] - b[1]), {w}});
  }
  return out;
}

}  // namespace orvanta::pagemind
