// Words read in Latin letters on a page written in Cyrillic ones. With both
// languages loaded, Tesseract now and then takes a short Russian word on a
// photographed form for Latin letters of like shapes ("шт" as "wT", "без" as
// "6e3", "Бумага" as "Bymara", "Т-001" with a Latin "T"); read alone in
// Russian letters, the same ink gives the word back. A real Latin word (a
// code, a name, "USD") holds letters no Cyrillic one looks like, or reads
// back as another shape, and stays as it is.
#pragma once

#include "reread/reread.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// A page is written in Cyrillic letters when at least this many of its words
// hold letters and at least this share of them hold a Cyrillic one.
inline constexpr int CYRILLIC_PAGE_MIN_WORDS = 20;
inline constexpr double CYRILLIC_PAGE_MIN_SHARE = 0.6;
// The least confidence of a Cyrillic reading that takes a word's place.
inline constexpr double CYRILLIC_REREAD_MIN_SCORE = 0.6;
// The same for a reading of two letters or more (or of a code's one letter
// among its digits) whose every character is the word's own or its
// look-alike; of LONG_WORD_LETTERS letters or more, such a
// reading needs only the confidence of any kept word (WORD_CONF_FLOOR).
inline constexpr double CYRILLIC_TWIN_MIN_SCORE = 0.4;
inline constexpr int LONG_WORD_LETTERS = 8;

// Whether two characters are the same letter or digit, or a Latin letter (or
// digit) and the Cyrillic one it is taken for ("a" and "а", "6" and "б"),
// case aside.
bool _look_alike(char32_t a, char32_t b);
// Whether a Latin or Cyrillic letter has a look-alike in the other script.
bool _has_look_alike(char32_t c);

// Whether a word's Latin letters could all be Cyrillic ones read wrongly:
// it holds a Latin letter, every Latin letter has a Cyrillic look-alike (or
// is the stem beside the "T" of a "П" read as two glyphs), it
// holds no letter of a third script, and it is no acronym of three or more
// capitals all in Latin ("USD", "PDF" stay).
bool _latin_lookalike_word(std::string_view word);

// An acronym of three or more Latin capitals each drawn as a Cyrillic capital
// is (A B E K M H O P C T X: "OOO", "OAO", "TOO"), spelt in those Cyrillic
// capitals ("ООО"); nothing for any other word ("USB", "PDF", "CMYK", "HTML"
// hold letters no Cyrillic one looks like).
std::optional<std::string> _cyrillic_acronym(std::string_view word);

// Whether `cyrillic`, a reading in Russian letters alone, is the same ink as
// `latin`: as many characters, each the same or a look-alike of the other
// ("wT" and "шт", "6e3" and "без"), at most `letters_apart` letters of a
// word of four or more letters apart ("Poccua" and "Россия" one).
bool _same_shapes(std::string_view latin, std::string_view cyrillic, int letters_apart = 1);

// A Russian reading of a long word (LONG_WORD_LETTERS letters or more) one
// character longer than the Latin one, whose other characters are the word's
// own shapes letter for letter, without that extra character: read alone,
// Russian now and then splits one glyph in two ("Паплка-регистратор" for the
// ink of "Nanka-peructpatop"). Any other reading comes back as it is.
std::string _without_doubled_letter(std::string_view latin, std::string_view cyrillic);

// The Latin reading of one capital glyph as the capital and its small
// letter ("Xx" for a lone "Х" of a form's total row: the English model now and
// then reads a letter standing alone twice over), given back as the capital
// alone when that is the Russian reading `cyrillic` shape for shape; any
// other reading comes back as it is.
std::string _one_glyph_read_twice(std::string_view latin, std::string_view cyrillic);

// The Latin reading of a "П" as a "T" and its right stem ("TI." or "Tl." for
// an initial "П."), given back with "П" in the pair's place when that is the
// Russian reading `cyrillic` shape for shape; any other reading comes back as
// it is.
std::string _pe_read_as_two(std::string_view latin, std::string_view cyrillic);

// The least confidence at which `cyrillic`, a reading in Russian letters
// alone, takes the place of `latin`: CYRILLIC_TWIN_MIN_SCORE for a reading of
// the word's own shapes glyph for glyph that holds two letters or more, or
// one letter among two digits or more (a code such as "Т-003"); the
// confidence of any kept word for such a reading of LONG_WORD_LETTERS letters
// or more; CYRILLIC_REREAD_MIN_SCORE for any other.
double _cyrillic_reading_least_score(std::string_view latin, std::string_view cyrillic);

// Where the page's regions are read again in Russian letters alone (its
// `reread_lang`: a page written in Cyrillic ones), spells in Cyrillic
// capitals every acronym `_cyrillic_acronym` gives that stands beside a word
// holding a Cyrillic letter on its line; the lines holding the words changed
// take their new texts.
void _spell_cyrillic_acronyms(std::vector<TessLine>& lines, std::vector<TessWord>& words,
                              const std::string& reread_lang);

