// Unsure words of a smoothed black-and-white scan are read on the page as it
// is, before the median.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvanta/layout/text.hpp"
#include "render_text.hpp"
#include "tesseract/unsmoothed_reread.hpp"

namespace orvanta::pagemind {
namespace {

// A typewritten Dutch line as the unsmoothed page shows it, and the page
// pass's words on the smoothed page: `as_read` (text, confidence) for each
// printed word.
struct Pass {
  cv::Mat unsmoothed;
  std::vector<TessLine> lines;
  std::vector<TessWord> words;
};

Pass dutch_line(const std::vector<std::pair<std::string, double>>& as_read) {
  const std::vector<std::string> printed = {"de", "linzen", "voegen,", "zonder", "het", "water", "waarin",
                                            "ze", "geweekt", "zijn"};
  testing::TextCanvas canvas(2200, 300);
  const int px = 50, baseline = 150;
  Pass p;
  int x = 60;
  std::vector<std::string> texts;
  for (size_t k = 0; k < printed.size(); ++k) {
    canvas.draw(printed[k], x, baseline, px);
    const int w = canvas.measure(printed[k], px);
    p.words.push_back({{x, baseline - 38, x + w, baseline + 12}, as_read[k].first, as_read[k].second, {1, 1, 1}});
    texts.push_back(as_read[k].first);
    x += w + canvas.measure(" ", px);
  }
  p.lines.push_back({{60, baseline - 38, x, baseline + 12}, text::join(texts, " "), 90, 50, 0, 50});
  p.unsmoothed = canvas.image();
  return p;
}

TEST(UnsmoothedReread, AnUnsureWordTakesTheSurerReadingOfTheUnsmoothedPage) {
  std::vector<std::pair<std::string, double>> read = {
      {"de", 0.95},   {"linzen", 0.95}, {"voegen,", 0.95}, {"zonder", 0.95}, {"het", 0.95},
      {"water", 0.95}, {"waarin", 0.95}, {"ze", 0.95},      {"seweekt", 0.56}, {"zijm", 0.9}};
  // An unsure word read in the other alphabet keeps it.
  read[4] = {"нет", 0.5};
  Pass p = dutch_line(read);
  _reread_unsure_on_unsmoothed(p.lines, p.words, p.unsmoothed, "rus+eng", 300);
  EXPECT_EQ(p.words[8].text, "geweekt");
  EXPECT_GE(p.words[8].score, UNSMOOTHED_MIN_SCORE);
  EXPECT_EQ(p.words[9].text, "zijm");  // sure: not read again
  EXPECT_EQ(p.words[4].text, "нет");
  EXPECT_EQ(p.lines[0].text, "de linzen voegen, zonder нет water waarin ze geweekt zijm");

  // A page without an unsmoothed picture (not a smoothed one-bit scan).
  Pass q = dutch_line(read);
  _reread_unsure_on_unsmoothed(q.lines, q.words, cv::Mat(), "rus+eng", 300);
  EXPECT_EQ(q.words[8].text, "seweekt");
}

}  // namespace
}  // namespace orvanta::pagemind
