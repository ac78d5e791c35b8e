// One full-page Tesseract run read as text lines and as single words.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"
#include "tesseract/tsv.hpp"

namespace orvanta::pagemind {

using TessLinesWords = std::pair<std::vector<TessLine>, std::vector<TessWord>>;

// Runs Tesseract once on the page (automatic page segmentation; lines whose
// letters it took for rules read again: _reread_lines_cut_by_rules) and
// returns its lines, in Tesseract's order, and its words with confidence >= 30.
TessLinesWords _tesseract_page_lines_words(const cv::Mat& image, const std::string& lang, int dpi);
// The same run, lines only.
std::vector<TessLine> _tesseract_page_lines(const cv::Mat& image, const std::string& lang, int dpi);

// The lines and words of a word table already read; words are left empty
// unless asked for. `inked` (the same rows, in the same order, with word
// boxes cut to their ink: `fit_words_to_ink`) gives the heights that each
// line's type is measured by; the boxes stay Tesseract's.
TessLinesWords lines_words_from_rows(const std::vector<TsvRow>& rows, bool with_words = true,
                                     const std::vector<TsvRow>* inked = nullptr);

}  // namespace orvanta::pagemind
