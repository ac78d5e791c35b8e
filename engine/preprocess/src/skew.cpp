// Skew search: the rotation of a reduced ink mask whose row profile changes
// most sharply from row to row.
#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "orvanta/preprocess/preprocess.hpp"

namespace orvanta::preprocess {

namespace {
constexpr int MIN_INK_PIXELS = 50;
constexpr double SEARCH_LONG_SIDE = 900.0;
constexpr double COARSE_STEP = 0.5;
constexpr double FINE_DIVISOR = 5.0;
constexpr double END_TOLERANCE = 1e-9;
// Ink that a square of this side fits in, in the reduced mask, is solid:
// thicker than any stroke of type or rule there.
constexpr int SOLID_SIDE = 5;
// How far beyond the solid area its edge's pixels reach.
constexpr int EDGE_MARGIN = 2;

// The dark surround of a photographed sheet (the desk under it, the shadow
// beyond its edge) comes out as ink under the page's threshold, and its
// edge, the sheet's border, is a long dark step that outweighs the lines of
// print in the row profile. On a sheet seen at a slant that border leans
// more than any line on it. The solid ink that reaches the picture's edge
// is that surround, and is left out of the search with the rim around it;
// the thin strokes of print that run into it stay.
void drop_surround(cv::Mat& mask) {
  cv::Mat solid;
  cv::morphologyEx(mask, solid, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_RECT, cv::Size(SOLID_SIDE, SOLID_SIDE)));
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(solid, labels, stats, centroids, 8, CV_32S);
  // 255 for the pieces that reach the picture's edge, 0 for the others and
  // the paper (label 0).
  std::vector<uchar> at_edge(static_cast<size_t>(n), 0);
  bool any = false;
  for (int i = 1; i < n; ++i) {
    const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    if (x == 0 || y == 0 || x + w == mask.cols || y + h == mask.rows) at_edge[static_cast<size_t>(i)] = 255, any = true;
  }
  if (!any) return;
  cv::Mat surround(mask.size(), CV_8U);
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    uchar* o = surround.ptr<uchar>(y);
    for (int x = 0; x < labels.cols; ++x) o[x] = at_edge[static_cast<size_t>(l[x])];
  }
  cv::dilate(surround, surround,
             cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * EDGE_MARGIN + 1, 2 * EDGE_MARGIN + 1)));
  mask.setTo(0, surround);
}

}  // namespace
double _profile_score(const cv::Mat& bin_small, double angle) {
  const int h = bin_small.rows;
  const int w = bin_small.cols;
  if (h == 0 || w == 0) return 0.0;
  const cv::Mat m = cv::getRotationMatrix2D(
      cv::Point2f(static_cast<float>(w) / 2.0f, static_cast<float>(h) / 2.0f), angle, 1.0);
  cv::Mat turned;
  cv::warpAffine(bin_small, turned, m, cv::Size(w, h), cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                 cv::Scalar(0));
  cv::Mat profile;
  cv::reduce(turned, profile, 1, cv::REDUCE_SUM, CV_64F);
  double score = 0.0;
  for (int r = 0; r + 1 < h; ++r) {
    const double d = profile.at<double>(r + 1) - profile.at<double>(r);
    score += d * d;
  }
  return score;
}

double estimate_skew(const cv::Mat& gray) {
  if (gray.empty()) return 0.0;
  cv::Mat mask;
  cv::threshold(gray, mask, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  if (cv::countNonZero(mask) < MIN_INK_PIXELS) return 0.0;

  const double k = SEARCH_LONG_SIDE / static_cast<double>(std::max(gray.rows, gray.cols));
  if (k < 1.0) {
    cv::Mat small;
    cv::resize(mask, small, cv::Size(), k, k, cv::INTER_AREA);
    mask = small;
  }
  mask = mask > 0;
  drop_surround(mask);
  cv::Mat copy = mask / 255;  // 0 paper, 1 ink

  double best = 0.0;
  double best_score = _profile_score(copy, 0.0);
  double step = COARSE_STEP;
  double lo = -MAX_DESKEW_DEG;
  double hi = MAX_DESKEW_DEG;
  for (int pass = 0; pass < 2; ++pass) {
    // Candidates accumulate by repeated addition of the step.
    for (double a = lo; a <= hi + END_TOLERANCE; a += step) {
      const double s = _profile_score(copy, a);
      if (s > best_score) {
        best = a;
        best_score = s;
      }
    }
    lo = best - step;
    hi = best + step;
    step /= FINE_DIVISOR;
  }
  return best;
}

}  // namespace orvanta::preprocess
