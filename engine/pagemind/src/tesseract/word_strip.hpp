// Words of a page read again in one language: their boxes cut from the
// page's grey, stacked into one strip and read by one Tesseract run, so that
// however many words a page holds, the re-read costs one child.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "orvanta/layout/records.hpp"
#include "tesseract/crop_stack.hpp"
#include "tesseract/runner.hpp"

namespace orvanta::pagemind {

struct WordStrip {
  std::vector<cv::Rect> crops;             // each box clipped to the page (empty when off it)
  int margin = 0;                          // white round the strip and between two crops
  std::vector<std::pair<int, int>> bands;  // each crop's rows in the strip (see `band_at`)
  std::vector<TsvRow> words;               // the run's words with text and a confidence, in the strip's pixels
};

// The grey crops of `boxes` from `image`, a line's height `char_h` (at least
// 16 px) of white round each, read as one block of text in `lang` at `dpi`
// (300 when unknown), reported under `step`. The grey is kept as it is: faint
// type thresholded on its own turns to blots. Nothing when the run fails.
std::optional<WordStrip> read_word_strip(const cv::Mat& image, const std::vector<BoxI>& boxes, double char_h,
                                         const std::string& lang, int dpi, std::string_view step);

}  // namespace orvanta::pagemind
