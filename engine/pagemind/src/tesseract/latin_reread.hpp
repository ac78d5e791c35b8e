// Words read in Cyrillic letters on a page written in Latin ones. With both
// languages loaded, Tesseract now and then takes a worn or faint Latin word
// for a Russian one of like shapes ("en" as "еп", "soep" as "зоер"); read
// alone in Latin letters, the same ink gives the word back.
#pragma once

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

// On a page written in Latin letters, reads every word holding a Cyrillic
// letter again in Latin letters alone, within its line: the crops of the
// lines holding such words, from the OCR image, in one strip and one
// Tesseract run. A word whose new reading (the words read at its place) is
// one word of Latin letters (punctuation aside), read with at least
// LATIN_REREAD_MIN_SCORE, takes it, and the line holding it its new text.
// Only where the page's languages `lang` hold English; a page mostly in
// Cyrillic letters, a page without such words and a failed run change
// nothing.
void _reread_cyrillic_on_latin_page(std::vector<TessLine>& lines, std::vector<TessWord>& words,
                                    const cv::Mat& image, double char_h, const std::string& lang, int dpi);

}  // namespace orvanta::pagemind
