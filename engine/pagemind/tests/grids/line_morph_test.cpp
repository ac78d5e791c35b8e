#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "grids/line_morph.hpp"

namespace orvanta::pagemind::detail {
namespace {

// The library's own morphology for one step.
cv::Mat by_library(const cv::Mat& mask, bool along_rows, const LineStep& step) {
  const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, along_rows ? cv::Size(step.len, 1) : cv::Size(1, step.len));
  cv::Mat out;
  switch (step.op) {
    case LineOp::erode: cv::erode(mask, out, k); break;
    case LineOp::dilate: cv::dilate(mask, out, k); break;
    case LineOp::open: cv::morphologyEx(mask, out, cv::MORPH_OPEN, k); break;
    case LineOp::close: cv::morphologyEx(mask, out, cv::MORPH_CLOSE, k); break;
  }
  return out;
}

// Rules, strokes, noise and blobs running off every edge; lines of odd and
// even lengths, shorter and longer than the picture; one step and chains
// of them; rows of any width, whole masks and views into larger ones.
TEST(LineMorph, IsTheLibrarysMorphologyByALine) {
  cv::RNG rng(59);
  for (int trial = 0; trial < 600; ++trial) {
    const int w = rng.uniform(1, 160), h = rng.uniform(1, 120);
    cv::Mat mask = cv::Mat::zeros(h, w, CV_8U);
    for (int k = rng.uniform(0, 15); k > 0; --k)
      cv::line(mask, {rng.uniform(-30, w + 30), rng.uniform(-30, h + 30)}, {rng.uniform(-30, w + 30), rng.uniform(-30, h + 30)},
               255, rng.uniform(1, 4));
    if (trial % 3 == 0) {
      cv::Mat noise(h, w, CV_8U);
      rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
      mask |= noise > (trial % 2 ? 128 : 220);
    }
    // A view into a larger picture, its rows apart in memory, is a picture of
    // its own: what lies round it is not looked at (the library, given the
    // view, would look).
    if (trial % 5 == 0) {
      cv::Mat frame(h + 6, w + 9, CV_8U, cv::Scalar(255));
      mask.copyTo(frame(cv::Rect(4, 3, w, h)));
      mask = frame(cv::Rect(4, 3, w, h));
    }
    const bool along_rows = trial % 2 == 0;
    std::vector<LineStep> steps;
    for (int n = rng.uniform(1, 4); n > 0; --n)
      steps.push_back({LineOp(rng.uniform(0, 4)), rng.uniform(1, trial % 4 == 0 ? 400 : 40)});
    cv::Mat want = mask.clone();
    for (const LineStep& s : steps) want = by_library(want, along_rows, s);
    const cv::Mat got = line_morph(mask, along_rows, steps);
    ASSERT_EQ(cv::countNonZero(got != want), 0) << "trial " << trial;
  }
}

TEST(LineMorph, RefusesWhatItCannotRead) {
  EXPECT_THROW(line_morph(cv::Mat::zeros(4, 4, CV_8UC3), true, {{LineOp::open, 3}}), std::invalid_argument);
  EXPECT_THROW(line_morph(cv::Mat::zeros(4, 4, CV_8U), true, {{LineOp::open, 0}}), std::invalid_argument);
  EXPECT_TRUE(line_morph(cv::Mat(), false, {{LineOp::close, 5}}).empty());
}

}  // namespace
}  // namespace orvanta::pagemind::detail
