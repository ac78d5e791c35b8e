// neuroread: the neural text engine. A text-line detector, an orientation
// classifier and a line recogniser run on ONNX models; the models run in one
// Node.js runner process per process (ONNX Runtime reaches this platform only
// as a Node package), everything around them is done here with OpenCV.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"

namespace orvanta::neuroread {

// The engine cannot be made or used: runtime or models missing, a model that
// does not load, a runner that died or stopped answering.
class NeuroreadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A line read with less confidence than this is dropped.
inline constexpr double MIN_TEXT_SCORE = 0.5;

// One recognised line: box (x1, y1, x2, y2) in source pixels.
struct OcrLine {
  BoxI box{};
  std::string text;
  double confidence = 0.0;
};

// A corner polygon of a detected line.
using Polygon = std::vector<cv::Point2f>;

// The detector's result: line boxes in pixels of the image given to detect,
// and the state that recognize needs to read any of those lines later.
struct DetResult {
  std::vector<BoxI> boxes;       // bounding rectangles of `polys`, truncated
  std::vector<Polygon> polys;    // the lines mapped back into source pixels
  cv::Mat _img;                  // the prepared frame the detector ran on
  std::vector<Polygon> _dt_boxes;  // detector boxes in `_img` coordinates
  size_t size() const { return boxes.size(); }
};

// Whether the engine can be used: runtime, runner and detector present (found
// once, then remembered) and the recogniser models/eslav/rec.onnx with
// dict.txt present (tested on every call). Starts nothing.
bool is_available();

// Makes the shared engine and runs it once on a blank line; never fails.
void warmup();

// Line detection over the page (grey, RGB or RGBA, 8 bits).
DetResult detect(const cv::Mat& image);

// Reads the lines of `det` named by index; out-of-range indices are ignored.
// Only lines read with enough confidence and non-empty text are in the map.
std::map<int, std::pair<std::string, double>> recognize(const DetResult& det,
                                                        const std::vector<int>& indices);

// A full reading of the image in one call.
std::vector<OcrLine> ocr_lines(const cv::Mat& image);

// The layout of the table below; raised whenever it changes.
inline constexpr int NEUROREAD_ABI_VERSION = 1;

// The entries reached through the library loader.
struct NeuroreadApi {
  int abi_version;
  bool (*is_available)();
  void (*warmup)();
  DetResult (*detect)(const cv::Mat&);
  std::map<int, std::pair<std::string, double>> (*recognize)(const DetResult&, const std::vector<int>&);
  std::vector<OcrLine> (*ocr_lines)(const cv::Mat&);
};

}  // namespace orvanta::neuroread

extern "C" const orvanta::neuroread::NeuroreadApi* orvanta_neuroread_api();
