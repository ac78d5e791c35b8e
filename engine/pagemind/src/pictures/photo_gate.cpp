// The cheap look at a page that decides whether the graphics probe, a
// Tesseract run of its own, is worth starting on it.
#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "grids/grids.hpp"
#include "grids/page_image.hpp"
#include "orvanta/layout/tesseract_input.hpp"
#include "pictures/pictures.hpp"

namespace orvanta::pagemind {

namespace {

// Whether the tile at (x, y) of the mark mask is picture-like: marked
// enough, and marked on (nearly) every row, where lines of type leave rows of
// paper between them across the whole tile. `sum` is the mask's integral
// (marks counted as 1).
bool picture_like(const cv::Mat& sum, int x, int y, int side) {
  auto marked = [&](int x0, int y0, int x1, int y1) {
    return sum.at<int>(y1, x1) - sum.at<int>(y0, x1) - sum.at<int>(y1, x0) + sum.at<int>(y0, x0);
  };
  if (marked(x, y, x + side, y + side) < detail::PHOTO_GATE_FILL * side * side) return false;
  int empty_rows = 0;
  for (int r = y; r < y + side; ++r)
    if (marked(x, r, x + side, r + 1) <= 1 && ++empty_rows > detail::PHOTO_GATE_EMPTY_ROWS) return false;
  return true;
}

}  // namespace

bool _page_may_hold_photo(const cv::Mat& page_color) {
  cv::Mat rgb;
  try {
    rgb = detail::to_rgb8(page_color);
  } catch (const cv::Exception&) {
    return true;  // unjudgeable: the probe decides
  }
  if (rgb.empty()) return false;
  const int longer = std::max(rgb.cols, rgb.rows);
  if (longer > detail::PHOTO_GATE_SIDE) {
    const double s = double(detail::PHOTO_GATE_SIDE) / longer;
    // A grey page held in colour shrinks as its one grey, for a third of the
    // work: the shrinking treats each channel alike, so the three channels
    // come out as the grey's.
    const cv::Mat grey = neutral_as_grey(rgb);
    cv::Mat small;
    cv::resize(grey.empty() ? rgb : grey, small,
               cv::Size(std::max(1, int(rgb.cols * s)), std::max(1, int(rgb.rows * s))), 0, 0, cv::INTER_AREA);
    if (!grey.empty()) cv::cvtColor(small, small, cv::COLOR_GRAY2RGB);
    rgb = small;
  }
  cv::Mat gray;
  cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY);
  // A page darker than paper is a picture or a photograph as a whole.
  if (detail::median_level(gray) < 128) return true;
  // The marks: pixels darker than the paper around them (its brightest
  // nearby, so a shadow across a photographed sheet is paper still) or
  // coloured, without the rules of tables and forms (long thin runs), which
  // cross rows of type.
  cv::Mat paper;
  cv::dilate(gray, paper, cv::getStructuringElement(cv::MORPH_RECT, {detail::PHOTO_GATE_PAPER, detail::PHOTO_GATE_PAPER}));
  cv::Mat lo, hi;
  detail::channel_extremes(rgb, lo, hi);
  cv::Mat marks = (paper - gray > detail::PHOTO_GATE_TONE) | ((hi - lo) >= detail::PHOTO_GATE_CHROMA);
  const int run = detail::PHOTO_GATE_RULE, thick = detail::PHOTO_GATE_THICK;
  cv::Mat h_rules, v_rules, filled;
  cv::morphologyEx(marks, h_rules, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {run, 1}));
  cv::morphologyEx(marks, v_rules, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {1, run}));
  cv::morphologyEx(marks, filled, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {thick, thick}));
  marks &= ~((h_rules | v_rules) & ~filled);
  // Nor the dark surround of a photographed sheet (the desk beside it) or of
  // a scan (the lid's shadow), with the sheet's edge along it: a dark area at
  // the page's edge that is flat, or smooth (lit unevenly as a desk may be)
  // and all around the sheet. A photo printed to the page's edge has its
  // shades, or does not go round the page.
  const cv::Mat dark = bordered_grid::_dark_surround(gray);
  if (cv::countNonZero(dark) > 0) {
    cv::Mat lap;
    cv::Laplacian(gray, lap, CV_16S, 3);
    const cv::Mat sharp = cv::abs(lap) > detail::PIC_EDGE_THRESH;
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(dark, labels, stats, centroids, 8, CV_32S);
    cv::Mat surround = cv::Mat::zeros(dark.size(), CV_8U);
    for (int i = 1; i < n; ++i) {
      const cv::Mat part = labels == i;
      cv::Scalar mean, spread;
      cv::meanStdDev(gray, mean, spread, part);
      const bool around = stats.at<int>(i, cv::CC_STAT_WIDTH) >= detail::PHOTO_GATE_AROUND * gray.cols &&
                          stats.at<int>(i, cv::CC_STAT_HEIGHT) >= detail::PHOTO_GATE_AROUND * gray.rows;
      const bool smooth = cv::countNonZero(sharp & part) < detail::PIC_MIN_EDGE * cv::countNonZero(part);
      if (spread[0] <= detail::PHOTO_GATE_FLAT || (smooth && around)) surround |= part;
    }
    const int grow = detail::PHOTO_GATE_PAPER;
    cv::dilate(surround, surround, cv::getStructuringElement(cv::MORPH_RECT, {grow, grow}));
    marks &= ~surround;
  }

  // One picture-like tile is enough.
  cv::Mat ones, sum;
  cv::threshold(marks, ones, 0, 1, cv::THRESH_BINARY);
  cv::integral(ones, sum, CV_32S);
  const int side = detail::PHOTO_GATE_TILE, step = detail::PHOTO_GATE_STEP;
  for (int y = 0; y + side <= gray.rows; y += step)
    for (int x = 0; x + side <= gray.cols; x += step)
      if (picture_like(sum, x, y, side)) return true;
  return false;
}

}  // namespace orvanta::pagemind
