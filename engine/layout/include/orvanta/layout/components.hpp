// The connected components of a mask that leaves most of a page empty (its
// rules, its dark areas, its ink), without labelling every pixel of the page.
#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

namespace orvanta {

// One connected component of a mask: its box, its pixel count and the mean
// position of its pixels.
struct MaskComponent {
  int x = 0, y = 0, w = 0, h = 0;
  int area = 0;
  double cx = 0, cy = 0;
};

// The bands of rows of an 8-bit one-channel mask (nonzero is set) that hold
// set pixels, between rows that hold none, top to bottom, each as wide as
// the columns its set pixels span. No component of the mask, 8- or
// 4-connected, reaches from one band into another.
std::vector<cv::Rect> mask_bands(const cv::Mat& mask);

// The components of an 8-bit one-channel mask (nonzero is set), 8- or
// 4-connected: exactly what cv::connectedComponentsWithStats reports for
// labels 1 and up, in the order of their labels. Each band of rows that
// holds set pixels, between rows that hold none, is labelled on its own
// within the columns it spans; no component reaches from one band to
// another, and the bands keep the library's scan order.
std::vector<MaskComponent> mask_components(const cv::Mat& mask, int connectivity = 8);

}  // namespace orvanta
