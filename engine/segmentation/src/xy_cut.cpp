#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "orvanta/segmentation/segmentation.hpp"

namespace orvanta::segmentation {

void check_mask(const cv::Mat& mask);

namespace {

struct Gap {
  int start = 0;  // first empty index
  int end = 0;    // one past the last empty index
  int size() const { return end - start; }
};

// Inner runs of empty positions of a projection (runs touching the ends are
// margins, not gaps), at least `min_gap` long.
std::vector<Gap> inner_gaps(const std::vector<int>& proj, int min_gap) {
  std::vector<Gap> gaps;
  const int n = static_cast<int>(proj.size());
  int i = 0;
  while (i < n && proj[static_cast<size_t>(i)] == 0) ++i;
  while (i < n) {
    while (i < n && proj[static_cast<size_t>(i)] != 0) ++i;
    const int s = i;
    while (i < n && proj[static_cast<size_t>(i)] == 0) ++i;
    if (i < n && i - s >= min_gap) gaps.push_back({s, i});
  }
  return gaps;
}

using Intervals = std::vector<Gap>;

// Intersection of two sorted interval lists, keeping pieces of at least
// `min_len`.
Intervals intersect(const Intervals& a, const Intervals& b, int min_len) {
  Intervals out;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const int s = std::max(a[i].start, b[j].start);
    const int e = std::min(a[i].end, b[j].end);
    if (e - s >= min_len) out.push_back({s, e});
    (a[i].end < b[j].end) ? ++i : ++j;
  }
  return out;
}

// Full height of a text line, from the tops of capitals and ascenders to the
// bottoms of descenders. The mask's character height is the x-height of most
// text (lower-case letters without ascenders are the most common glyphs), too
// small a scale for gutters. Within a narrow vertical strip the lines of one
// column stand alone, so the strip's inked rows form one run per text line;
// the upper quartile of those runs is a line with both ascenders and
// descenders.
double line_height(const cv::Mat& mask, double char_h) {
  const int strip = std::max(40, static_cast<int>(12 * char_h));
  std::vector<int> runs;
  for (int x0 = 0; x0 < mask.cols; x0 += strip) {
    const int w = std::min(strip, mask.cols - x0);
    if (w < strip / 2) break;
    cv::Mat rows;
    cv::reduce(mask(cv::Rect(x0, 0, w, mask.rows)), rows, 1, cv::REDUCE_MAX);
    int y = 0;
    while (y < rows.rows) {
      while (y < rows.rows && rows.at<uint8_t>(y) == 0) ++y;
      const int s = y;
      while (y < rows.rows && rows.at<uint8_t>(y) != 0) ++y;
      const int h = y - s;
      if (h >= 0.8 * char_h && h <= 4.0 * char_h) runs.push_back(h);
    }
  }
  if (runs.size() < 5) return 2.0 * char_h;
  const size_t q = runs.size() * 3 / 4;
  std::nth_element(runs.begin(), runs.begin() + static_cast<long>(q), runs.end());
  return std::max(char_h, static_cast<double>(runs[q]));
}

class Cutter {
 public:
  Cutter(const cv::Mat& mask, double char_h)
      : mask_(mask),
        line_h_(line_height(mask, char_h)),
        // Blocks, not lines: the gap between two lines of a paragraph stays
        // inside a leaf. A column gutter of 4 mm is 0.9 of a 12-pt line at
        // any resolution, wider than the word spaces of ordinary text.
        min_gap_y_(std::max(2, static_cast<int>(0.75 * line_h_))),
        min_gap_x_(std::max(4, static_cast<int>(0.9 * line_h_))) {}

