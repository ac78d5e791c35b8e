// Coloured round stamps: coloured areas found on a reduced colour map, circles
// searched inside them at full resolution, and each circle verified by its
// share of coloured ink and its dark drawn rim.
//
// The circle search sees only the coloured ink of the page. On the whole grey
// page a coloured area around a stamp also holds the black text beside it,
// and the circle transform's cost grows with the square of the edges it
// meets: a stamp on a text page took 10 s, and a page of black text with
// colour fringes (the whole page one coloured area) over 3 minutes. A crop
// that still holds more edges than a budget is searched at a reduced scale.
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "grids/page_image.hpp"
#include "pictures/pictures.hpp"

namespace orvanta::pagemind {

namespace {

// 255 where a pixel is coloured ink: its channels differ markedly and it is
// darker than paper.
cv::Mat coloured_ink(const cv::Mat& rgb) {
  cv::Mat lo, hi, spread;
  detail::channel_extremes(rgb, lo, hi);
  cv::subtract(hi, lo, spread);
  return (spread > 40) & (hi < 235);
}

// The picture the circles are searched in: the median-filtered grey page where
// coloured ink survives the same median filter (thin colour fringes along
// black letters do not), widened by a margin of 0.4 % of the page width so
// that the soft outlines of its strokes and what lies right beside them stay
// inside; paper everywhere else.
cv::Mat coloured_strokes_only(const cv::Mat& median_grey, const cv::Mat& ink) {
  cv::Mat keep;
  cv::medianBlur(ink, keep, 5);
  const int margin = std::max(2, ink.cols / 250);
  cv::dilate(keep, keep, cv::Mat::ones(2 * margin + 1, 2 * margin + 1, CV_8U));
  cv::Mat out = median_grey.clone();
  out.setTo(255, keep == 0);
  return out;
}

}  // namespace

std::vector<cv::Vec3f> detail::stamp_circles(const cv::Mat& crop, int w, int rmin, int rmax, int edge_budget) {
  cv::Mat edges;
  cv::Canny(crop, edges, 60, 120);
  const int budget = std::max(1, edge_budget);
  const int k = std::max(1, (cv::countNonZero(edges) + budget - 1) / budget);
  std::vector<cv::Vec3f> circles;
  if (k == 1) {
    cv::HoughCircles(crop, circles, cv::HOUGH_GRADIENT, 1.5, static_cast<int>(0.1 * w), 120, 90, rmin, rmax);
    return circles;
  }
  cv::Mat small;
  cv::resize(crop, small, cv::Size(std::max(1, crop.cols / k), std::max(1, crop.rows / k)), 0, 0, cv::INTER_AREA);
  cv::HoughCircles(small, circles, cv::HOUGH_GRADIENT, 1.5, std::max(1, static_cast<int>(0.1 * w) / k), 120,
                   std::max(1, 90 / k), std::max(1, rmin / k), std::max(1, rmax / k));
  for (cv::Vec3f& c : circles) {
    c[0] = c[0] * k + (k - 1) / 2.0f;
    c[1] = c[1] * k + (k - 1) / 2.0f;
    c[2] = c[2] * k;
  }
  return circles;
}

std::vector<StampCircle> _detect_round_stamps(const cv::Mat& color_image, int /*dpi*/) {
  std::vector<StampCircle> out;
  const cv::Mat arr = detail::to_rgb8(color_image);
  if (arr.empty()) return out;
  const int h = arr.rows, w = arr.cols;
  const int rmin = static_cast<int>(0.045 * w), rmax = static_cast<int>(0.13 * w);
  if (rmin < 8 || w < 200) return out;
  const cv::Mat ink = coloured_ink(arr);
  // A page without coloured ink (a black print, a grey scan) holds no stamp.
  if (cv::countNonZero(ink) == 0) return out;
  cv::Mat cmask;
  ink.convertTo(cmask, CV_32F, 1.0 / 255.0);
  const double ds = std::max(1.0, w / 500.0);
  cv::Mat dens, local;
  cv::resize(cmask, dens, cv::Size(std::max(1, int(w / ds)), std::max(1, int(h / ds))), 0, 0, cv::INTER_AREA);
  const int win = std::max(3, static_cast<int>(std::nearbyint(2.0 * rmin / ds)));
  cv::blur(dens, local, cv::Size(win, win));
  double maxv = 0;
  cv::minMaxLoc(local, nullptr, &maxv);
  if (maxv < 0.03) return out;
  cv::Mat reg = local >= 0.03;  // 0/255
  reg.setTo(1, reg);
  const int pad = std::max(1, static_cast<int>(std::nearbyint(rmax / ds)));
  cv::dilate(reg, reg, cv::Mat::ones(2 * pad + 1, 2 * pad + 1, CV_8U));
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(reg, labels, stats, centroids, 8, CV_32S);

  cv::Mat gray, med;
  cv::cvtColor(arr, gray, cv::COLOR_RGB2GRAY);
  cv::medianBlur(gray, med, 5);
  med = coloured_strokes_only(med, ink);
  std::vector<StampCircle> cands;
  for (int i = 1; i < n; ++i) {
    const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
    const int bw = stats.at<int>(i, cv::CC_STAT_WIDTH), bh = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    int x0 = std::max(0, int(x * ds) - rmax), y0 = std::max(0, int(y * ds) - rmax);
    x0 -= x0 % 3;
    y0 -= y0 % 3;
    const int x1 = std::min(w, int((x + bw) * ds) + rmax), y1 = std::min(h, int((y + bh) * ds) + rmax);
    if (x1 - x0 < 2 * rmin || y1 - y0 < 2 * rmin) continue;
    const std::vector<cv::Vec3f> circles =
        detail::stamp_circles(med(cv::Range(y0, y1), cv::Range(x0, x1)), w, rmin, rmax, detail::STAMP_HOUGH_EDGE_BUDGET);
    for (const cv::Vec3f& c : circles)
      cands.push_back({static_cast<int>(std::nearbyint(c[0])) + x0, static_cast<int>(std::nearbyint(c[1])) + y0,
                       static_cast<int>(std::nearbyint(c[2]))});
  }
  if (cands.empty()) return out;

  for (const StampCircle& cand : cands) {
    const auto [cx, cy, r] = cand;
    const int X0 = std::max(0, cx - r), Y0 = std::max(0, cy - r);
    const int X1 = std::min(w, cx + r), Y1 = std::min(h, cy + r);
    if (X1 <= X0 || Y1 <= Y0) continue;
    const double col =
        cv::countNonZero(ink(cv::Range(Y0, Y1), cv::Range(X0, X1))) / (double(X1 - X0) * (Y1 - Y0));
    if (col <= 0.035) continue;
    int tot = 0, cnt = 0;
    for (int k = 0; k < 120; ++k) {
      const double a = k * 2.0 * CV_PI / 120.0;
      const int px = static_cast<int>(cx + r * std::cos(a)), py = static_cast<int>(cy + r * std::sin(a));
      if (px < 3 || px >= w - 3 || py < 3 || py >= h - 3) continue;
      ++tot;
      double mn = 0;
      cv::minMaxLoc(gray(cv::Range(py - 3, py + 4), cv::Range(px - 3, px + 4)), &mn);
      if (mn < 130) ++cnt;
    }
    const double ring = double(cnt) / std::max(tot, 1);
    if ((col > 0.05 && ring > 0.5) || (col > 0.035 && ring > 0.9)) out.push_back(cand);
  }
  if (static_cast<int>(out.size()) > detail::MAX_STAMPS_PER_PAGE) return {};
  return out;
}

}  // namespace orvanta::pagemind
