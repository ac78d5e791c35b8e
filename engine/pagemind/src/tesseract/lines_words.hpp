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

// Runs Tesseract once on the page (automatic page segmentation) and returns
// its lines, in Tesseract's order, and its words with confidence >= 30.
TessLinesWords _tesseract_page_lines_words(const cv::Mat& image, const std::string& lang, int dpi);

// The same run as the page's floor: its reading, and the rules Tesseract
// took out of the page before reading it (where it may have taken strokes of
// letters with them). A mark read where `ink` (the page's ink mask, 255 on
// ink, its specks of grain taken out) shows none is a speck of the scan and
// no word.
struct FloorReading {
  TessLinesWords reading;
  std::vector<BoxI> rules;
  // The cleaned page was read whole beside it, and its better lines put in.
  bool cleaned_read = false;
};
//
// `given` is the page as it came, before it was turned by `angle` degrees
// into `image`. Turned by at most FLOOR_GIVEN_MAX_DEG, that page is the one
// read: Tesseract follows a slant of a degree and a half itself, and the
// resampled letters of a turned page read worse than the page as given ("ев"
// for "С. В."), however fine the resampling. At 1.9 degrees its own layout
// already runs the lines of two columns together across their gutter. The
// boxes read are turned into `image`'s frame.
FloorReading _floor_pass(const cv::Mat& image, const std::string& lang, int dpi, const cv::Mat& ink = {},
                         const cv::Mat& given = {}, double angle = 0.0);
inline constexpr double FLOOR_GIVEN_MAX_DEG = 1.6;
// Rows read off a page, put into the frame of that page turned by `angle`
// degrees about its centre, whose marks (grey, ink dark) are `marks`: each
// box's centre turned, each word of letters or digits cut to its ink there,
// and each line, paragraph and block made the box of its words.
std::vector<TsvRow> _turned_rows(std::vector<TsvRow> rows, double angle, const cv::Mat& marks);
// The same run, lines only.
std::vector<TessLine> _tesseract_page_lines(const cv::Mat& image, const std::string& lang, int dpi);

// The lines and words of a word table already read; words are left empty
// unless asked for. `inked` (the same rows, in the same order, with word
// boxes cut to their ink: `fit_words_to_ink`) gives the heights that each
// line's type is measured by; the boxes stay Tesseract's.
TessLinesWords lines_words_from_rows(const std::vector<TsvRow>& rows, bool with_words = true,
                                     const std::vector<TsvRow>* inked = nullptr);

}  // namespace orvanta::pagemind
