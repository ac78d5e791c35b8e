// The page read again where its one whole-page pass may have read worse than
// a picture of its own would. Each step that knows such a region (a ruled
// cell, a word in the look-alike letters of the other script, a line whose
// strokes were taken for rules, a block read across its neighbour, a line read
// unsurely, ink read as nothing) asks for it with the region cut from the page
// and prepared as the step needs it (rules taken out, light levelled, the
// cell alone). All the regions of a page are read together, in as few
// Tesseract runs as their pictures fit, and each fresh reading competes with
// the page's own words of its region under one arbiter.
//
// The page's own pass is the floor: a sure word or a number of it is never
// lost to a fresh reading that does not show it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"
#include "tesseract/lines_words.hpp"

namespace orvanta::pagemind {

// What a region is: the arbiter weighs a fresh reading by it.
enum class RereadKind {
  cell,          // a ruled table cell, cut inside its rules
  lookalike,     // a word in Latin letters on a page written in Cyrillic ones
  script_word,   // a word in Cyrillic letters whose script or case is in doubt, read in each script
  latin_line,    // the line of a word in Cyrillic letters on a page written in Latin ones
  stroke_line,   // a line whose letters' strokes the page's pass took for rules
  block,         // a block whose rows the page's pass read across its neighbour's
  unsure_line,   // a line read unsurely, from the cleaned page (light levelled, grain smoothed)
  unread,        // ink on which the page's pass read no word
};

// One region to be read again: `picture` is `region` of the page as it is to
// be read (8-bit grey, the region's size).
struct RereadRequest {
  RereadKind kind = RereadKind::unread;
  cv::Rect region;
  cv::Mat picture;
  // How much the picture is enlarged to be read.
  double scale = 1.0;
  // The language it is read in where not the page's re-read language (a
  // word's other script).
  std::string lang = {};
  // Read in stacks of its own: asked where others already read beside it, it
  // must change no other region's reading (one run thresholds and lays out a
  // whole stack at once).
  bool own_stack = false;
};

// Lines of a fresh reading carry keys from this block number on, clear of the
// page's own: request i's lines are block FRESH_KEY_BASE + i.
inline constexpr int FRESH_KEY_BASE = 1000000;

// Reads the pictures of every request stacked top to bottom on white, as
// blocks of text (page segmentation 6) in `lang` at `dpi` (a request's own
// `lang` where it has one, and words whose script is in doubt in stacks of
// their own). The stacks of one language are the pages of one run, each read
// apart from the others. Every picture is enlarged by the largest scale
// asked: Tesseract takes letters half the size of a stack's usual ones for
// specks and reads nothing of them (a word beside cells enlarged for their
// small type). Entry i is request i's words in page pixels (keys per line of
// the request), or nothing where its run failed. Bars read from a rule at a
// picture's edge are no words.
std::vector<std::optional<std::vector<TessWord>>> read_requests(const std::vector<RereadRequest>& requests,
                                                                const std::string& lang, int dpi);

// The language the page's regions are read again in: Russian alone on a page
// written in Cyrillic letters, English alone on one written in Latin ones
// (where `lang` holds that language); `lang` otherwise. Read in one script,
// a word cannot come back in the look-alike letters of the other.
std::string reread_lang(const std::vector<TessWord>& words, const std::string& lang);

// ---- the arbiter ----

// A word of the page's pass below this confidence is unsure.
inline constexpr double UNSURE_WORD_SCORE = 0.7;
// A fresh reading that takes an unsure word's place: at least this sure, and
// by this much surer than it.
inline constexpr double FRESH_OVER_UNSURE_SCORE = 0.8;
inline constexpr double FRESH_OVER_UNSURE_GAIN = 0.2;

// A sure word of the floor: read with this confidence (0..1) at least and
// holding this many letters and digits.
inline constexpr double SURE_WORD_SCORE = 0.85;
inline constexpr size_t SURE_WORD_ALNUM = 4;
// A fresh word this much surer than a sure word of its length over its place
// has seen it.
inline constexpr double SURE_WORD_OUTREAD = 0.1;
// A word of the floor stands where the one fresh word over its place reads
// this much less surely.
inline constexpr double WORD_POORER_BY = 0.25;
bool _sure_word(const TessWord& w);
// A word that reads as a number: a digit, and besides digits only blanks and
// the marks of amounts, dates, times and codes (`_number_mark`: ". , : / -
// – + % ( )") and the number sign: "2.3", "1 234,50", "28.08.2026", "№ 15".
bool _number_word(const std::string& text);
bool _number_mark(char32_t c);
// The digits of a text, in order.
std::u32string _digits_of(std::string_view text);
// The median confidence of words (0 for none), and their letters and digits.
double _median_score(const std::vector<TessWord>& words);
size_t _alnum_count(const std::vector<TessWord>& words);

// Whether the fresh words over `floor` (each centred on it or half of it
// within theirs) show it: for a number the same run of digits, for any other
// word its letters and digits, case and the look-alike letters of the other
// script aside.
bool _fresh_shows(const TessWord& floor, const std::vector<TessWord>& fresh);

// The words a region keeps when its fresh reading is taken: `fresh`, save
// where it loses a word of `floor` that must stand unless the fresh words
// over it show it:
// - a sure word, unless one fresh word of its length reads its place
//   SURE_WORD_OUTREAD surer ("СННАА" at 0.86 against "синяя" at 0.97), or
//   every letter of it has a look-alike in the script the fresh reading over
//   it is in (which of the two it is, the script the region was read in
//   tells better than the page's pass: "Bymara" for "Бумага");
// - a number read surely (an unsure one goes where the fresh reading over
//   it is much surer: the shade of a photo read as "143.");
// - a word read not unsurely with letters of one script that the other has
//   no look-alike for ("Google", "Жуков"), against a fresh reading in the
//   other script: a region read in one script alone cannot give it back.
// Where the region's own judge weighed a number against the floor's reading
// (`numbers_judged`, a table cell against its column), the floor's number,
// or the floor's word where the fresh reading is a number, may go however
// sure. A word that stands keeps its place, and the fresh words over it go.
std::vector<TessWord> _guarded_words(const std::vector<TessWord>& floor, std::vector<TessWord> fresh,
                                     bool numbers_judged);

// One verdict of the arbiter: the words that stand in `region` from now on,
// in page pixels (the floor's words centred in it go).
struct RegionWords {
  cv::Rect region;
  std::vector<TessWord> words;
  // A block of lines read on its own: its words make lines of their own.
  bool own_lines = false;
};

// The page's reading with the verdicts put in, in order: the words centred in
// a region give way to the region's words. Where the words that go all stood
// on one line and the region's words make one line (a word, a cell, a line
// read again), they join that line; else, and for a block, they make lines
// of their own. Lines are numbered again in the order of
// their words; a line that kept its words keeps its record.
TessLinesWords _splice_regions(const TessLinesWords& page, const std::vector<RegionWords>& verdicts);

// The floor's words centred in `region`, in reading order.
std::vector<TessWord> _words_in(const std::vector<TessWord>& words, const cv::Rect& region);

// ---- regions the cleaned page may read better ----

// The lines of the page's reading that hold an unsure word (a letter or
// digit read below UNSURE_WORD_SCORE), as requests for their boxes of the
// cleaned page (the page as its preparation leaves it: light levelled, grain
// smoothed); lines centred in `claimed` boxes (tables: their cells are read
// apart) are left out.
std::vector<RereadRequest> _unsure_line_requests(const TessLinesWords& page, const cv::Mat& cleaned_grey,
                                                 const std::vector<BoxF>& claimed);
// The words such a line keeps given its fresh reading (its floor words are
// `floor`): the fresh reading whole where it is clearly surer and holds no
// fewer letters and digits, or where it shows every sure word of the floor's
// and adds more (a line whose ends the floor lost); else each unsure word
// whose place the fresh reading gives as one word of another text, much
// surer, in letters of the same alphabets. Nothing when the line keeps its
// reading. Fresh lines whose words lie mostly off the floor's words (the
// feet of the line above, the heads of the one below, caught in the crop's
// padding) are no part of that reading.
std::optional<std::vector<TessWord>> _unsure_line_verdict(const std::vector<TessWord>& floor,
                                                          const std::vector<TessWord>& fresh);

// Rows of ink in the page's leaves on which its reading holds no word (a
// line lost in a shadow, a name after a blank, a legend beside a chart), as
// requests for their boxes of the cleaned page, `figures` and the rules of
// `ink` (a blank's stroke) painted out.
// `ink` is the page's ink mask; leaves centred in `claimed` boxes (tables)
// are left out, and a leaf holding a figure is looked at beside it. Rules
// and specks are no unread ink: a row must hold at least a few letter-sized
// marks. Fewer marks beside a line's end (a clause number set apart before
// its text) are asked for with the line's end word, within a gap of a few
// letters.
std::vector<RereadRequest> _unread_ink_requests(const std::vector<TessWord>& words, const cv::Mat& ink,
                                                const cv::Mat& cleaned_grey, double char_h,
                                                const std::vector<BoxF>& leaves, const std::vector<BoxF>& claimed,
                                                const std::vector<BoxF>& figures);
// The share of the letter-sized marks of the page's ink (`ink`, 255 on ink;
// long rules aside) that the words cover: 1 on a page with no such ink.
double _ink_read_share(const std::vector<TessWord>& words, const cv::Mat& ink, double char_h);

// The page's reading with the cleaned page's whole reading put in where it
// reads better: each of its lines, cut where its words stand further apart
// than a gutter between blocks side by side, weighed against the floor's
// words there as an unsure line is (or added where the floor read none).
TessLinesWords _with_cleaned_reading(const TessLinesWords& floor, const TessLinesWords& cleaned, double char_h);

// The words such a row adds to the page: its fresh words read surely enough
// that hold a letter or digit, or a quote or bracket (those of "«____»"),
// clear of every word the page already has there,
// on lines of a few letters or digits at least, counting the words the fresh
// line read over the page's own.
std::vector<TessWord> _unread_ink_verdict(const std::vector<TessWord>& floor, const std::vector<TessWord>& fresh);

// Whether a request for unread ink over `unread` is read although it overlaps
// `earlier`, a request made before it. A line read again (unsure, or its
// strokes lost to rules) takes only its own row of its fresh reading, so ink
// of the row above or below it that the line's padding reaches (close lines
// of small type) would be read by nothing. It is read where the two are rows
// apart: neither region holds the other's middle row.
bool _unread_beside_line(const RereadRequest& earlier, const cv::Rect& unread);

}  // namespace orvanta::pagemind
