// What a fresh reading may never take from the page: its sure words and its
// numbers, unless it shows them too. One guard for every kind of region, so
// that however a region was prepared and read, the page never holds less
// than its own pass read.
#include <algorithm>

#include "orvanta/layout/text.hpp"
#include "reread/reread.hpp"
#include "tesseract/cyrillic_reread.hpp"
#include "tesseract/stats.hpp"

namespace orvanta::pagemind {

namespace {

// The letters and digits of a text, in order.
std::u32string alnum_of(std::string_view t) {
  std::u32string out;
  for (char32_t c : text::to_u32(t))
    if (text::is_alnum(c)) out.push_back(c);
  return out;
}


// Whether `inside` stands in `whole` character for character, look-alike
// letters of the two scripts and case aside.
bool holds_alike(const std::u32string& whole, const std::u32string& inside) {
  if (inside.empty()) return true;
  if (inside.size() > whole.size()) return false;
  for (size_t at = 0; at + inside.size() <= whole.size(); ++at) {
    bool same = true;
    for (size_t k = 0; k < inside.size() && same; ++k) same = _look_alike(whole[at + k], inside[k]);
    if (same) return true;
  }
  return false;
}

double width(const BoxI& b) { return std::max(1, b[2] - b[0]); }

// Whether a fresh word lies over the floor word: its centre within it, or
// half of either one's width shared with the other on its row.
bool over(const TessWord& fresh, const TessWord& floor) {
  const BoxI &f = fresh.box, &p = floor.box;
  const double cx = (f[0] + f[2]) / 2.0, cy = (f[1] + f[3]) / 2.0;
  if (p[0] <= cx && cx <= p[2] && p[1] <= cy && cy <= p[3]) return true;
  const double shared_x = std::min(f[2], p[2]) - std::max(f[0], p[0]);
  const double shared_y = std::min(f[3], p[3]) - std::max(f[1], p[1]);
  return shared_y > 0 && shared_x >= 0.5 * std::min(width(f), width(p));
}

}  // namespace

bool _number_word(const std::string& t) {
  bool digit = false;
  for (char32_t c : text::to_u32(t)) {
    if (text::is_digit(c)) digit = true;
    else if (!text::is_space(c) && !_number_mark(c) && c != U'\u2116') return false;
  }
  return digit;
}

bool _number_mark(char32_t c) {
  switch (c) {
    case U'.': case U',': case U':': case U'/': case U'-': case U'\u2013': case U'+': case U'%': case U'(': case U')':
      return true;
    default:
      return false;
  }
}

std::u32string _digits_of(std::string_view t) {
  std::u32string out;
  for (char32_t c : text::to_u32(t))
    if (text::is_digit(c)) out.push_back(c);
  return out;
}

double _median_score(const std::vector<TessWord>& words) {
  std::vector<double> s;
  for (const TessWord& w : words) s.push_back(w.score);
  return s.empty() ? 0.0 : median_of(s);
}

size_t _alnum_count(const std::vector<TessWord>& words) {
  size_t n = 0;
  for (const TessWord& w : words) n += text::count_alnum(w.text);
  return n;
}

bool _sure_word(const TessWord& w) {
  return w.score >= SURE_WORD_SCORE && text::count_alnum(w.text) >= SURE_WORD_ALNUM;
}

namespace {

// The fresh words over a floor word, left to right, joined without blanks,
// and the least of their confidences (0 for none).
std::pair<std::string, double> fresh_over(const TessWord& floor, const std::vector<TessWord>& fresh) {
  std::vector<const TessWord*> on;
  for (const TessWord& f : fresh)
    if (over(f, floor)) on.push_back(&f);
  std::sort(on.begin(), on.end(), [](const TessWord* a, const TessWord* b) { return a->box[0] < b->box[0]; });
  std::vector<std::string> texts;
  double least = on.empty() ? 0.0 : 1.0;
  for (const TessWord* f : on) texts.push_back(f->text), least = std::min(least, f->score);
  return {text::join(texts, " "), least};
}

// 1 where a text's letters are Latin ones only, 2 Cyrillic only, 0 else.
int script_of(std::string_view t) {
  int out = 0;
  for (char32_t c : text::to_u32(t)) {
    const text::Script s = text::script_of(c);
    if (s == text::Script::latin) out |= 1;
    else if (s == text::Script::cyrillic) out |= 2;
  }
  return out == 3 ? 0 : out;
}

// Whether the fresh reading over a word of one script is in the other.
bool script_swapped(const std::string& floor, const std::string& fresh) {
  const int was = script_of(floor), now = script_of(fresh);
  return was != 0 && now != 0 && was != now;
}

// Whether every letter of a word has a look-alike in the other script.
bool all_alike(const std::string& word) {
  for (char32_t c : text::to_u32(word))
    if (text::is_letter(c) && !_has_look_alike(c)) return false;
  return true;
}

// A word of one script read as the other: it holds a letter that the other
// script has no look-alike for, and the fresh reading over it is in the
// other script.
bool script_lost(const std::string& floor, const std::string& fresh) {
  return script_swapped(floor, fresh) && !all_alike(floor);
}

// A word in letters every one of which the other script has a look-alike
// for, read in that other script by the fresh reading: which of the two it
// is, only the script the region was read in can say, and Tesseract's
// confidence in the page's reading says nothing of it ("CHHAA" for "синяя").
bool script_doubt(const std::string& floor, const std::string& fresh) {
  return script_swapped(floor, fresh) && all_alike(floor);
}

// Whether the fresh reading trades a word of the floor for a far less sure
// reading of the same place: one fresh word over it, over no other floor
// word, both words of letters, read WORD_POORER_BY less surely
// ("ИННКПП" at 0.32 for "ИНН/КПП" read at 0.70). Tesseract's confidence in
// one word of one place, read twice, says which reading holds its glyphs;
// a region read alone reads better on the whole, not word by word.
bool poorer_in_place(const TessWord& w, const std::vector<TessWord>& floor, const std::vector<TessWord>& fresh) {
  if (_number_word(w.text) || text::count_alnum(w.text) < 2) return false;
  const TessWord* only = nullptr;
  for (const TessWord& f : fresh) {
    if (!over(f, w)) continue;
    if (only) return false;
    only = &f;
  }
  if (!only || only->text == w.text || _number_word(only->text) || text::count_alnum(only->text) == 0) return false;
  for (const TessWord& o : floor)
    if (&o != &w && over(*only, o)) return false;
  return only->score < w.score - WORD_POORER_BY;
}

}  // namespace

bool _fresh_shows(const TessWord& floor, const std::vector<TessWord>& fresh) {
  const std::string joined = fresh_over(floor, fresh).first;

  if (_number_word(floor.text)) {
    const std::u32string want = _digits_of(floor.text), have = _digits_of(joined);
    return have.find(want) != std::u32string::npos;
  }
  return holds_alike(alnum_of(joined), alnum_of(_pe_read_as_two(floor.text, joined)));
}

std::vector<TessWord> _guarded_words(const std::vector<TessWord>& floor, std::vector<TessWord> fresh,
                                     bool numbers_judged) {
  for (const TessWord& w : floor) {
    const auto [over_text, over_score] = fresh_over(w, fresh);
    const bool number = _number_word(w.text);
    // A "П" that the page's pass read as a "T" and a bar ("TI." for an
    // initial "П.") is judged as the one glyph it is: the bar is no letter
    // the Cyrillic reading over it lost.
    const std::string seen = _pe_read_as_two(w.text, over_text);
    bool must;
    if (numbers_judged && (number || _number_word(over_text))) {
      // A number its region's judge weighed against the fresh one was seen,
      // however sure the page's pass read it ("16900,00" for a "6 900,00"
      // with the rule before it read as a one, "28.08.2O26" for a date).
      must = false;
    } else if (number) {
      must = w.score >= UNSURE_WORD_SCORE || over_score < FRESH_OVER_UNSURE_SCORE ||
             over_score < w.score + FRESH_OVER_UNSURE_GAIN;
    } else {
      // A sure word is seen where one fresh word of its length reads its
      // place much surer ("СННАА" at 0.86 for "синяя" read at 0.97).
      const bool outread = text::count_alnum(over_text) == text::count_alnum(w.text) &&
                           text::split_ws(over_text).size() == 1 && over_score >= w.score + SURE_WORD_OUTREAD;
      must = (_sure_word(w) && !script_doubt(seen, over_text) && !outread) ||
             (w.score >= UNSURE_WORD_SCORE && script_lost(seen, over_text));
    }
    // A far less sure reading of the place is no sight of the word, even
    // where it holds the same letters ("ИННКПП" shows the letters of
    // "ИНН/КПП", not its stroke).
    const bool poorer = !script_swapped(seen, over_text) && poorer_in_place(w, floor, fresh);
    if (!poorer && (!must || _fresh_shows(w, fresh))) continue;
    // The floor's word stands where it was read; what the fresh reading put
    // over it goes.
    // It joins the fresh line it stands in, so that the line keeps its
    // words together.
    TessWord kept = w;
    for (const TessWord& f : fresh)
      if (over(f, w)) {
        kept.key = f.key;
        break;
      }
    std::erase_if(fresh, [&](const TessWord& f) { return over(f, w); });
    fresh.push_back(kept);
  }
  return fresh;
}

std::vector<TessWord> _words_in(const std::vector<TessWord>& words, const cv::Rect& region) {
  std::vector<TessWord> out;
  for (const TessWord& w : words) {
    const double cx = (w.box[0] + w.box[2]) / 2.0, cy = (w.box[1] + w.box[3]) / 2.0;
    if (region.x <= cx && cx <= region.x + region.width && region.y <= cy && cy <= region.y + region.height)
      out.push_back(w);
  }
  return out;
}

}  // namespace orvanta::pagemind
