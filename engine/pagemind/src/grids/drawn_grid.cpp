// Whether a table box shows drawn vertical rules: a real ruled table rather
// than a borderless layout split into columns by white space.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "grids/grids.hpp"
#include "grids/page_image.hpp"

namespace orvanta::pagemind {

namespace {

long long trunc_coord(double v) {
  if (std::isnan(v)) throw std::invalid_argument("table box: not a number");
  return static_cast<long long>(std::trunc(std::clamp(v, -1e12, 1e12)));
}

}  // namespace

bool _table_has_drawn_grid(const cv::Mat& page_color, const BoxF& box, int ncols, double min_rule_px) {
  const long long W = page_color.cols, H = page_color.rows;
  const long long x1 = std::max(0LL, trunc_coord(box[0])), y1 = std::max(0LL, trunc_coord(box[1]));
  const long long x2 = std::min(trunc_coord(box[2]), W), y2 = std::min(trunc_coord(box[3]), H);
  if (x2 - x1 < 20 || y2 - y1 < 20) return true;

  const cv::Mat crop_src = page_color(cv::Range(int(y1), int(y2)), cv::Range(int(x1), int(x2)));
  const cv::Mat crop = detail::to_gray8(crop_src);
  const int h = crop.rows, w = crop.cols;
  const cv::Mat bw = detail::ink_of(crop);
  const cv::Mat k = detail::rect_kernel(1, std::max(10, static_cast<int>(0.5 * h)));
  cv::Mat m;
  cv::erode(bw, m, k);
  cv::dilate(m, m, k);

  struct Stroke {
    double cx;
    int height;
  };
  std::vector<Stroke> strokes;
  const int max_w = std::max(12, w / 60);
  for (const cv::Rect& r : detail::outer_rects(m))
    if (r.width <= max_w && r.height > min_rule_px) strokes.push_back({r.x + r.width / 2.0, r.height});
  std::sort(strokes.begin(), strokes.end(), [](const Stroke& a, const Stroke& b) {
    return a.cx != b.cx ? a.cx < b.cx : a.height < b.height;
  });

  // Strokes each within the tolerance of the one before form one column
  // line; a double rule adds its heights.
  int n = 0;
  long long sum = 0;
  bool open = false;
  double prev = 0.0;
  auto close = [&] {
    if (open && sum >= detail::GRID_EDGE_COVER * h) ++n;
    sum = 0;
    open = false;
  };
  for (const Stroke& s : strokes) {
    if (open && s.cx - prev > detail::GRID_X_TOL) close();
    sum += s.height;
    open = true;
    prev = s.cx;
  }
  close();
  const int need = std::max(2, std::min(3, ncols - 1));
  return n >= need;
}

}  // namespace orvanta::pagemind
