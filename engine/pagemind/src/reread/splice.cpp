// The arbiter's verdicts put into the page's reading: the words of each
// region replaced, and the lines made again from the words they now hold.
#include <algorithm>
#include <map>
#include <set>

#include "orvanta/layout/text.hpp"
#include "reread/reread.hpp"
#include "tesseract/line_parts.hpp"

namespace orvanta::pagemind {

namespace {

using Key = std::array<int, 3>;

bool centred_in(const TessWord& w, const cv::Rect& r) {
  const double cx = (w.box[0] + w.box[2]) / 2.0, cy = (w.box[1] + w.box[3]) / 2.0;
  return r.x <= cx && cx <= r.x + r.width && r.y <= cy && cy <= r.y + r.height;
}

// Ink read twice stays once: a page word that a fresh word covers for at
// least half its width, on the fresh word's line, goes with the region's
// words, even where its box, read across two lines, is centred outside the
// region. A fresh piece of a word ("т" of "работ") covers too little of it.
constexpr double SAME_INK_SHARE = 0.5;

bool under_fresh(const TessWord& w, const std::vector<TessWord>& fresh) {
  for (const TessWord& f : fresh) {
    const int across = std::min(w.box[2], f.box[2]) - std::max(w.box[0], f.box[0]);
    const int down = std::min(w.box[3], f.box[3]) - std::max(w.box[1], f.box[1]);
    if (across >= SAME_INK_SHARE * (w.box[2] - w.box[0]) && down >= SAME_INK_SHARE * (f.box[3] - f.box[1]) &&
        across > 0 && down > 0)
      return true;
  }
  return false;
}

bool same_word(const TessWord& a, const TessWord& b) { return a.text == b.text && a.box == b.box; }

}  // namespace

TessLinesWords _splice_regions(const TessLinesWords& page, const std::vector<RegionWords>& verdicts) {
  if (verdicts.empty()) return page;
  // Each original line by the key of its words.
  const LineWords line_words(page.second);
  std::map<Key, const TessLine*> line_of;
  std::map<Key, std::vector<TessWord>> original;
  for (const TessLine& ln : page.first)
    if (const auto own = line_words.of(ln)) {
      line_of.emplace((*own).front()->key, &ln);
      for (const TessWord* w : *own) original[w->key].push_back(*w);
    }

  std::vector<TessWord> words = page.second;
  for (const RegionWords& v : verdicts) {
    // The region's words go where the first word they replace stood, so
    // that the lines keep their order.
    const auto gone = [&](const TessWord& w) { return centred_in(w, v.region) || under_fresh(w, v.words); };
    std::set<Key> gone_keys;
    size_t at = words.size();
    for (size_t i = 0; i < words.size(); ++i)
      if (gone(words[i])) {
        gone_keys.insert(words[i].key);
        at = std::min(at, i);
      }
    std::erase_if(words, gone);
    at = std::min(at, words.size());
    std::set<Key> fresh_keys;
    for (const TessWord& w : v.words)
      if (!gone_keys.count(w.key)) fresh_keys.insert(w.key);
    // The region's words were all on one line and its reading is one line:
    // they stay on that line.
    const bool one_line = !v.own_lines && gone_keys.size() == 1 && fresh_keys.size() <= 1;
    std::vector<TessWord> added = v.words;
    if (one_line)
      for (TessWord& w : added) w.key = *gone_keys.begin();
    words.insert(words.begin() + static_cast<long>(at), added.begin(), added.end());
  }

  // Lines in the order of their first word; each line's words left to right.
  std::vector<Key> order;
  std::map<Key, std::vector<const TessWord*>> by_key;
  for (const TessWord& w : words) {
    auto [it, added] = by_key.emplace(w.key, std::vector<const TessWord*>{});
    if (added) order.push_back(w.key);
    it->second.push_back(&w);
  }
  TessLinesWords out;
  for (const Key& k : order) {
    auto& ws = by_key[k];
    std::stable_sort(ws.begin(), ws.end(), [](const TessWord* a, const TessWord* b) { return a->box[0] < b->box[0]; });
    const auto was = line_of.find(k);
    TessLine line;
    const auto& before = original[k];
    const bool unchanged = was != line_of.end() && before.size() == ws.size() &&
                           std::equal(before.begin(), before.end(), ws.begin(),
                                      [](const TessWord& a, const TessWord* b) { return same_word(a, *b); });
    if (unchanged) {
      line = *was->second;
    } else {
      TessLine shape;
      if (was != line_of.end()) shape = *was->second;
      line = line_of_words(shape, ws);
    }
    line.seq = static_cast<int>(out.first.size());
    out.first.push_back(std::move(line));
    for (const TessWord* w : ws) out.second.push_back(*w);
  }
  return out;
}

}  // namespace orvanta::pagemind