  void run(cv::Rect r, int depth, std::vector<BoxF>& out) {
    r = tighten(r);
    if (r.area() == 0) return;
    if (depth > 400) {
      out.push_back(to_box(r));
      return;
    }
    // A full-height empty band is a column gutter: columns are read one after
    // the other, left to right.
    const Intervals vgaps = column_gaps(r);
    if (!vgaps.empty()) {
      int x = r.x;
      for (const auto& g : vgaps) {
        run({x, r.y, g.start - x, r.height}, depth + 1, out);
        x = g.end;
      }
      run({x, r.y, r.x + r.width - x, r.height}, depth + 1, out);
      return;
    }
    const Intervals hgaps = row_gaps(r);
    if (hgaps.empty()) {
      out.push_back(to_box(r));
      return;
    }
    // Bands between the empty rows. Consecutive bands that share a gutter are
    // one multi-column region (lines of two columns side by side) and are cut
    // again as a whole, so that each column keeps its lines together.
    std::vector<cv::Rect> bands;
    int y = r.y;
    for (const auto& g : hgaps) {
      bands.push_back(tighten({r.x, y, r.width, g.start - y}));
      y = g.end;
    }
    bands.push_back(tighten({r.x, y, r.width, r.y + r.height - y}));
    size_t i = 0;
    while (i < bands.size()) {
      cv::Rect group = bands[i];
      Intervals common = inner(column_gaps_of(bands[i]), r);
      size_t j = i + 1;
      while (j < bands.size() && !common.empty()) {
        Intervals next = intersect(common, inner(column_gaps_of(bands[j]), r), min_gap_x_);
        if (next.empty()) break;
        common = std::move(next);
        group = cv::Rect(r.x, group.y, r.width, bands[j].y + bands[j].height - group.y);
        ++j;
      }
      run(group, depth + 1, out);
      i = j;
    }
  }

 private:
  // Inked pixels of each column.
  std::vector<int> col_profile(const cv::Rect& r) const {
    cv::Mat sums;
    cv::reduce(mask_(r) != 0, sums, 0, cv::REDUCE_SUM, CV_32S);
    std::vector<int> cols(static_cast<size_t>(r.width));
    for (int x = 0; x < r.width; ++x) cols[static_cast<size_t>(x)] = sums.at<int>(0, x) / 255;
    return cols;
  }
  Intervals column_gaps(const cv::Rect& r) const {
    // A single line (a large heading) needs a gap wider than its own height:
    // its word spaces grow with its type size.
    int need = min_gap_x_;
    if (r.height <= 1.5 * line_h_) need = std::max(need, static_cast<int>(1.2 * r.height));
    Intervals g = inner_gaps(col_profile(r), need);
    for (auto& x : g) x.start += r.x, x.end += r.x;
    return g;
  }
  Intervals row_gaps(const cv::Rect& r) const {
    std::vector<int> rows(static_cast<size_t>(r.height));
    const cv::Mat roi = mask_(r);
    for (int y = 0; y < r.height; ++y) rows[static_cast<size_t>(y)] = cv::countNonZero(roi.row(y));
    Intervals g = inner_gaps(rows, min_gap_y_);
    for (auto& x : g) x.start += r.y, x.end += r.y;
    return g;
  }
  // Empty vertical runs of one band, margins included, in page x.
  Intervals column_gaps_of(const cv::Rect& band) const {
    if (band.area() == 0) return {};
    const auto prof = col_profile(band);
    Intervals g;
    const int n = static_cast<int>(prof.size());
    int i = 0;
    while (i < n) {
      while (i < n && prof[static_cast<size_t>(i)] != 0) ++i;
      const int s = i;
      while (i < n && prof[static_cast<size_t>(i)] == 0) ++i;
      if (i > s && i - s >= min_gap_x_ && s > 0 && i < n) g.push_back({band.x + s, band.x + i});
    }
    return g;
  }
  // Only gaps strictly inside the parent region can separate columns.
  static Intervals inner(Intervals g, const cv::Rect& r) {
    Intervals out;
    for (auto& x : g)
      if (x.start > r.x && x.end < r.x + r.width) out.push_back(x);
    return out;
  }
  cv::Rect tighten(const cv::Rect& r) const {
    if (r.width <= 0 || r.height <= 0) return {};
    // The library bounds the set pixels of a mask in one pass over it,
    // without listing them; a mask without ink gives an empty rectangle.
    const cv::Rect b = cv::boundingRect(mask_(r));
    if (b.width <= 0) return {};
    return {r.x + b.x, r.y + b.y, b.width, b.height};
  }
  static BoxF to_box(const cv::Rect& r) {
    return {double(r.x), double(r.y), double(r.x + r.width), double(r.y + r.height)};
  }

  const cv::Mat& mask_;
  double line_h_;
  int min_gap_y_;
  int min_gap_x_;
};

}  // namespace

std::vector<BoxF> xy_cut(const cv::Mat& mask, double char_h) {
  check_mask(mask);
  if (!(char_h > 0)) char_h = 20.0;
  std::vector<BoxF> leaves;
  Cutter(mask, char_h).run({0, 0, mask.cols, mask.rows}, 0, leaves);
  return leaves;
}

}  // namespace orvanta::segmentation
