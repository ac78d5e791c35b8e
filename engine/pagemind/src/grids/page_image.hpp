// Pixel-mode conversions and the one binarisation shared by the line finders,
// the OCR cleaning steps and the picture steps. Page images are RGB (RGBA with
// alpha, one channel for grey); any depth is accepted and brought to 8 bits.
#pragma once

#include <array>
#include <vector>

#include <opencv2/core.hpp>

namespace orvanta::pagemind::detail {

// 8-bit copy or view of the image: 16-bit values are scaled by 1/257, floats
// are taken as 0..1. An empty image gives an empty image.
cv::Mat to_depth8(const cv::Mat& image);

// 8-bit grey with the BT.601 luma weights; an 8-bit grey input is returned
// as is (shared, not copied). Empty in, empty out.
cv::Mat to_gray8(const cv::Mat& image);

// 8-bit RGB (alpha dropped, grey spread over three channels). Empty in, empty out.
cv::Mat to_rgb8(const cv::Mat& image);

// True for an 8-bit single-channel image.
inline bool is_gray8(const cv::Mat& m) { return m.type() == CV_8UC1; }

// A new image holding the 8-bit grey `gray` in the pixel mode of `like`
// (grey, RGB or RGBA; 16-bit when `like` is 16-bit).
cv::Mat gray_in_mode_of(const cv::Mat& gray, const cv::Mat& like);

// Ink mask: adaptive mean threshold, block 15, constant 10, inverted: 255 on
// ink (grey at most the 15 x 15 mean minus 10), 0 on paper.
cv::Mat ink_of(const cv::Mat& gray8);

// The grey of an 8-bit area at which more than `share` of its pixels are as
// dark or darker (0.5: its median; a high share: its paper); 255 for an empty
// area.
int grey_at_share(const cv::Mat& gray8, double share);
// The first grey at which at least half of an 8-bit area's pixels are as
// dark or darker, at most 254 (a page half black, half white: 0).
int median_level(const cv::Mat& gray8);

// The part of a box (left, top, right, bottom) that lies inside the image;
// empty where none does.
inline cv::Rect box_inside(const std::array<int, 4>& box, const cv::Mat& image) {
  return cv::Rect(cv::Point(box[0], box[1]), cv::Point(box[2], box[3])) & cv::Rect(0, 0, image.cols, image.rows);
}

// Ink of a small 8-bit grey area (a word or a glyph) by its own Otsu
// threshold: 255 on ink, 0 on paper.
cv::Mat otsu_ink(const cv::Mat& gray8);

// A filled rectangular structuring element, width x height.
cv::Mat rect_kernel(int width, int height);

// The bounding rectangles of the outer contours of a 0/255 mask, in the order
// the contour search returns them.
std::vector<cv::Rect> outer_rects(const cv::Mat& mask);

// The networks of crossing lines: connected parts of the union of the two
// line masks after a square dilation of side `join`, as bounding
// rectangles, the largest pixel count first (ties keep label order).
std::vector<cv::Rect> line_networks(const cv::Mat& hmask, const cv::Mat& vmask, int join);

}  // namespace orvanta::pagemind::detail
