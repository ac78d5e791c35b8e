// The dark surround of a photographed sheet (the table top around it, an area
// the decoder left blank) and the lines that merely bound it.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "grids/grids.hpp"
#include "orvanta/layout/components.hpp"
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
  const double min_area = 0.002 * double(gray8.total());
  const int W = gray8.cols, H = gray8.rows;
  // The areas at the page's edge; a scan's page mostly has none. Each band
  // of rows that holds dark pixels is labelled on its own (no area reaches
  // from one band into another), and its labels paint the areas kept.
  for (const cv::Rect& band : mask_bands(dark)) {
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(dark(band), labels, stats, centroids, 4, CV_32S);
    std::vector<uchar> keep(static_cast<size_t>(std::max(count, 1)), 0);
    bool any = false;
    for (int i = 1; i < count; ++i) {
      const int x = stats.at<int>(i, cv::CC_STAT_LEFT) + band.x, y = stats.at<int>(i, cv::CC_STAT_TOP) + band.y;
      const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
      const bool at_border = x == 0 || y == 0 || x + w == W || y + h == H;
      if (at_border && stats.at<int>(i, cv::CC_STAT_AREA) >= min_area) keep[static_cast<size_t>(i)] = 255, any = true;
    }
    if (!any) continue;
    for (int r = 0; r < band.height; ++r) {
      const int* l = labels.ptr<int>(r);
      uchar* o = out.ptr<uchar>(band.y + r) + band.x;
      for (int c = 0; c < band.width; ++c) o[c] = keep[static_cast<size_t>(l[c])];
    }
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

// One edge of the sheet as a line `ends` = slope * `at` + offset through
// the edge's points (`at` the rows or columns they lie on) between `lo` and
// `hi`: through the medians of its upper and its lower half, so that the
// points where a dark picture or a shadow eats into the paper do not bend it.
bool edge_line(const std::vector<double>& at, const std::vector<double>& ends, double lo, double hi, double need,
               double& slope, double& offset) {
  std::vector<double> a1, e1, a2, e2;
  const double mid = (lo + hi) / 2.0;
  for (size_t i = 0; i < at.size(); ++i) {
    if (at[i] < lo || at[i] > hi) continue;
    (at[i] < mid ? a1 : a2).push_back(at[i]);
    (at[i] < mid ? e1 : e2).push_back(ends[i]);
  }
  // Each half of the edge seen along half its length at least (`need` the
  // points a whole edge would give).
  if (4.0 * double(a1.size()) < need || 4.0 * double(a2.size()) < need) return false;
  const double pa = median_of(a1), pe = median_of(e1), qa = median_of(a2), qe = median_of(e2);
  if (qa <= pa) return false;
  slope = (qe - pe) / (qa - pa);
  offset = pe - slope * pa;
  return true;
}

}  // namespace

