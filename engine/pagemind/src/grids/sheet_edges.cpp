// The dark surround of a photographed sheet (the table top around it, an area
// the decoder left blank) and the lines that merely bound it.
#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "grids/grids.hpp"
#include "grids/page_image.hpp"

namespace orvanta::pagemind::bordered_grid {

cv::Mat _dark_surround(const cv::Mat& gray8) {
  cv::Mat out = cv::Mat::zeros(gray8.size(), CV_8UC1);
  if (gray8.empty()) return out;
  // The paper's grey: the median of the pixels brighter than mid-grey.
  int hist[256] = {0};
  long long n = 0;
  for (int r = 0; r < gray8.rows; ++r) {
    const uchar* p = gray8.ptr<uchar>(r);
    for (int c = 0; c < gray8.cols; ++c) ++hist[p[c]];
  }
  for (int v = 129; v < 256; ++v) n += hist[v];
  if (n == 0) return out;
  int paper = 255;
  for (long long seen = 0, v = 129; v < 256; ++v) {
    seen += hist[v];
    if (2 * seen > n) {
      paper = static_cast<int>(v);
      break;
    }
  }
  cv::Mat dark;
  cv::threshold(gray8, dark, SURROUND_DARKER * paper, 255, cv::THRESH_BINARY_INV);
  // Strokes of ink are thin; the surround is an area.
  cv::morphologyEx(dark, dark, cv::MORPH_OPEN, detail::rect_kernel(9, 9));
  cv::Mat labels, stats, centroids;
  const int k = cv::connectedComponentsWithStats(dark, labels, stats, centroids, 4, CV_32S);
  const double min_area = 0.002 * double(gray8.total());
  const int W = gray8.cols, H = gray8.rows;
  std::vector<uchar> keep(static_cast<size_t>(k), 0);
  for (int i = 1; i < k; ++i) {
    const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    const bool at_border = x == 0 || y == 0 || x + w == W || y + h == H;
    if (at_border && stats.at<int>(i, cv::CC_STAT_AREA) >= min_area) keep[static_cast<size_t>(i)] = 255;
  }
  for (int r = 0; r < H; ++r) {
    const int* l = labels.ptr<int>(r);
    uchar* o = out.ptr<uchar>(r);
    for (int c = 0; c < W; ++c) o[c] = keep[static_cast<size_t>(l[c])];
  }
  return out;
}

namespace {

// The paper's first and last pixel along each row (or column, `across`
// false) that has paper over at least half its length.
void paper_ends(const cv::Mat& surround, bool across, std::vector<double>& first, std::vector<double>& last) {
  const int n = across ? surround.rows : surround.cols, len = across ? surround.cols : surround.rows;
  for (int i = 0; i < n; ++i) {
    const cv::Mat line = across ? surround.row(i) : surround.col(i);
    int a = -1, b = -1, paper = 0;
    for (int k = 0; k < len; ++k) {
      if (line.at<uchar>(across ? 0 : k, across ? k : 0) != 0) continue;
      if (a < 0) a = k;
      b = k;
      ++paper;
    }
    if (2 * paper < len) continue;
    first.push_back(a);
    last.push_back(b + 1);
  }
}

double median_of(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace

std::optional<BoxI> _sheet_outline(const cv::Mat& surround) {
  if (surround.empty()) return std::nullopt;
  // A sheet whose edges lie this close to the picture's is the picture; a
  // "sheet" this much smaller than the picture is none.
  constexpr double EDGE_SHARE = 0.015, MIN_SHARE = 0.5;
  std::vector<double> left, right, top, bottom;
  paper_ends(surround, true, left, right);
  paper_ends(surround, false, top, bottom);
  if (left.empty() || top.empty()) return std::nullopt;
  const int W = surround.cols, H = surround.rows;
  const BoxI b{static_cast<int>(median_of(left)), static_cast<int>(median_of(top)),
               static_cast<int>(median_of(right)), static_cast<int>(median_of(bottom))};
  if (b[2] - b[0] < MIN_SHARE * W || b[3] - b[1] < MIN_SHARE * H) return std::nullopt;
  // The surround stands on both sides of the sheet, across or down: a dark
  // picture printed to one edge of a scan leaves the scan its sheet.
  const bool across = b[0] > EDGE_SHARE * W && b[2] < (1 - EDGE_SHARE) * W;
  const bool down = b[1] > EDGE_SHARE * H && b[3] < (1 - EDGE_SHARE) * H;
  if (!across && !down) return std::nullopt;
  return b;
}

bool _bounds_surround(const cv::Mat& surround, const cv::Mat& gray8, const LineSeg& s, bool horiz) {
  if (surround.empty() || s[2] <= s[1]) return false;
  const cv::Rect page(0, 0, surround.cols, surround.rows);
  // The strips beside the line, clear of its own width, on either side.
  auto strip = [&](int side) {
    const int a = s[0] + side * 6, b = s[0] + side * 16;
    const int lo = std::min(a, b), hi = std::max(a, b);
    return (horiz ? cv::Rect(s[1], lo, s[2] - s[1], hi - lo) : cv::Rect(lo, s[1], hi - lo, s[2] - s[1])) & page;
  };
  for (const int side : {-1, 1}) {
    const cv::Rect near = strip(side);
    if (near.empty() || cv::countNonZero(surround(near)) < 0.5 * double(near.area())) continue;
    // The surround is judged by the page's paper as a whole; light falling
    // off across a photo dims the paper too. The sheet's edge is a step:
    // the paper beside it is brighter than the surround, however dim.
    const cv::Rect far = strip(-side);
    if (gray8.empty() || far.empty()) return true;
    if (detail::grey_at_share(gray8(near), 0.5) < SURROUND_DARKER * detail::grey_at_share(gray8(far), 0.5)) return true;
  }
  return false;
}

}  // namespace orvanta::pagemind::bordered_grid
