// The rules of wavy table grids painted out of the image that OCR reads: the
// grid structure is already known from the colour page, and bent rules make
// Tesseract's page segmentation lose or garble the cells.
#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "grids/page_image.hpp"
#include "ocrclean/ocrclean.hpp"
#include "orvanta/preprocess/preprocess.hpp"

namespace orvanta::pagemind {

namespace {

// Median of the pixels brighter than 128 (mean of the two middle values for
// an even count, truncated); 255 when there is none.
int paper_grey(const cv::Mat& g) {
  // A histogram gives the median without sorting the pixels. Only levels 129 to 255 are counted
  // below, so ink and other dark pixels cannot pull the paper's grey down.
  long long hist[256] = {0};
  for (int r = 0; r < g.rows; ++r) {
    const uchar* p = g.ptr<uchar>(r);
    for (int c = 0; c < g.cols; ++c) ++hist[p[c]];
  }
  long long n = 0;
  for (int v = 129; v < 256; ++v) n += hist[v];
  if (n == 0) return 255;
  auto nth = [&](long long k) {  // k-th (0-based) bright value
    long long seen = 0;
    for (int v = 129; v < 256; ++v) {
      seen += hist[v];
      if (seen > k) return v;
    }
    return 255;
  };
  if (n % 2) return nth(n / 2);
  // With four bright pixels of 200, 200, 201 and 201, the middle two are 200 and 201, and integer
  // division gives 200.
  return (nth(n / 2 - 1) + nth(n / 2)) / 2;
}


}  // namespace

cv::Mat _erase_grid_lines_for_ocr(const cv::Mat& gray_img, const std::vector<RuledGrid>& wavy_grids) {
  const cv::Mat g = detail::to_gray8(gray_img);
  if (g.empty()) return gray_img;
  const int H = g.rows, W = g.cols;
  const cv::Mat bw = detail::ink_of(g);
  cv::Mat open_h, open_v, thin_h, thin_v;
  // Opening keeps only ink that the whole kernel fits into. Taking that away from the ink leaves
  // the strokes too thin for it, so letter stems and thick marks near a rule are not painted out.
  cv::morphologyEx(bw, open_h, cv::MORPH_OPEN, detail::rect_kernel(1, 6));
  cv::bitwise_not(open_h, open_h);
  cv::bitwise_and(bw, open_h, thin_h);
  cv::morphologyEx(bw, open_v, cv::MORPH_OPEN, detail::rect_kernel(6, 1));
  cv::bitwise_not(open_v, open_v);
  cv::bitwise_and(bw, open_v, thin_v);

  cv::Mat erase = cv::Mat::zeros(H, W, CV_8UC1);
  for (const RuledGrid& grid : wavy_grids) {
    if (!grid.wavy) continue;
    // The bands reach a little past the grid's box, because a bent rule can bulge out of it, and
    // are clamped to the page so that the rectangles below stay valid for the masks.
    const int x0 = std::max(0, grid.box[0] - 4), y0 = std::max(0, grid.box[1] - 20);
    const int x1 = std::min(W, grid.box[2] + 4), y1 = std::min(H, grid.box[3] + 20);
    if (x1 <= x0 || y1 <= y0) continue;
    for (int ye : grid.edges.row_edges) {
      // A bent rule strays from its one recorded position, so a strip around it is searched: an
      // edge at row 100 covers rows 82 to 117.
      const int a = std::max(y0, ye - 18), b = std::min(y1, ye + 18);
      if (b <= a) continue;
      const cv::Rect band(x0, a, x1 - x0, b - a);
      // A header onto the pixels of `erase`, not a copy: the OR writes straight into the shared
      // mask, so overlapping bands and grids simply add up.
      cv::Mat dst = erase(band);
      cv::bitwise_or(dst, thin_h(band), dst);
    }
    for (int xe : grid.edges.col_edges) {
      const int a = std::max(x0, xe - 12), b = std::min(x1, xe + 12);
      if (b <= a) continue;
      const cv::Rect band(a, y0, b - a, y1 - y0);
      cv::Mat dst = erase(band);
      cv::bitwise_or(dst, thin_v(band), dst);
    }
  }
  if (cv::countNonZero(erase) == 0) return gray_img;
  // One pixel more on each side takes in the grey fringe of a stroke, which would otherwise stay
  // behind as a faint outline.
  cv::dilate(erase, erase, detail::rect_kernel(3, 3));
  const int paint = paper_grey(g);
  cv::Mat out = g.clone();
  out.setTo(cv::Scalar(paint), erase);
  if (detail::is_gray8(gray_img)) return out;
  return detail::gray_in_mode_of(out, gray_img);
}

cv::Mat _erase_wavy_grids_for_ocr(const cv::Mat& preprocessed, const std::vector<RuledGrid>& strong_grids) {
  const bool any_wavy =
      std::any_of(strong_grids.begin(), strong_grids.end(), [](const RuledGrid& g) { return g.wavy; });
  // Without this check, a page with only straight grids would still be converted to grey and
  // searched for ink.
  if (!any_wavy) return preprocessed;
  return _erase_grid_lines_for_ocr(preprocessed, strong_grids);
}

cv::Mat _ocr_image_for(const cv::Mat& original, bool do_preprocess, double angle,
                       const std::vector<RuledGrid>& strong_grids, const cv::Mat& page_color) {
  // Turning comes before erasing, because the grids' boxes and edges are used as pixel positions
  // in the turned page.
  return _erase_wavy_grids_for_ocr(preprocess::preprocess_turned(original, do_preprocess, angle, page_color),
                                   strong_grids);
}

}  // namespace orvanta::pagemind
