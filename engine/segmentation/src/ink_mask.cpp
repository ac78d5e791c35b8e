#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "orvanta/layout/components.hpp"
#include "orvanta/segmentation/segmentation.hpp"

namespace orvanta::segmentation {

namespace {

cv::Mat grey_of(const cv::Mat& image) {
  if (image.empty()) throw SegmentationError("segmentation: empty image");
  if (image.depth() != CV_8U) throw SegmentationError("segmentation: image must be 8-bit");
  cv::Mat grey;
  switch (image.channels()) {
    case 1: grey = image; break;
    case 3: cv::cvtColor(image, grey, cv::COLOR_RGB2GRAY); break;
    case 4: cv::cvtColor(image, grey, cv::COLOR_RGBA2GRAY); break;
    default: throw SegmentationError("segmentation: unsupported channel count");
  }
  return grey;
}

// How many of the 8 pixels round (x, y) are inked (beyond the picture's
// edge is paper); the last one found is put in (nx, ny) when asked for.
int inked_neighbours(const cv::Mat& mask, int x, int y, int* nx, int* ny) {
  int n = 0;
  for (int yy = std::max(0, y - 1); yy <= std::min(mask.rows - 1, y + 1); ++yy) {
    const uchar* row = mask.ptr<uchar>(yy);
    for (int xx = std::max(0, x - 1); xx <= std::min(mask.cols - 1, x + 1); ++xx) {
      if (!row[xx] || (xx == x && yy == y)) continue;
      ++n;
      if (nx) *nx = xx, *ny = yy;
    }
  }
  return n;
}

}  // namespace

void check_mask(const cv::Mat& mask) {
  if (mask.empty() || mask.type() != CV_8UC1)
    throw SegmentationError("segmentation: mask must be a non-empty 8-bit single-channel array");
}

cv::Mat to_ink_mask(const cv::Mat& image) {
  const cv::Mat grey = grey_of(image);
  cv::Mat mask;
  double minv, maxv;
  cv::minMaxLoc(grey, &minv, &maxv);
  if (maxv - minv < 32) {
    // A flat picture (blank page): nothing is ink unless the page is dark.
    mask = cv::Mat(grey.size(), CV_8UC1, cv::Scalar(maxv < 96 ? 255 : 0));
    return mask;
  }
  cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  // Specks of one or two pixels (8-connected) are scanner noise; they would
  // block the empty bands the cuts look for. A speck is an inked pixel with
  // no inked neighbour, or one of two inked pixels that are each other's
  // only neighbour. Paper is most of a page: only inked pixels are looked
  // at, and the specks are cleared once all are known.
  std::vector<uchar*> specks;
  for (int y = 0; y < mask.rows; ++y) {
    uchar* row = mask.ptr<uchar>(y);
    const bool inner_row = y > 0 && y + 1 < mask.rows;
    const uchar* above = inner_row ? mask.ptr<uchar>(y - 1) : nullptr;
    const uchar* below = inner_row ? mask.ptr<uchar>(y + 1) : nullptr;
    for (int x = 0; x < mask.cols; ++x) {
      if (!row[x]) continue;
      if (inner_row && x > 0 && x + 1 < mask.cols) {
        // Inside the picture: two or more inked neighbours make no speck.
        const int n = (above[x - 1] != 0) + (above[x] != 0) + (above[x + 1] != 0) + (row[x - 1] != 0) +
                      (row[x + 1] != 0) + (below[x - 1] != 0) + (below[x] != 0) + (below[x + 1] != 0);
        if (n >= 2) continue;
      }
      int nx = 0, ny = 0;
      const int n = inked_neighbours(mask, x, y, &nx, &ny);
      if (n == 0 || (n == 1 && inked_neighbours(mask, nx, ny, nullptr, nullptr) == 1)) specks.push_back(row + x);
    }
  }
  for (uchar* p : specks) *p = 0;
  return mask;
}

double estimate_char_height(const cv::Mat& mask) {
  check_mask(mask);
  std::vector<int> heights;
  const int max_h = std::max(8, mask.rows / 10);
  // The marks band by band: the lines of a page's text, each labelled alone,
  // instead of every pixel of the page.
  for (const MaskComponent& c : mask_components(mask, 8)) {
    const int w = c.w, h = c.h, area = c.area;
    // Glyph-like components: not specks, not rules, not big blobs.
    if (h < 4 || h > max_h || area < 6) continue;
    if (w > 4 * h || h > 6 * w) continue;
    heights.push_back(h);
  }
  if (heights.empty()) return 20.0;
  const size_t mid = heights.size() / 2;
  std::nth_element(heights.begin(), heights.begin() + static_cast<long>(mid), heights.end());
  return static_cast<double>(heights[mid]);
}

cv::Mat fill_boxes(const cv::Mat& mask, const std::vector<BoxF>& boxes) {
  check_mask(mask);
  cv::Mat out = mask.clone();
  const cv::Rect page(0, 0, mask.cols, mask.rows);
  for (const auto& b : boxes) {
    const int x1 = static_cast<int>(std::floor(b[0]));
    const int y1 = static_cast<int>(std::floor(b[1]));
    const int x2 = static_cast<int>(std::ceil(b[2]));
    const int y2 = static_cast<int>(std::ceil(b[3]));
    const cv::Rect r = cv::Rect(x1, y1, std::max(0, x2 - x1 + 1), std::max(0, y2 - y1 + 1)) & page;
    if (r.area() > 0) out(r).setTo(255);
  }
  return out;
}

namespace {
cv::Rect clip_box(const cv::Mat& mask, const BoxF& box) {
  const int x1 = std::max(0, static_cast<int>(box[0]));
  const int y1 = std::max(0, static_cast<int>(box[1]));
  const int x2 = std::min(mask.cols, static_cast<int>(box[2]));
  const int y2 = std::min(mask.rows, static_cast<int>(box[3]));
  if (x2 <= x1 || y2 <= y1) return {};
  return {x1, y1, x2 - x1, y2 - y1};
}
}  // namespace

std::optional<BoxI> _trim_to_ink(const cv::Mat& mask, const BoxF& box) {
  check_mask(mask);
  const cv::Rect r = clip_box(mask, box);
  if (r.area() == 0) return std::nullopt;
  // The set pixels bounded in one pass, without listing them.
  const cv::Rect b = cv::boundingRect(mask(r));
  if (b.width <= 0) return std::nullopt;
  return BoxI{r.x + b.x, r.y + b.y, r.x + b.x + b.width, r.y + b.y + b.height};
}

double ink_fraction(const cv::Mat& mask, const BoxF& box) {
  check_mask(mask);
  const cv::Rect r = clip_box(mask, box);
  if (r.area() == 0) return 0.0;
  return static_cast<double>(cv::countNonZero(mask(r))) / r.area();
}

}  // namespace orvanta::segmentation