// Where the page is read again in Russian letters alone, each word for which
// `_latin_lookalike_word` holds, as a request: the word's box of the page.
std::vector<RereadRequest> _lookalike_requests(const std::vector<TessWord>& words, const cv::Mat& page_grey,
                                               const std::string& reread_lang);

// The word such a request gives the page, given the words read in its box:
// one word without Latin letters, of the same shapes and read with at least
// `_cyrillic_reading_least_score`; nothing otherwise.
std::optional<TessWord> _lookalike_verdict(const TessWord& floor, const std::vector<TessWord>& fresh);

// ---- a Cyrillic word's two readings weighed ----

// A word in Cyrillic letters on a page written in them is in doubt where the
// page's pass read it below this confidence, or beside a word in Latin
// letters on its line: the page's pass, with both languages loaded, now and
// then reads a Latin word in the Cyrillic letters of its likest Russian word
// ("тап" for "man", "е-тай" for "e-mail"), and a small letter whose capital
// is drawn alike as that capital ("ОТ" for "от").
inline constexpr double SCRIPT_DOUBT_SCORE = 0.93;
// A Latin reading of other shapes takes the word's place when it is this
// sure at least, holds this many letters, and is this much surer than the
// word's reading in Russian letters alone. English letters read over
// Russian ink come out less sure than real English words do ("oon." for
// "обл." at 0.88, "Torap" for "Товар" at 0.90 on photos, where "man" and
// "e-mail" read at 0.96).
inline constexpr double SCRIPT_LATIN_MIN_SCORE = 0.91;
inline constexpr int SCRIPT_LATIN_MIN_LETTERS = 3;
inline constexpr double SCRIPT_LATIN_GAIN = 0.05;
// A word read in capitals is in small letters when its box is no taller than
// this many times its line's words of small letters without ascenders or
// descenders.
inline constexpr double SMALL_LETTERS_HEIGHT_RATIO = 1.15;

// Such a word, read again alone in its box: `own` in Russian letters (the
// page's re-read language), `other` in English ones; with what its line
// tells of it: how many of the lettered words on either side of it (0 to 2)
// are Latin, and the median height of the line's words written in small
// letters that neither rise nor fall below the line (0 where it holds none).
struct ScriptAsk {
  size_t word = 0;  // into the page's words
  RereadRequest own, other;
  int latin_beside = 0;
  double small_height = 0;
};
// The asks of a page written in Cyrillic letters whose language `lang`
// holds English beside Russian (`reread_lang` "rus"): each word holding a
// Cyrillic letter and no Latin one, of two letters at least, read below
// SCRIPT_DOUBT_SCORE or beside a Latin word.
std::vector<ScriptAsk> _script_asks(const std::vector<TessWord>& words, const cv::Mat& page_grey,
                                    const std::string& reread_lang, const std::string& lang);

// The word such an ask gives the page, its readings weighed (the page's
// own, in both scripts' letters; `own` and `other`: the words read in its
// box in Russian and in English letters alone); nothing where the page's
// reading stands:
// - a Latin reading of other shapes than the word's (not letter for letter
//   its look-alikes), one word of SCRIPT_LATIN_MIN_LETTERS letters at least
//   in the shape of a written word (small letters, or a capital and small
//   ones, no digit among them), read with SCRIPT_LATIN_MIN_SCORE at least
//   and SCRIPT_LATIN_GAIN surer than the Russian reading alone, and no less
//   surely than the page read the word: the page's pass put Cyrillic
//   letters over an English word ("тап" at 0.88 for "man" read at 0.96,
//   "е-тай" for "e-mail" that Russian alone reads "е-та!" at 0.57), where
//   a Russian word read in English letters comes out of mixed case and
//   digits ("yKa3bIBaeT"), Russian capitals as Latin ones of other shapes
//   ("CHHAA" for "СИНЯЯ"), and Russian alone reads it as surely ("обл."
//   read "oon." at 0.88);
// - a Latin reading of the same shapes where the words on both sides of it
//   are Latin: the same ink, its script told by its line (read alone in
//   Latin letters, a Cyrillic "от" comes back "OT" at 0.96).
//   A Latin reading in capitals stands only for a word read in capitals:
//   small Cyrillic letters drawn as small capitals come back so ("KOMHKC");
// - a word read in capitals each drawn as its small letter is, only larger,
//   whose Russian reading alone gives it in small letters and whose box is
//   no taller than its line's small letters: those small letters ("от" for
//   "ОТ").
std::optional<TessWord> _script_verdict(const ScriptAsk& ask, const TessWord& floor, const std::vector<TessWord>& own,
                                        const std::vector<TessWord>& other);
// Whether that word's reading in Russian letters alone can change its
// verdict, its English reading given: where it cannot, the Russian reading
// need not be made.
bool _script_own_needed(const ScriptAsk& ask, const TessWord& floor, const std::vector<TessWord>& other);

}  // namespace orvanta::pagemind
