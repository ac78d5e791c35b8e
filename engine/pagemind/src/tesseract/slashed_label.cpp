#include "tesseract/slashed_label.hpp"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "grids/page_image.hpp"
#include "orvanta/layout/text.hpp"
#include "tesseract/line_parts.hpp"

namespace orvanta::pagemind {

namespace {

constexpr std::string_view LABEL = "ИНН/КПП";
// The stems of "ИНН/КПП": two each of И, Н, Н, П, П and one of К.
constexpr int LABEL_STEMS = 11;
// A column holds a stem when its longest run of ink is this share of the
// ink's height.
constexpr double STEM_SHARE = 0.75;

// The upright stems of a letter read in the slash's place: those of "И",
// "Н", "П" and their Latin look-alikes, and the one of a bar.
int stems_of(char32_t c) {
  switch (c) {
    case U'И': case U'Н': case U'П': case U'Й': case U'N': case U'H': case U'U':
      return 2;
    case U'I': case U'l': case U'1': case U'|': case U'Л': case U'Г':
      return 1;
    default:
      return 0;
  }
}

// The letter the word holds between "ИНН" and "КПП", or 0.
char32_t letter_between(const std::string& word) {
  const std::u32string t = text::to_u32(text::strip(word));
  if (t.size() != 7 || t.substr(0, 3) != U"ИНН" || t.substr(4) != U"КПП") return 0;
  return t[3];
}

}  // namespace

int _upright_stems(const cv::Mat& ink) {
  if (ink.empty()) return 0;
  int top = -1, bottom = -1;
  for (int y = 0; y < ink.rows; ++y)
    if (cv::countNonZero(ink.row(y)) > 0) {
      if (top < 0) top = y;
      bottom = y;
    }
  if (top < 0) return 0;
  const double least = STEM_SHARE * (bottom - top + 1);
  int stems = 0;
  bool in_stem = false;
  for (int x = 0; x < ink.cols; ++x) {
    int best = 0, run = 0;
    for (int y = top; y <= bottom; ++y) {
      run = ink.at<uchar>(y, x) ? run + 1 : 0;
      best = std::max(best, run);
    }
    const bool stem = best >= least;
    if (stem && !in_stem) ++stems;
    in_stem = stem;
  }
  return stems;
}

void _mend_slashed_tax_label(std::vector<TessLine>& lines, std::vector<TessWord>& words, const cv::Mat& image) {
  if (image.empty()) return;
  const LineTexts line_texts(lines, words);
  bool changed = false;
  for (TessWord& w : words) {
    const char32_t between = letter_between(w.text);
    if (!between || stems_of(between) == 0) continue;
    const cv::Rect box = detail::box_inside(w.box, image);
    if (box.width < 7 || box.height < 5) continue;
    if (_upright_stems(detail::otsu_ink(detail::to_gray8(image(box)))) != LABEL_STEMS) continue;
    w.text = std::string(LABEL);
    changed = true;
  }
  if (changed) line_texts.retext(lines);
}

}  // namespace orvanta::pagemind
