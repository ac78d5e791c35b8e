#include "tesseract/cyrillic_reread.hpp"

#include <algorithm>
#include <optional>

#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/text.hpp"
#include "tesseract/line_parts.hpp"
#include "grids/page_image.hpp"

namespace orvanta::pagemind {

namespace {

// The Latin letters a Cyrillic word is misread in: those of English.
bool latin(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

char32_t fold_case(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;  // А..Я
  if (c == 0x0401) return 0x0451;                    // Ё
  return c;
}

// The small Cyrillic letters a small Latin letter or a digit is taken for (or
// taken from). Capitals are folded first: a Latin "T" stands for "Т" and, on a
// form's small type, for "т" alike.
std::u32string_view twins(char32_t c) {
  switch (c) {
    case U'a': return U"а";
    case U'b': return U"бвь";
    case U'c': return U"с";
    case U'e': return U"её";
    case U'h': return U"н";
    case U'k': return U"к";
    case U'm': return U"м";
    case U'n': return U"пи";
    case U'o': return U"о";
    case U'p': return U"р";
    case U'r': return U"г";
    case U't': return U"т";
    case U'u': return U"иц";
    case U'w': return U"шщ";
    case U'x': return U"х";
    case U'y': return U"у";
    case U'0': return U"о";
    case U'3': return U"з";
    case U'6': return U"б";
    default: return {};
  }
}

}  // namespace

bool _has_look_alike(char32_t c) {
  const char32_t f = fold_case(c);
  if (latin(c)) return !twins(f).empty();
  if (text::script_of(c) != text::Script::cyrillic) return false;
  for (char32_t l = U'a'; l <= U'z'; ++l)
    if (twins(l).find(f) != std::u32string_view::npos) return true;
  return false;
}

bool _look_alike(char32_t a, char32_t b) {
  a = fold_case(a), b = fold_case(b);
  if (a == b) return true;
  return twins(a).find(b) != std::u32string_view::npos || twins(b).find(a) != std::u32string_view::npos;
}

namespace {

struct Script {
  int letters = 0, latin = 0, cyrillic = 0, other = 0, latin_capitals = 0;
};

Script script_of(std::string_view s) {
  Script out;
  for (char32_t c : text::to_u32(s)) {
    const text::Script script = text::script_of(c);
    if (script == text::Script::none) continue;
    ++out.letters;
    if (latin(c)) {
      ++out.latin;
      if (c <= U'Z') ++out.latin_capitals;
    } else if (script == text::Script::cyrillic) {
      ++out.cyrillic;
    } else {
      ++out.other;  // an accented Latin letter too: no Cyrillic letter looks like it
    }
  }
  return out;
}

// The English model reads a "П" as a "T" and a bar beside it ("TI.",
// "Tl." for an initial "П."): the bar is the glyph's right stem.
bool stem_after_t(const std::u32string& w, size_t i) {
  return i > 0 && w[i - 1] == U'T' && (w[i] == U'I' || w[i] == U'l');
}

// The Cyrillic capital drawn as a Latin one is; 0 for any other character.
char32_t cyrillic_capital_twin(char32_t c) {
  static constexpr std::u32string_view latin_capitals = U"ABEKMHOPCTX", cyrillic_capitals = U"АВЕКМНОРСТХ";
  const size_t at = latin_capitals.find(c);
  return at == std::u32string_view::npos ? 0 : cyrillic_capitals[at];
}

}  // namespace

std::optional<std::string> _cyrillic_acronym(std::string_view word) {
  const Script s = script_of(word);
  if (s.other > 0 || s.cyrillic > 0 || s.latin < 3 || s.latin_capitals != s.latin) return std::nullopt;
  std::u32string w = text::to_u32(word);
  for (char32_t& c : w) {
    if (!latin(c)) continue;
    c = cyrillic_capital_twin(c);
    if (c == 0) return std::nullopt;
  }
  return text::to_utf8(w);
}

bool _latin_lookalike_word(std::string_view word) {
  const Script s = script_of(word);
  if (s.latin == 0 || s.other > 0) return false;
  if (s.cyrillic == 0 && s.latin_capitals == s.latin && s.latin >= 3) return false;
  const std::u32string w = text::to_u32(word);
  for (size_t i = 0; i < w.size(); ++i)
    if (latin(w[i]) && twins(fold_case(w[i])).empty() && !stem_after_t(w, i)) return false;
  return true;
}

std::string _pe_read_as_two(std::string_view latin_text, std::string_view cyrillic_text) {
  const std::u32string a = text::to_u32(latin_text);
  for (size_t i = 1; i < a.size(); ++i) {
    if (!stem_after_t(a, i)) continue;
    std::u32string one = a;
    one.replace(i - 1, 2, U"П");
    const std::string o = text::to_utf8(one);
    if (_same_shapes(o, cyrillic_text, 0)) return o;
  }
  return std::string(latin_text);
}

bool _same_shapes(std::string_view latin_text, std::string_view cyrillic_text, int letters_apart) {
  const std::u32string a = text::to_u32(latin_text), b = text::to_u32(cyrillic_text);
  if (a.size() != b.size() || a.empty()) return false;
  int letters = 0, apart = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    letters += text::is_letter(a[i]);
    if (!_look_alike(a[i], b[i])) ++apart;
  }
  return apart == 0 || (apart <= letters_apart && letters >= 4);
}

std::string _without_doubled_letter(std::string_view latin_text, std::string_view cyrillic_text) {
  const std::u32string a = text::to_u32(latin_text), b = text::to_u32(cyrillic_text);
  if (b.size() != a.size() + 1 || _same_shapes(latin_text, cyrillic_text)) return std::string(cyrillic_text);
  int letters = 0;
  for (char32_t c : a) letters += text::is_letter(c);
  if (letters < LONG_WORD_LETTERS) return std::string(cyrillic_text);
  for (size_t i = 0; i < b.size(); ++i) {
    std::u32string fewer = b;
    fewer.erase(i, 1);
    const std::string f = text::to_utf8(fewer);
    if (_same_shapes(latin_text, f, 0)) return f;
  }
  return std::string(cyrillic_text);
}

double _cyrillic_reading_least_score(std::string_view latin_text, std::string_view cyrillic_text) {
  if (!_same_shapes(latin_text, cyrillic_text, 0)) return CYRILLIC_REREAD_MIN_SCORE;
  int letters = 0, digits = 0;
  for (char32_t c : text::to_u32(cyrillic_text)) {
    letters += text::is_letter(c);
    digits += c >= U'0' && c <= U'9';
  }
  // A reading of exactly the same shapes needs less confidence: Russian alone
  // reads "Т-004" of a photo unsurely, yet it is the word's own ink letter for
  // letter. So is a code's one letter among its digits ("Т-003"): the digits
  // agree as they stand, and only the letter's script was in doubt. A lone
  // letter ("c", "T") has nothing beside it to agree.
  if (letters >= LONG_WORD_LETTERS) return WORD_CONF_FLOOR / 100.0;
  if (letters >= 2 || (letters == 1 && digits >= 2)) return CYRILLIC_TWIN_MIN_SCORE;
  return CYRILLIC_REREAD_MIN_SCORE;
}

std::string _one_glyph_read_twice(std::string_view latin_text, std::string_view cyrillic_text) {
  const std::u32string a = text::to_u32(latin_text), b = text::to_u32(cyrillic_text);
  if (a.size() != b.size() + 1) return std::string(latin_text);
  for (size_t i = 0; i + 1 < a.size(); ++i) {
    const char32_t big = a[i], small = a[i + 1];
    if (!latin(big) || big > U'Z' || fold_case(big) != small) continue;
    std::u32string once = a;
    once.erase(i + 1, 1);
    const std::string o = text::to_utf8(once);
    if (_same_shapes(o, cyrillic_text, 0)) return o;
  }
  return std::string(latin_text);
}

void _spell_cyrillic_acronyms(std::vector<TessLine>& lines, std::vector<TessWord>& words,
                              const std::string& reread_lang) {
  if (reread_lang != "rus") return;
  const LineTexts line_texts(lines, words);
  bool changed = false;
  // An acronym of capitals drawn alike in both scripts, beside a Cyrillic
  // word on its line ("директор OOO «ТехноСервис»"), is Cyrillic: its ink is
  // the Cyrillic letters' glyph for glyph, and read alone in Russian letters
  // the same ink comes back as digits ("000"). Beside Latin words only (an
  // English phrase quoted on the page) it keeps its letters.
  auto cyrillic_beside = [&](size_t i) {
    for (const size_t k : {i - 1, i + 1})
      if (k < words.size() && words[k].key == words[i].key && script_of(words[k].text).cyrillic > 0) return true;
    return false;
  };
  for (size_t i = 0; i < words.size(); ++i)
    if (const auto acronym = _cyrillic_acronym(words[i].text); acronym && cyrillic_beside(i)) {
      words[i].text = *acronym;
      changed = true;
    }
  if (changed) line_texts.retext(lines);
}

std::vector<RereadRequest> _lookalike_requests(const std::vector<TessWord>& words, const cv::Mat& page_grey,
                                               const std::string& reread_lang) {
  std::vector<RereadRequest> out;
  if (reread_lang != "rus" || page_grey.empty()) return out;
  int lettered = 0, cyr = 0;
  for (const TessWord& w : words) {
    const Script s = script_of(w.text);
    lettered += s.letters > 0;
    cyr += s.cyrillic > 0;
  }
  if (lettered < CYRILLIC_PAGE_MIN_WORDS || cyr < CYRILLIC_PAGE_MIN_SHARE * lettered) return out;
  for (const TessWord& w : words) {
    if (!_latin_lookalike_word(w.text)) continue;
    const cv::Rect box = detail::box_inside(w.box, page_grey);
    if (!box.empty()) out.push_back({RereadKind::lookalike, box, page_grey(box), 1.0});
  }
  return out;
}

std::optional<TessWord> _lookalike_verdict(const TessWord& floor, const std::vector<TessWord>& fresh) {
  if (fresh.size() != 1) return std::nullopt;
  const std::string reading = text::strip(fresh[0].text);
  const std::string latin_text = _pe_read_as_two(_one_glyph_read_twice(floor.text, reading), reading);
  const std::string t = _without_doubled_letter(latin_text, reading);
  const Script s = script_of(t);
  if (s.latin > 0 || s.other > 0 || s.cyrillic == 0 || !_same_shapes(latin_text, t)) return std::nullopt;
  if (fresh[0].score < _cyrillic_reading_least_score(latin_text, t)) return std::nullopt;
  TessWord out = floor;
  out.text = t;
  // Both readings agree on the shapes: the word is as sure as the surer.
  out.score = std::max(floor.score, fresh[0].score);
  return out;
}

namespace {

// Small Cyrillic letters that neither rise above nor fall below the line.
bool small_plain(char32_t c) {
  static constexpr std::u32string_view letters = U"авгежзиклмнопстхчшыьэюя";
  return letters.find(c) != std::u32string_view::npos;
}

// Cyrillic capitals drawn as their small letter is, only larger.
bool capital_as_small(char32_t c) {
  static constexpr std::u32string_view capitals = U"ВГЖЗИЙКЛМНОПСТХЦЧШЩЪЫЬЭЮЯ";
  return capitals.find(c) != std::u32string_view::npos;
}

int box_height(const TessWord& w) { return w.box[3] - w.box[1]; }

size_t count_capitals(std::string_view word) {
  size_t n = 0;
  for (char32_t c : text::to_u32(word)) n += text::is_upper(c);
  return n;
}

// Whether a Latin reading has the shape of a written word: its letters
// small, or a capital and small ones, with no digit among them; marks only
// round it and between its parts ("e-mail:", "«mac»."). A Russian word read
// in English letters comes out of mixed case and digits ("yKa3bIBaeT",
// "pa6oTe"), and Russian capitals as Latin ones of other shapes ("CHHAA"
// for "СИНЯЯ", read at 0.88): capitals alone are no word English reads
// surely.
bool well_formed_latin(std::string_view word) {
  const std::u32string w = text::to_u32(word);
  size_t first = w.size(), last = 0;
  for (size_t i = 0; i < w.size(); ++i)
    if (text::is_letter(w[i])) first = std::min(first, i), last = i;
  if (first > last) return false;
  int small = 0, capitals = 0;
  bool capital_after_small = false, capital_inside = false;
  for (size_t i = first; i <= last; ++i) {
    const char32_t c = w[i];
    if (text::is_digit(c)) return false;
    if (!text::is_letter(c)) {
      if (c != U'-' && c != U'\'' && c != U'.') return false;
      continue;
    }
    if (text::is_upper(c)) {
      ++capitals;
      capital_inside = capital_inside || i > first;
      capital_after_small = capital_after_small || small > 0;
    } else {
      ++small;
    }
  }
  return small > 0 && !capital_after_small && !capital_inside;
}

}  // namespace

std::vector<ScriptAsk> _script_asks(const std::vector<TessWord>& words, const cv::Mat& page_grey,
                                    const std::string& reread_lang, const std::string& lang) {
  std::vector<ScriptAsk> out;
  if (reread_lang != "rus" || page_grey.empty() || ("+" + lang + "+").find("+eng+") == std::string::npos) return out;
  for (size_t i = 0; i < words.size(); ++i) {
    const Script s = script_of(words[i].text);
    if (s.cyrillic == 0 || s.latin > 0 || s.other > 0 || s.letters < 2) continue;
    ScriptAsk a;
    a.word = i;
    // The lettered words on either side of it on its line.
    for (const int step : {-1, 1})
      for (size_t k = i + step; k < words.size() && words[k].key == words[i].key; k += step) {
        const Script n = script_of(words[k].text);
        if (n.letters == 0) continue;
        a.latin_beside += n.latin > 0 && n.cyrillic == 0;
        break;
      }
    if (words[i].score >= SCRIPT_DOUBT_SCORE && a.latin_beside == 0) continue;
    const cv::Rect box = detail::box_inside(words[i].box, page_grey);
    if (box.empty()) continue;
    std::vector<double> small;
    for (const TessWord& w : words) {
      if (w.key != words[i].key) continue;
      const std::u32string t = text::to_u32(w.text);
      if (std::all_of(t.begin(), t.end(), small_plain)) small.push_back(box_height(w));
    }
    if (!small.empty()) {
      std::nth_element(small.begin(), small.begin() + static_cast<long>(small.size() / 2), small.end());
      a.small_height = small[small.size() / 2];
    }
    a.own = {RereadKind::script_word, box, page_grey(box), 1.0, reread_lang};
    a.other = {RereadKind::script_word, box, page_grey(box), 1.0, "eng"};
    out.push_back(std::move(a));
  }
  return out;
}

namespace {

// What the English reading alone says of a word in doubt: nothing, that it
// stands, or that it stands where it is read surer than the Russian reading
// alone.
enum class LatinTake { no, yes, if_surer_than_own };

LatinTake latin_take(const ScriptAsk& ask, const TessWord& floor, const std::vector<TessWord>& other) {
  if (other.size() != 1) return LatinTake::no;
  const std::string t = text::strip(other[0].text);
  const Script s = script_of(t), was = script_of(floor.text);
  const double score = other[0].score;
  // Small Cyrillic letters drawn as small capitals ("комикс") come back
  // as Latin capitals: a reading in capitals stands for a word the page's
  // pass read in capitals only.
  const bool case_kept = s.latin_capitals < s.latin || was.letters == static_cast<int>(count_capitals(floor.text));
  if (s.latin < SCRIPT_LATIN_MIN_LETTERS || s.cyrillic != 0 || s.other != 0 || !case_kept) return LatinTake::no;
  if (!_same_shapes(t, floor.text, 0))
    return score >= SCRIPT_LATIN_MIN_SCORE && score >= floor.score && well_formed_latin(t)
               ? LatinTake::if_surer_than_own
               : LatinTake::no;
  return ask.latin_beside == 2 ? LatinTake::yes : LatinTake::no;
}

// Capitals whose small letters are the same drawing, no taller than the
// line's small letters: the Russian reading alone tells which they are.
bool small_capitals(const ScriptAsk& ask, const TessWord& floor) {
  const std::u32string f = text::to_u32(floor.text);
  const bool capitals = std::any_of(f.begin(), f.end(), capital_as_small) &&
                        std::all_of(f.begin(), f.end(), [](char32_t c) {
                          return capital_as_small(c) || text::script_of(c) == text::Script::none;
                        });
  return capitals && ask.small_height > 0 && box_height(floor) <= SMALL_LETTERS_HEIGHT_RATIO * ask.small_height;
}

}  // namespace

bool _script_own_needed(const ScriptAsk& ask, const TessWord& floor, const std::vector<TessWord>& other) {
  const LatinTake l = latin_take(ask, floor, other);
  return l == LatinTake::if_surer_than_own || (l == LatinTake::no && small_capitals(ask, floor));
}

std::optional<TessWord> _script_verdict(const ScriptAsk& ask, const TessWord& floor, const std::vector<TessWord>& own,
                                        const std::vector<TessWord>& other) {
  const std::string own_text = own.size() == 1 ? text::strip(own[0].text) : std::string();
  const double own_score = own.size() == 1 ? own[0].score : 0.0;
  const LatinTake l = latin_take(ask, floor, other);
  if (l == LatinTake::yes || (l == LatinTake::if_surer_than_own && other[0].score >= own_score + SCRIPT_LATIN_GAIN)) {
    TessWord out = floor;
    out.text = text::strip(other[0].text);
    out.score = other[0].score;
    return out;
  }
  if (small_capitals(ask, floor) && !own_text.empty() && own_text == text::lower(floor.text)) {
    TessWord out = floor;
    out.text = own_text;
    out.score = std::max(floor.score, own_score);
    return out;
  }
  return std::nullopt;
}

}  // namespace orvanta::pagemind
