// The page's fill-in strokes, searched for once and handed to every step that
// asks: what a fresh search of the page gives, for the page and the letter
// height asked about now, never those of an earlier page or height.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "grids/page_image.hpp"
#include "ocrclean/ocrclean.hpp"
#include "pipeline/page_state.hpp"

namespace orvanta::pagemind {
namespace {

cv::Mat page_with_strokes(const std::vector<std::pair<int, int>>& rows_and_lengths) {
  cv::Mat page(1000, 1400, CV_8UC3, cv::Scalar(250, 250, 250));
  for (const auto& [y, len] : rows_and_lengths)
    cv::line(page, {100, y}, {100 + len, y}, cv::Scalar(20, 20, 20), 3);
  return page;
}

std::vector<StrokeSegment> fresh(const cv::Mat& page, double char_h) {
  const cv::Mat gray = detail::to_gray8(page);
  return _underline_segments(gray, gray.cols, gray.rows, detail::short_blank_min(char_h));
}

TEST(PageStrokes, AreAFreshSearchOfThePageAndLetterHeightAskedAbout) {
  pipeline::PageState s;
  s.page_color = page_with_strokes({{200, 900}, {400, 300}, {600, 90}});
  struct Ask {
    double char_h;
    size_t found;  // how many strokes are long enough at that height
  };
  // A shorter stroke counts at small letters only; asked again at an
  // earlier height, the page's strokes are those of that height again.
  for (const Ask a : {Ask{10, 3}, Ask{10, 3}, Ask{40, 2}, Ask{120, 1}, Ask{10, 3}}) {
    s.char_h = a.char_h;
    const std::vector<StrokeSegment>& got = pipeline::page_strokes(s);
    EXPECT_EQ(got, fresh(s.page_color, a.char_h)) << "letters " << a.char_h;
    EXPECT_EQ(got.size(), a.found) << "letters " << a.char_h;
  }
  // Another colour page (the page taken back to its unturned picture) has
  // its own strokes.
  s.char_h = 10;
  s.page_color = page_with_strokes({{300, 700}});
  EXPECT_EQ(pipeline::page_strokes(s), fresh(s.page_color, 10));
  ASSERT_EQ(pipeline::page_strokes(s).size(), 1u);
  EXPECT_EQ(pipeline::page_strokes(s)[0][0], 300);
}

}  // namespace
}  // namespace orvanta::pagemind
