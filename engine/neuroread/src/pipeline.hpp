// The steps of the neural text pipeline. The models run in the engine's
// runner; every step around them is here.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core/mat.hpp>

#include "engine.hpp"
#include "orvanta/neuroread/neuroread.hpp"

namespace orvanta::neuroread::detail {

// The long side of the prepared frame: larger pages are scaled down.
inline constexpr int DET_MAX_SIDE = 2000;
// Frames smaller than this on a side are padded (white, right and bottom).
inline constexpr int DET_MIN_SIDE = 32;
// The long side of the detector's input, a multiple of 32.
inline constexpr int DET_LIMIT_SIDE = 1280;

// Differentiable-binarisation post-processing of the detector's map.
struct DbParams {
  double thresh = 0.3;       // a pixel is text above this probability
  double box_thresh = 0.6;   // a region is a line when its mean probability reaches this
  double unclip_ratio = 1.5; // the region grows by area * ratio / perimeter on every side
  int max_candidates = 1000;
  int min_size = 3;
};

// The pipeline's own image form: BGR, 8 bits.
cv::Mat load_image(const cv::Mat& rgb);

// Scales the image for detection; ratios are scaled / source.
struct Scaled {
  cv::Mat img;
  double ratio_h = 1.0;
  double ratio_w = 1.0;
};
Scaled scale_for_detection(const cv::Mat& img);

// Pads a frame too small for the detector; notes it in the operation record.
std::pair<cv::Mat, nlohmann::json> pad_for_detection(const cv::Mat& img, nlohmann::json op);

// The detector's line boxes (4 corners, clockwise from top-left) in frame
// coordinates, in reading order (top to bottom, then left to right).
std::vector<Polygon> detect_lines(Engine& engine, const cv::Mat& frame);

// Line quadrilaterals from a probability map of pred_w x pred_h, scaled to a
// frame of dest_w x dest_h. Unordered.
std::vector<Polygon> db_boxes(const cv::Mat& prob, int dest_w, int dest_h, const DbParams& params = {});

// Boxes ordered top to bottom, and left to right within a row.
std::vector<Polygon> sort_boxes(std::vector<Polygon> boxes);

// Frame coordinates back into source pixels.
std::vector<Polygon> map_back(const std::vector<Polygon>& boxes, const nlohmann::json& op, int src_h, int src_w);

// The line image under a detector box, straightened; tall crops turned to lie.
cv::Mat crop_line(const cv::Mat& frame, const Polygon& box);

// Turns upside-down line images upright.
std::vector<cv::Mat> classify_orientation(Engine& engine, std::vector<cv::Mat> lines);

// One (text, score) per line image, in order.
std::vector<std::pair<std::string, double>> recognize_images(Engine& engine, const std::vector<cv::Mat>& lines);

// Greedy CTC decoding of one line's T x C probabilities.
std::pair<std::string, double> ctc_decode(const float* probs, int steps, int classes,
                                          const std::vector<std::string>& keys);

// A full reading: rows of (polygon in source pixels, text, score), scores
// below the engine's minimum dropped.
struct FullRow {
  Polygon poly;
  std::string text;
  double score = 0.0;
};
std::vector<FullRow> read_full(Engine& engine, const cv::Mat& rgb);

}  // namespace orvanta::neuroread::detail
