// Fold and roller stripes: thin, dark, nearly vertical lines running over most
// of the page height, crossed by at most one rule and standing alone.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "grids/page_image.hpp"
#include "ocrclean/ocrclean.hpp"
#include "orvanta/layout/env.hpp"

namespace orvanta::pagemind {

namespace {

// Finds fold stripes and paints them over. The ink is reduced to long vertical runs, whose thin,
// tall outlines are grouped by x into candidates; these are then tested for coverage of the page
// height, distance from the side edges, crossings with horizontal rules and tall neighbours. The
// stripes that pass are masked and inpainted, and the new image is returned with their x centres.
// When nothing qualifies, the input image comes back with an empty list.
struct Piece {
  double cx;
  int top;
  int bottom;
};

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

std::pair<cv::Mat, std::vector<double>> _erase_fold_lines(const cv::Mat& image) {
  const auto untouched = [&] { return std::make_pair(image, std::vector<double>{}); };
  if (switch_set("ORVANTA_NOFOLDCLEAN")) return untouched();
  const cv::Mat gray = detail::to_gray8(image);
  if (gray.empty()) return untouched();
  const int H = gray.rows, W = gray.cols;
  if (H < 500 || W < 500) return untouched();
  const cv::Mat bw = detail::ink_of(gray);

  const int kv = std::max(30, H / 20);
  const cv::Mat vk = detail::rect_kernel(1, kv);
  cv::Mat vmask;
  cv::erode(bw, vmask, vk);
  // Erosion followed by dilation with the same kernel keeps only vertical ink runs at least kv
  // pixels tall; a page 3000 rows high gives 150.
  cv::dilate(vmask, vmask, vk);
  std::vector<Piece> pieces;
  for (const cv::Rect& r : detail::outer_rects(vmask))
    if (r.width <= 8 && r.height >= H / 10) pieces.push_back({r.x + r.width / 2.0, r.y, r.y + r.height});
  if (pieces.empty()) return untouched();
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
    if (a.cx != b.cx) return a.cx < b.cx;
    if (a.top != b.top) return a.top < b.top;
    return a.bottom < b.bottom;
  });
  std::vector<std::vector<Piece>> clusters{{pieces.front()}};
  for (size_t i = 1; i < pieces.size(); ++i) {
    // Each piece is compared with its neighbour in x order, not with the cluster's first, so
    // centres 100, 108 and 116 chain together; the spread test below then drops that cluster,
    // being 16 wide.
    if (std::abs(pieces[i].cx - pieces[i - 1].cx) <= 10) clusters.back().push_back(pieces[i]);
    else clusters.push_back({pieces[i]});
  }

  // Horizontal rules, only to count the crossings of a candidate.
  const int kh = std::max(30, W / 40);
  const cv::Mat hk = detail::rect_kernel(kh, 1);
  cv::Mat hmask;
  cv::erode(bw, hmask, hk);
  cv::dilate(hmask, hmask, hk);
  struct Rule {
    double cy;
    int left;
    int right;
  };
  std::vector<Rule> rules;
  for (const cv::Rect& r : detail::outer_rects(hmask))
    if (r.width >= std::max(40, W / 25) && r.height <= 8) rules.push_back({r.y + r.height / 2.0, r.x, r.x + r.width});

  std::vector<double> folds;
  for (const auto& cl : clusters) {
    double lo = cl.front().cx, hi = cl.front().cx;
    for (const Piece& p : cl) {
      lo = std::min(lo, p.cx);
      hi = std::max(hi, p.cx);
    }
    if (hi - lo > 15) continue;
    std::vector<std::pair<int, int>> spans;
    for (const Piece& p : cl) spans.emplace_back(p.top, p.bottom);
    std::sort(spans.begin(), spans.end());
    long long covered = 0;
    int e = -1;
    for (const auto& [top, bottom] : spans) {
      // Counts overlapping rows once, which needs the spans sorted by top: (0, 1000) and (800,
      // 2000) add 1000 and 1000, not 2200.
      const int start = std::max(top, e);
      if (bottom > start) covered += bottom - start;
      e = std::max(e, bottom);
    }
    if (covered < 0.7 * H) continue;
    std::vector<double> cxs;
    for (const Piece& p : cl) cxs.push_back(p.cx);
    const double xc = median_of(cxs);
    if (xc < 0.015 * W || xc > 0.985 * W) continue;
    int y_lo = cl.front().top, y_hi = cl.front().bottom;
    for (const Piece& p : cl) {
      y_lo = std::min(y_lo, p.top);
      y_hi = std::max(y_hi, p.bottom);
    }
    int crossings = 0;
    for (const Rule& r : rules)
      if (r.left - 4 <= xc && xc <= r.right + 4 && y_lo <= r.cy && r.cy <= y_hi) ++crossings;
    if (crossings > 1) continue;
    folds.push_back(xc);
  }
  if (folds.empty() || folds.size() > 3) return untouched();

  // A fold stands alone: another tall line close beside it means a frame
  // or a column rule.
  std::vector<double> tall_v;
  // Drawn from all pieces, so a line whose own cluster was rejected still counts as a neighbour.
  for (const Piece& p : pieces)
    if (p.bottom - p.top >= 0.3 * H) tall_v.push_back(p.cx);
  std::vector<double> kept;
  for (double x : folds) {
    bool alone = true;
    for (double t : tall_v) {
      const double d = std::abs(x - t);
      // Up to 3 px away is taken as the fold itself; on a page 2000 px wide, a tall line beyond
      // that and up to 500 px away rules the fold out.
      if (d > 3 && d <= 0.25 * W) alone = false;
    }
    if (alone) kept.push_back(x);
  }
  if (kept.empty()) return untouched();

  cv::Mat allm = cv::Mat::zeros(H, W, CV_8UC1);
  for (double xc : kept) {
    const int b0 = static_cast<int>(std::max(0.0, xc - 6));
    const int b1 = static_cast<int>(std::min(double(W), xc + 7));
    if (b1 <= b0) continue;
    cv::Mat dst = allm.colRange(b0, b1);
    // dst shares allm's pixels, so this writes into the mask. Copying from vmask instead of
    // filling the band leaves out nearby ink that has no long vertical run.
    cv::max(dst, vmask.colRange(b0, b1), dst);
  }
  cv::dilate(allm, allm, detail::rect_kernel(5, 3));

  cv::Mat base;
  // Inpainting needs 8-bit pixels in one or three channels, so other types are converted first and
  // the result keeps the converted type.
  if (image.type() == CV_8UC3 || image.type() == CV_8UC1) base = image;
  else base = detail::to_rgb8(image);
  cv::Mat out;
  cv::inpaint(base, allm, out, 3, cv::INPAINT_TELEA);
  return {out, kept};
}

}  // namespace orvanta::pagemind
