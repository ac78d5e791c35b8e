/*
 * Brings page images of differing depth and channel count to 8-bit grey or RGB, and computes
 * masks, rectangles and grey levels from them. The colour conversions go through to_depth8 first,
 * while the threshold and histogram functions take 8-bit grey as given and convert nothing. A
 * conversion with nothing to do returns the input's own pixels, so a caller that writes into the
 * result must clone it first.
 */
#include "grids/page_image.hpp"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "orvanta/layout/components.hpp"

namespace orvanta::pagemind::detail {

cv::Mat to_depth8(const cv::Mat& image) {
  if (image.empty() || image.depth() == CV_8U) return image;
  cv::Mat out;
  switch (image.depth()) {
    // 65535 / 257 is exactly 255, so full white stays full white. convertTo rounds and saturates,
    // which sends negative values to 0 and floats above 1 to 255.
    case CV_16U: image.convertTo(out, CV_8U, 1.0 / 257.0); break;
    case CV_16S: image.convertTo(out, CV_8U, 1.0 / 128.0); break;
    case CV_32F:
    case CV_64F: image.convertTo(out, CV_8U, 255.0); break;
    default: image.convertTo(out, CV_8U); break;
  }
  return out;
}

cv::Mat to_gray8(const cv::Mat& image) {
  const cv::Mat m = to_depth8(image);
  if (m.empty()) return m;
  cv::Mat g;
  switch (m.channels()) {
    case 1: return m;
    case 3: cv::cvtColor(m, g, cv::COLOR_RGB2GRAY); return g;
    case 4: cv::cvtColor(m, g, cv::COLOR_RGBA2GRAY); return g;
    default: cv::extractChannel(m, g, 0); return g;
  }
}

cv::Mat otsu_ink(const cv::Mat& gray8) {
  cv::Mat ink;
  cv::threshold(gray8, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  return ink;
}

cv::Mat to_rgb8(const cv::Mat& image) {
  const cv::Mat m = to_depth8(image);
  if (m.empty()) return m;
  cv::Mat out;
  switch (m.channels()) {
    case 3: return m;
    case 1: cv::cvtColor(m, out, cv::COLOR_GRAY2RGB); return out;
    case 4: cv::cvtColor(m, out, cv::COLOR_RGBA2RGB); return out;
    default: {
      cv::Mat g;
      cv::extractChannel(m, g, 0);
      cv::cvtColor(g, out, cv::COLOR_GRAY2RGB);
      return out;
    }
  }
}

cv::Mat gray_in_mode_of(const cv::Mat& gray, const cv::Mat& like) {
  cv::Mat out;
  switch (like.channels()) {
    case 3: cv::cvtColor(gray, out, cv::COLOR_GRAY2RGB); break;
    case 4: cv::cvtColor(gray, out, cv::COLOR_GRAY2RGBA); break;
    default: out = gray.clone(); break;
  }
  // Reverses the 1/257 of to_depth8, so 255 becomes 65535. For any depth but unsigned 16-bit the
  // result stays 8-bit.
  if (like.depth() == CV_16U) out.convertTo(out, CV_16U, 257.0);
  return out;
}

cv::Mat ink_of(const cv::Mat& gray8) {
  cv::Mat bw;
  cv::adaptiveThreshold(gray8, bw, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, 15, 10);
  return bw;
}

cv::Mat rect_kernel(int width, int height) {
  return cv::getStructuringElement(cv::MORPH_RECT, cv::Size(width, height));
}

std::vector<cv::Rect> outer_rects(const cv::Mat& mask) {
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  std::vector<cv::Rect> rects;
  rects.reserve(contours.size());
  for (const auto& c : contours) rects.push_back(cv::boundingRect(c));
  return rects;
}

std::vector<cv::Rect> line_networks(const cv::Mat& hmask, const cv::Mat& vmask, int join) {
  cv::Mat uni;
  cv::bitwise_or(hmask, vmask, uni);
  // Lets lines that stop just short of each other meet: with `join` 5 each side grows by 2,
  // closing a gap of 4 pixels. The returned rectangles include this growth.
  cv::dilate(uni, uni, rect_kernel(join, join));
  std::vector<MaskComponent> parts = mask_components(uni);
  std::stable_sort(parts.begin(), parts.end(),
                   [](const MaskComponent& a, const MaskComponent& b) { return a.area > b.area; });
  std::vector<cv::Rect> rects;
  rects.reserve(parts.size());
  for (const MaskComponent& c : parts) rects.emplace_back(c.x, c.y, c.w, c.h);
  return rects;
}

int grey_at_share(const cv::Mat& gray8, double share) {
  if (gray8.empty()) return 255;
  long long hist[256] = {0};
  for (int r = 0; r < gray8.rows; ++r) {
    const uchar* p = gray8.ptr<uchar>(r);
    for (int c = 0; c < gray8.cols; ++c) ++hist[p[c]];
  }
  const double want = share * static_cast<double>(gray8.total());
  long long seen = 0;
  // Strictly more than the share: for pixels 0, 0, 255, 255 and a share of 0.5, `want` is 2, grey
  // 0 only reaches 2, and the answer is 255. A share of 1 is never exceeded and ends at 255.
  for (int v = 0; v < 256; ++v)
    if (static_cast<double>(seen += hist[v]) > want) return v;
  return 255;
}

int median_level(const cv::Mat& gray8) {
  const int bins[] = {256};
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  const int channels[] = {0};
  cv::Mat hist;
  cv::calcHist(&gray8, 1, channels, cv::Mat(), hist, 1, bins, ranges);
  const double half = double(gray8.total()) / 2.0;
  double seen = 0;
  int level = 0;
  // Here half is enough, so the same four pixels give 0. Bin 255 is never added: it is the answer
  // left over when the darker greys hold less than half.
  for (; level < 255; ++level) {
    seen += hist.at<float>(level);
    if (seen >= half) break;
  }
  return level;
}

}  // namespace orvanta::pagemind::detail
