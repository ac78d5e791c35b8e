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

}  // namespace orvanta::pagemind
