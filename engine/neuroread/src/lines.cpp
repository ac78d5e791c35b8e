// Line detection, lazy recognition of chosen lines, and the full reading.
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "lines.hpp"
#include "orvanta/layout/text.hpp"
#include "pipeline.hpp"
#include "setup.hpp"

namespace orvanta::neuroread {

namespace detail {

// `at` throws on an empty polygon, which makes the plain indexing after it valid. Corners spanning
// (12.7, 3.2) to (80.9, 20.5) give 12, 3, 80, 20.
BoxI bounding_box(const Polygon& poly) {
  double x1 = poly.at(0).x, y1 = poly[0].y, x2 = poly[0].x, y2 = poly[0].y;
  for (const auto& p : poly) {
    x1 = std::min<double>(x1, p.x), y1 = std::min<double>(y1, p.y);
    x2 = std::max<double>(x2, p.x), y2 = std::max<double>(y2, p.y);
  }
  return {static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2)};
}

void check_image(const cv::Mat& image) {
  if (image.empty() || image.rows == 0 || image.cols == 0)
    throw std::invalid_argument("Нейросетевой движок: пустое изображение");
  if (image.depth() != CV_8U)
    throw std::invalid_argument("Нейросетевой движок: ожидается изображение с 8 битами на канал");
  // to_rgb relies on this test, since its default branch treats whatever is not 1 or 3 channels as
  // RGBA.
  const int ch = image.channels();
  if (ch != 1 && ch != 3 && ch != 4)
    throw std::invalid_argument("Нейросетевой движок: неподдерживаемое число каналов");
}

cv::Mat to_rgb(const cv::Mat& image) {
  check_image(image);
  cv::Mat rgb;
  switch (image.channels()) {
    case 1: cv::cvtColor(image, rgb, cv::COLOR_GRAY2RGB); break;
    // Cloned so that the result does not share pixels with the caller's image.
    case 3: rgb = image.clone(); break;
    default: cv::cvtColor(image, rgb, cv::COLOR_RGBA2RGB); break;
  }
  return rgb;
}

// Keeps two sets of coordinates: polys and boxes are in source pixels for the caller, while
// _dt_boxes stays in the pixels of _img so that recognize_with can crop later without detecting
// again. Index i means the same line in all three lists.
DetResult detect_with(Engine& engine, const cv::Mat& image) {
  const cv::Mat img = load_image(to_rgb(image));
  const Scaled scaled = scale_for_detection(img);
  nlohmann::json op{{"preprocess", {{"ratio_h", scaled.ratio_h}, {"ratio_w", scaled.ratio_w}}}};
  auto [frame, record] = pad_for_detection(scaled.img, std::move(op));
  DetResult r;
  r._img = frame;
  std::vector<Polygon> dt = detect_lines(engine, frame);
  // With no lines found the result still carries the frame, and its lists stay empty.
  if (dt.empty()) return r;
  r.polys = map_back(dt, record, img.rows, img.cols);
  for (const auto& p : r.polys) r.boxes.push_back(bounding_box(p));
  r._dt_boxes = std::move(dt);
  return r;
}

// Indices outside the detected lines are skipped quietly. A line whose text is blank or scores too
// low has no entry in the map, so callers must look a key up and not assume it. A repeated index
// is read again but ends up under one key.
std::map<int, std::pair<std::string, double>> recognize_with(const std::function<Engine&()>& get_engine,
                                                             const DetResult& det,
                                                             const std::vector<int>& indices) {
  std::vector<int> idx;
  for (int i : indices) {
    if (i >= 0 && static_cast<size_t>(i) < det._dt_boxes.size()) idx.push_back(i);
  }
  std::map<int, std::pair<std::string, double>> out;
  if (idx.empty()) return out;
  Engine& engine = get_engine();
  std::vector<cv::Mat> crops;
  crops.reserve(idx.size());
  for (int i : idx) crops.push_back(crop_line(det._img, det._dt_boxes[static_cast<size_t>(i)]));
  if (engine.use_cls()) crops = classify_orientation(engine, std::move(crops));
  const auto results = recognize_images(engine, crops);
  // Position k ties a result to its index: crops are made in idx order, and both classification
  // and recognition keep that order.
  for (size_t k = 0; k < idx.size() && k < results.size(); ++k) {
    const double score = results[k].second;
    if (std::isnan(score)) continue;
    std::string text = orvanta::text::strip(results[k].first);
    if (score >= engine.min_text_score() && !text.empty()) out[idx[k]] = {std::move(text), score};
  }
  return out;
}

// Reads the whole image in one pass and trims the texts; rows left empty by the trimming are
// dropped.
std::vector<OcrLine> ocr_lines_with(Engine& engine, const cv::Mat& image) {
  const cv::Mat rgb = to_rgb(image);
  std::vector<OcrLine> lines;
  for (const auto& row : read_full(engine, rgb)) {
    std::string text = orvanta::text::strip(row.text);
    if (text.empty() || row.poly.empty()) continue;
    // read_full drops rows by testing `score < minimum`, which is false for NaN, so such a row can
    // get this far and is reported with score 0.
    lines.push_back({bounding_box(row.poly), std::move(text), std::isnan(row.score) ? 0.0 : row.score});
  }
  return lines;
}

}  // namespace detail

DetResult detect(const cv::Mat& image) {
  detail::check_image(image);  // reported before the engine starts
  return detail::detect_with(_engine(), image);
}

std::map<int, std::pair<std::string, double>> recognize(const DetResult& det, const std::vector<int>& indices) {
  // Passing a callable and not an engine delays `_engine()` until recognize_with has found an
  // index worth reading.
  return detail::recognize_with([]() -> detail::Engine& { return _engine(); }, det, indices);
}

std::vector<OcrLine> ocr_lines(const cv::Mat& image) {
  // Checked here as well as in to_rgb, because `_engine()` is evaluated before ocr_lines_with is
  // entered.
  detail::check_image(image);
  return detail::ocr_lines_with(_engine(), image);
}

}  // namespace orvanta::neuroread