std::optional<QuadI> _sheet_corners(const cv::Mat& gray8, const BoxI& outline) {
  const int W = gray8.cols, H = gray8.rows;
  const double w = outline[2] - outline[0], h = outline[3] - outline[1];
  if (gray8.empty() || w <= 0 || h <= 0) return std::nullopt;
  // The edges are taken clear of the corners, where a row or column crosses
  // the sheet's slanting top or side; a corner stands no farther than this
  // share of the sheet's size from the outline's.
  constexpr double CLEAR = 0.1;
  // The sheet's edge is a step the paper beside it is this much brighter
  // than the surround, however dim the light falling on both; the step is
  // judged over strips this wide, so that ink strokes near the edge and the
  // picture's noise make none. Every STEP-th row or column is looked at.
  constexpr double EDGE_STEP = 1.3;
  constexpr int STRIP = 16, STEP = 4;
  cv::Mat soft;
  cv::GaussianBlur(gray8, soft, cv::Size(0, 0), 1.5);
  // Where the edge crosses a line of the picture (`vals`), coming in from
  // its start (or its end, `from_end`) as far as `limit`: the first place
  // the paper's strip outshines the surround's by EDGE_STEP, moved to where
  // the step is steepest within a strip; -1 when the paper reaches the
  // picture's border or the step is not found.
  std::vector<double> sum;
  auto crossing = [&](const std::vector<double>& vals, bool from_end, int limit) -> double {
    const int n = static_cast<int>(vals.size());
    sum.assign(static_cast<size_t>(n) + 1, 0.0);
    for (size_t i = 0; i < vals.size(); ++i) sum[i + 1] = sum[i] + vals[i];
    auto mean = [&](int a, int b) { return (sum[static_cast<size_t>(b)] - sum[static_cast<size_t>(a)]) / (b - a); };
    // The step's strength at x: paper on the inner side, surround outside.
    auto ratio = [&](int x) {
      const double in = from_end ? mean(x - STRIP, x) : mean(x, x + STRIP);
      const double out = from_end ? mean(x, x + STRIP) : mean(x - STRIP, x);
      return in / std::max(1.0, out);
    };
    const int dir = from_end ? -1 : 1;
    int x = from_end ? n - STRIP : STRIP;
    for (; from_end ? x >= limit : x <= limit; x += dir)
      if (x - STRIP >= 0 && x + STRIP <= n && ratio(x) >= EDGE_STEP) break;
    if (from_end ? x < limit : x > limit) return -1;
    int best = x;
    double top = ratio(x);
    for (int k = 1; k <= STRIP; ++k) {
      const int y = x + dir * k;
      if (y - STRIP < 0 || y + STRIP > n) break;
      if (const double r = ratio(y); r > top) top = r, best = y;
    }
    return best;
  };
  // The edge points of each side: (row or column, place of the edge).
  std::vector<double> left, right, lrows, rrows, top, bottom, tcols, bcols;
  std::vector<double> line;
  const double y0 = outline[1] + CLEAR * h, y1 = outline[3] - CLEAR * h;
  const double x0 = outline[0] + CLEAR * w, x1 = outline[2] - CLEAR * w;
  for (int y = static_cast<int>(y0); y <= static_cast<int>(y1) && y < H; y += STEP) {
    line.assign(soft.ptr<uchar>(y), soft.ptr<uchar>(y) + W);
    if (const double a = crossing(line, false, static_cast<int>(outline[0] + CLEAR * w)); a >= 0)
      lrows.push_back(y), left.push_back(a);
    if (const double b = crossing(line, true, static_cast<int>(outline[2] - CLEAR * w)); b >= 0)
      rrows.push_back(y), right.push_back(b);
  }
  for (int x = static_cast<int>(x0); x <= static_cast<int>(x1) && x < W; x += STEP) {
    line.resize(static_cast<size_t>(H));
    for (int y = 0; y < H; ++y) line[static_cast<size_t>(y)] = soft.at<uchar>(y, x);
    if (const double a = crossing(line, false, static_cast<int>(outline[1] + CLEAR * h)); a >= 0)
      tcols.push_back(x), top.push_back(a);
    if (const double b = crossing(line, true, static_cast<int>(outline[3] - CLEAR * h)); b >= 0)
      bcols.push_back(x), bottom.push_back(b);
  }
  // x = s * y + o for the sides, y = s * x + o for the top and the foot.
  double ls, lo, rs, ro, ts, to, bs, bo;
  const double need_rows = (y1 - y0) / STEP, need_cols = (x1 - x0) / STEP;
  if (!edge_line(lrows, left, y0, y1, need_rows, ls, lo) || !edge_line(rrows, right, y0, y1, need_rows, rs, ro) ||
      !edge_line(tcols, top, x0, x1, need_cols, ts, to) || !edge_line(bcols, bottom, x0, x1, need_cols, bs, bo))
    return std::nullopt;
  auto meet = [](double side_s, double side_o, double end_s, double end_o, std::array<int, 2>& at) {
    const double d = 1.0 - side_s * end_s;
    if (std::abs(d) < 1e-6) return false;
    const double x = (side_s * end_o + side_o) / d;
    at = {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(end_s * x + end_o))};
    return true;
  };
  QuadI q{};
  if (!meet(ls, lo, ts, to, q[0]) || !meet(rs, ro, ts, to, q[1]) || !meet(rs, ro, bs, bo, q[2]) ||
      !meet(ls, lo, bs, bo, q[3]))
    return std::nullopt;
  const int want_x[] = {outline[0], outline[2], outline[2], outline[0]};
  const int want_y[] = {outline[1], outline[1], outline[3], outline[3]};
  for (int i = 0; i < 4; ++i)
    if (std::abs(q[i][0] - want_x[i]) > CLEAR * w || std::abs(q[i][1] - want_y[i]) > CLEAR * h) return std::nullopt;
  return q;
}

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
