#include "tesseract/latin_reread.hpp"

#include <algorithm>
#include <string_view>

#include <opencv2/imgproc.hpp>

#include "orvanta/layout/text.hpp"
#include "tesseract/line_parts.hpp"
#include "tesseract/runner.hpp"

namespace orvanta::pagemind {

namespace {

constexpr std::string_view STEP_LATIN_REREAD = "Tesseract, повторное чтение слов латиницей";

bool cyrillic(char32_t c) { return c >= 0x0400 && c <= 0x04FF; }

struct Letters {
  bool any = false, cyr = false, other = false;  // other: a letter neither Latin nor Cyrillic
};

Letters letters_of(const std::string& s) {
  Letters l;
  for (char32_t c : text::to_u32(s)) {
    if (!text::is_letter(c)) continue;
    l.any = true;
    if (cyrillic(c)) l.cyr = true;
    else if (c >= 0x0250) l.other = true;  // past Latin Extended-B
  }
  return l;
}

// The words' crops of the OCR image as they are, stacked top to bottom on
// white with a margin around each, and the band of rows each crop owns. The
// grey is kept: faint type thresholded on its own turns to blots.
struct WordStrip {
  cv::Mat image;
  std::vector<std::pair<int, int>> bands;  // [top, bottom)
};

WordStrip word_strip(const cv::Mat& grey, const std::vector<cv::Rect>& crops, double char_h) {
  const int margin = std::max(16, static_cast<int>(char_h));
  int width = 1, height = margin;
  for (const cv::Rect& r : crops) {
    width = std::max(width, r.width);
    height += r.height + margin;
  }
  WordStrip strip;
  strip.image = cv::Mat(height, width + 2 * margin, CV_8UC1, cv::Scalar(255));
  int y = margin;
  for (const cv::Rect& r : crops) {
    strip.bands.emplace_back(y - margin / 2, y + r.height + (margin + 1) / 2);
    if (!r.empty()) grey(r).copyTo(strip.image(cv::Rect(margin, y, r.width, r.height)));
    y += r.height + margin;
  }
  return strip;
}

}  // namespace

void _reread_cyrillic_on_latin_page(std::vector<TessLine>& lines, std::vector<TessWord>& words,
                                    const cv::Mat& image, double char_h, const std::string& lang, int dpi) {
  if (image.empty() || ("+" + lang + "+").find("+eng+") == std::string::npos) return;
  int lettered = 0, cyr = 0;
  std::vector<size_t> suspects;
  for (size_t i = 0; i < words.size(); ++i) {
    const Letters l = letters_of(words[i].text);
    if (!l.any) continue;
    ++lettered;
    if (l.cyr) ++cyr, suspects.push_back(i);
  }
  if (suspects.empty() || lettered < LATIN_PAGE_MIN_WORDS || cyr > LATIN_PAGE_MAX_CYRILLIC * lettered) return;

  const cv::Rect page(0, 0, image.cols, image.rows);
  std::vector<cv::Rect> crops;
  for (size_t i : suspects) {
    const BoxI& b = words[i].box;
    crops.push_back(cv::Rect(cv::Point(b[0], b[1]), cv::Point(b[2], b[3])) & page);
  }
  cv::Mat grey;
  if (image.channels() == 1) grey = image;
  else cv::cvtColor(image, grey, image.channels() == 4 ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGB2GRAY);
  const WordStrip strip = word_strip(grey, crops, char_h);
  std::vector<TsvRow> rows;
  try {
    rows = tesseract_tsv(strip.image, "eng", {"--psm", "6", "--dpi", std::to_string(dpi > 0 ? dpi : 300)},
                         STEP_LATIN_REREAD);
  } catch (const TesseractError&) {
    return;
  }
  std::vector<std::vector<const TsvRow*>> read(crops.size());
  for (const TsvRow& r : rows) {
    if (r.level != 5 || text::strip(r.text).empty() || !r.conf || *r.conf < 0) continue;
    const double cy = r.top + r.height / 2.0;
    for (size_t k = 0; k < strip.bands.size(); ++k)
      if (cy >= strip.bands[k].first && cy < strip.bands[k].second) {
        read[k].push_back(&r);
        break;
      }
  }

  // The lines' words, taken before any word changes.
  const LineWords line_words(words);
  std::vector<std::optional<std::vector<const TessWord*>>> of;
  for (const TessLine& ln : lines) of.push_back(line_words.of(ln));
  bool changed = false;
  for (size_t k = 0; k < suspects.size(); ++k) {
    if (read[k].size() != 1) continue;
    const TsvRow& r = *read[k][0];
    const std::string t = text::strip(r.text);
    const Letters l = letters_of(t);
    if (!l.any || l.cyr || l.other || *r.conf / 100.0 < LATIN_REREAD_MIN_SCORE) continue;
    words[suspects[k]].text = t;
    words[suspects[k]].score = *r.conf / 100.0;
    changed = true;
  }
  if (!changed) return;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!of[i]) continue;
    std::vector<std::string> texts;
    for (const TessWord* w : *of[i]) texts.push_back(w->text);
    lines[i].text = text::join(texts, " ");
  }
}

}  // namespace orvanta::pagemind
