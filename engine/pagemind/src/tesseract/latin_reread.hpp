// Words read in Cyrillic letters on a page written in Latin ones. With both
// languages loaded, Tesseract now and then takes a worn or faint Latin word
// for a Russian one of like shapes ("en" as "еп", "soep" as "зоер"); read
// alone in Latin letters, the same ink gives the word back.
#pragma once

#include "reread/reread.hpp"

#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// A page is written in Latin letters when at least this many of its words
// hold letters and no more than this share of them hold a Cyrillic one.
inline constexpr int LATIN_PAGE_MIN_WORDS = 20;
inline constexpr double LATIN_PAGE_MAX_CYRILLIC = 0.1;
// The least confidence of a Latin reading that takes a word's place.
inline constexpr double LATIN_REREAD_MIN_SCORE = 0.6;

// Where the page's regions are read again in Latin letters alone (its
// `reread_lang`: a page written in Latin ones), each line holding words with
// a Cyrillic letter, as a request for the line's box of the page, with the
// words (indices into `words`) it is asked for.
struct LatinLineAsk {
  std::vector<size_t> suspects;
  BoxI line{};
  RereadRequest request;
};
std::vector<LatinLineAsk> _latin_line_asks(const std::vector<TessWord>& words, const cv::Mat& page_grey,
                                           const std::string& reread_lang);

// The words such a line gives the page, given its fresh reading: a suspect
// whose new reading (the words read at its place) is one word of Latin
// letters (punctuation aside), read with at least LATIN_REREAD_MIN_SCORE,
// takes it.
std::vector<RegionWords> _latin_line_verdicts(const LatinLineAsk& ask, const std::vector<TessWord>& words,
                                              const std::vector<TessWord>& fresh);

}  // namespace orvanta::pagemind
