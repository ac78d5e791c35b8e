// A page as its Tesseract pass read it, put through the stage that reads its
// regions again: the words in the look-alike letters of the other script,
// the lines whose strokes were taken for rules (no tables, leaves or cleaned
// page unless a test gives them).
#pragma once

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "orvanta/segmentation/segmentation.hpp"
#include "pipeline/page_state.hpp"
#include "tesseract/lines_words.hpp"

namespace orvanta::pagemind::testing {

inline void reread_page(TessLinesWords& page, const cv::Mat& rgb, const std::string& lang, double char_h,
                        const std::vector<BoxI>& rules = {}) {
  pipeline::PageState s;
  s.lang = lang;
  s.dpi = 300;
  s.engine = "tesseract";
  pipeline::set_page_color(s, rgb);
  cv::cvtColor(rgb, s.image, cv::COLOR_RGB2GRAY);
  s.mask = segmentation::to_ink_mask(s.image);
  s.char_h = char_h;
  s.tess_lines = page.first;
  s.tess_word_tuples = page.second;
  s.tess_res = page;
  s.floor_rules = rules;
  pipeline::reread_regions(s);
  page = {*s.tess_lines, *s.tess_word_tuples};
}

}  // namespace orvanta::pagemind::testing
