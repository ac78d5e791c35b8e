// Figures drawn in lines: which drawings are kept as pictures rather than
// read as text.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "../grids/test_pages.hpp"
#include "../support/chart_page.hpp"
#include "orvanta/segmentation/segmentation.hpp"
#include "pictures/pictures.hpp"

namespace orvanta::pagemind {
namespace {

// Turns an RGB page into the ink mask that _drawn_figures searches.
cv::Mat ink_of(const cv::Mat& page) {
  cv::Mat grey;
  cv::cvtColor(page, grey, cv::COLOR_RGB2GRAY);
  return segmentation::to_ink_mask(grey);
}

// Every refused case differs from the accepted chart in one thing only, its page, its words or its
// tables, so a failure points at that condition.
TEST(DrawnFigures, OnlyALineDrawingWithoutReadableWordsIsKept) {
  const cv::Rect plot(500, 300, 1500, 800);
  // What OCR makes of a chart: its values, and garbage on the curves.
  std::vector<TessWord> chart_words = testing::chart_value_words(plot, 1);
  chart_words.push_back({{700, 500, 900, 650}, "м", 0.07, {2, 1, 1}});
  // At 0.69 this piece scores well above the other two, and the chart must still be kept with it.
  chart_words.push_back({{950, 520, 1300, 640}, "4—биррог*", 0.69, {2, 1, 1}});
  chart_words.push_back({{1200, 800, 1500, 950}, "рии\".", 0.29, {3, 1, 1}});
  // Ordinary text read over the same place.
  std::vector<TessWord> prose_words = chart_words;
  // Lays twelve words out in three rows of four, inside the plot: i = 5 gives column 1, row 1, the
  // box 860, 600, 1110, 660. The garbage words stay in the list beside them.
  for (int i = 0; i < 12; ++i)
    prose_words.push_back({{600 + 260 * (i % 4), 400 + 200 * (i / 4), 850 + 260 * (i % 4), 460 + 200 * (i / 4)},
                           "голосования", 0.91, {4, 1, i}});

  struct Case {
    const char* what;
    cv::Mat page;
    std::vector<TessWord> words;
    std::vector<BoxF> tables;
    size_t figures;
  };
  cv::Mat chart = testpages::blank(2480, 1400);
  testing::draw_chart(chart, plot);
  cv::Mat grid = testpages::blank(2480, 1400);
  // Rules 200 apart from 300 to 1100, then 500 apart from 500 to 2000: the chart's extent, but
  // with straight lines only.
  for (int k = 0; k <= 4; ++k) testpages::hline(grid, plot.y + k * plot.height / 4, plot.x, plot.x + plot.width);
  for (int k = 0; k <= 3; ++k) testpages::vline(grid, plot.x + k * plot.width / 3, plot.y, plot.y + plot.height);
  cv::Mat photo = testpages::blank(2480, 1400);
  testpages::photo_block(photo, plot);
  // A BoxF holds two corners, not a width and height: here 500, 300, 2000, 1100.
  const BoxF plot_box{double(plot.x), double(plot.y), double(plot.x + plot.width), double(plot.y + plot.height)};
  const Case cases[] = {
      {"a chart read as garbage", chart, chart_words, {}, 1},
      {"a chart with readable text over it", chart, prose_words, {}, 0},
      {"a chart inside a table", chart, chart_words, {plot_box}, 0},
      {"a grid of straight rules", grid, chart_words, {}, 0},
      {"a photo", photo, chart_words, {}, 0},
      {"a page read as no words", chart, {}, {}, 0},
  };
  for (const Case& c : cases) {
    const auto found = _drawn_figures(ink_of(c.page), c.tables, 40.0, 300, c.words);
    // A wrong count ends the whole test, so the cases after it do not run.
    ASSERT_EQ(found.size(), c.figures) << c.what;
    if (found.empty()) continue;
    // The plot and the values beside it, nothing of the page around.
    const BoxF& f = found[0];
    EXPECT_LE(f[0], plot.x - 100) << c.what;
    // With the line above, this puts the left edge past 360 and no further right than 400, which
    // takes in the values left of the plot at 500.
    EXPECT_GT(f[0], plot.x - 140) << c.what;
    EXPECT_LE(f[1], plot.y - 12) << c.what;
    EXPECT_GE(f[2], plot.x + plot.width) << c.what;
    EXPECT_LT(f[2], plot.x + plot.width + 40) << c.what;
    EXPECT_GE(f[3], plot.y + plot.height) << c.what;
  }
}

}  // namespace
}  // namespace orvanta::pagemind
