// Line images: cropping, orientation classification, recognition with CTC
// decoding, and the full reading.
#include <algorithm>
#include <cmath>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "pipeline.hpp"

namespace orvanta::neuroread::detail {

namespace {

constexpr int CLS_HEIGHT = 48;
constexpr int CLS_WIDTH = 192;
constexpr int CLS_BATCH = 32;
constexpr double CLS_THRESH = 0.9;  // confidence needed to turn a line over
constexpr int REC_HEIGHT = 48;
constexpr int REC_MIN_WIDTH = 320;
constexpr int REC_BATCH = 8;

// Writes the image, resized to `height` x `width` (keeping its proportions up
// to max_width), into a 3 x height x max_width plane set scaled to -1..1 and
// padded with zeros on the right.
void put_line(const cv::Mat& bgr, int height, int max_width, float* dst) {
  const double ratio = static_cast<double>(bgr.cols) / std::max(1, bgr.rows);
  // At height 48 and max_width 320, a 200 x 40 line has ratio 5 and becomes 240 wide, leaving 80
  // columns of padding. A 600 x 40 line would need 720 and is squeezed to 320.
  const int w = std::clamp(static_cast<int>(std::ceil(height * ratio)), 1, max_width);
  cv::Mat resized;
  cv::resize(bgr, resized, cv::Size(w, height));
  const size_t plane = static_cast<size_t>(height) * max_width;
  // Zero is the middle of the -1..1 range, so the padding reads as mid-grey and not as black.
  std::fill(dst, dst + 3 * plane, 0.0f);
  for (int y = 0; y < height; ++y) {
    const auto* row = resized.ptr<cv::Vec3b>(y);
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        dst[c * plane + static_cast<size_t>(y) * max_width + x] = (row[x][c] / 255.0f - 0.5f) / 0.5f;
      }
    }
  }
}

}  // namespace

// The output takes the longer of each pair of opposite edges, so a slightly skewed box is
// stretched and not shrunk: top 100 and bottom 104 give a width of 104.
cv::Mat crop_line(const cv::Mat& frame, const Polygon& box) {
  if (box.size() != 4) throw std::invalid_argument("crop_line: a box needs four corners");
  const int w = std::max(1, static_cast<int>(std::max(cv::norm(box[0] - box[1]), cv::norm(box[2] - box[3]))));
  const int h = std::max(1, static_cast<int>(std::max(cv::norm(box[0] - box[3]), cv::norm(box[1] - box[2]))));
  // These corners pair up with the box's by index. The box must therefore run clockwise from
  // top-left, or the crop comes out turned or mirrored.
  const cv::Point2f dst[4] = {{0, 0}, {static_cast<float>(w), 0}, {static_cast<float>(w), static_cast<float>(h)},
                              {0, static_cast<float>(h)}};
  const cv::Point2f src[4] = {box[0], box[1], box[2], box[3]};
  const cv::Mat m = cv::getPerspectiveTransform(src, dst);
  cv::Mat out;
  cv::warpPerspective(frame, out, m, cv::Size(w, h), cv::INTER_CUBIC, cv::BORDER_REPLICATE);
  // A 30 x 60 crop has ratio 2 and becomes 60 x 30. If the quarter turn leaves the text upside
  // down, that is left to classify_orientation.
  if (static_cast<double>(out.rows) / out.cols >= 1.5) cv::rotate(out, out, cv::ROTATE_90_COUNTERCLOCKWISE);
  return out;
}

// Works in batches of up to 32, so 70 lines take runs of 32, 32 and 6. Lines are turned in their
// own slots, which keeps count and order for the callers that match results by position.
std::vector<cv::Mat> classify_orientation(Engine& engine, std::vector<cv::Mat> lines) {
  for (size_t start = 0; start < lines.size(); start += CLS_BATCH) {
    const size_t n = std::min(lines.size() - start, static_cast<size_t>(CLS_BATCH));
    Tensor in;
    in.dims = {static_cast<int64_t>(n), 3, CLS_HEIGHT, CLS_WIDTH};
    const size_t each = static_cast<size_t>(3) * CLS_HEIGHT * CLS_WIDTH;
    in.data.resize(n * each);
    for (size_t i = 0; i < n; ++i) put_line(lines[start + i], CLS_HEIGHT, CLS_WIDTH, in.data.data() + i * each);
    const Tensor out = engine.run("cls", in);
    // Engine::run has already matched the data to its dims, so this shape guarantees that the row
    // pointers below stay inside the buffer.
    if (out.dims.size() != 2 || out.dims[0] != static_cast<int64_t>(n) || out.dims[1] < 2)
      throw NeuroreadError("Классификатор ориентации вернул ответ неожиданной формы");
    const auto classes = static_cast<size_t>(out.dims[1]);
    for (size_t i = 0; i < n; ++i) {
      const float* p = out.data.data() + i * classes;
      const size_t best = static_cast<size_t>(std::max_element(p, p + classes) - p);
      // Class 1 means upside down here. It has to win and also exceed the threshold, so at 0.85
      // the line stays as it is.
      if (best == 1 && p[1] > CLS_THRESH) cv::rotate(lines[start + i], lines[start + i], cv::ROTATE_180);
    }
  }
  return lines;
}

// Takes the best class at each step and drops blanks (class 0) and direct repeats. Best classes 5
// 5 0 5 7 give keys 5, 5, 7. The score is the mean probability of the kept steps, here the first,
// fourth and fifth. `classes` must be at least 1.
std::pair<std::string, double> ctc_decode(const float* probs, int steps, int classes,
                                          const std::vector<std::string>& keys) {
  std::string text;
  double sum = 0.0;
  int count = 0;
  int prev = -1;
  for (int t = 0; t < steps; ++t) {
    const float* p = probs + static_cast<size_t>(t) * classes;
    const int best = static_cast<int>(std::max_element(p, p + classes) - p);
    if (best != 0 && best != prev) {
      if (static_cast<size_t>(best) < keys.size()) text += keys[static_cast<size_t>(best)];
      sum += p[best];
      ++count;
    }
    // Updated on blanks too; this is what lets a blank separate two equal characters, as in a
    // doubled letter.
    prev = best;
  }
  // A line of nothing but blanks yields empty text and score 0, without dividing by zero.
  return {text, count ? sum / count : 0.0};
}

// Lines are visited through `order`, sorted by width-to-height ratio, while results are written
// back to the original slots, so result i belongs to line i. An empty input returns an empty list
// without running the model.
std::vector<std::pair<std::string, double>> recognize_images(Engine& engine, const std::vector<cv::Mat>& lines) {
  std::vector<std::pair<std::string, double>> results(lines.size());
  // Lines of similar proportions share a batch, so little of it is padding.
  std::vector<size_t> order(lines.size());
  std::iota(order.begin(), order.end(), 0);
  const auto ratio = [&](size_t i) { return static_cast<double>(lines[i].cols) / std::max(1, lines[i].rows); };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ratio(a) < ratio(b); });
  const auto& keys = engine.keys();
  for (size_t start = 0; start < order.size(); start += REC_BATCH) {
    const size_t n = std::min(order.size() - start, static_cast<size_t>(REC_BATCH));
    double max_ratio = static_cast<double>(REC_MIN_WIDTH) / REC_HEIGHT;
    for (size_t i = 0; i < n; ++i) max_ratio = std::max(max_ratio, ratio(order[start + i]));
    // A batch is as wide as its widest line needs, and at least 320. With ratios 10 and 12 the
    // width is 48 * 12 = 576, and the first line fills 480 of it.
    const int width = static_cast<int>(REC_HEIGHT * max_ratio);
    Tensor in;
    in.dims = {static_cast<int64_t>(n), 3, REC_HEIGHT, width};
    const size_t each = static_cast<size_t>(3) * REC_HEIGHT * width;
    in.data.resize(n * each);
    for (size_t i = 0; i < n; ++i) put_line(lines[order[start + i]], REC_HEIGHT, width, in.data.data() + i * each);
    const Tensor out = engine.run("rec", in);
    if (out.dims.size() != 3 || out.dims[0] != static_cast<int64_t>(n))
      throw NeuroreadError("Распознаватель строк вернул ответ неожиданной формы");
    // Class numbers index the key list directly, so a different count would give wrong characters
    // without any other sign. The message subtracts the added blank and space to show the number
    // of listed characters.
    if (static_cast<size_t>(out.dims[2]) != keys.size())
      throw NeuroreadError("Список символов (" + std::to_string(keys.size() - 2) +
                           ") не подходит к модели распознавателя (" + std::to_string(out.dims[2] - 2) + ")");
    const int steps = static_cast<int>(out.dims[1]);
    const int classes = static_cast<int>(out.dims[2]);
    for (size_t i = 0; i < n; ++i) {
      // Each line owns steps * classes consecutive floats, so line i starts at i times that.
      results[order[start + i]] =
          ctc_decode(out.data.data() + i * static_cast<size_t>(steps) * classes, steps, classes, keys);
    }
  }
  return results;
}

// Detects and reads in one go. Cropping uses the boxes in frame pixels, and map_back is applied
// just to the polygons that are returned. Boxes, texts and polygons share one index.
std::vector<FullRow> read_full(Engine& engine, const cv::Mat& rgb) {
  const cv::Mat img = load_image(rgb);
  const Scaled scaled = scale_for_detection(img);
  nlohmann::json op{{"preprocess", {{"ratio_h", scaled.ratio_h}, {"ratio_w", scaled.ratio_w}}}};
  auto [frame, record] = pad_for_detection(scaled.img, std::move(op));
  const std::vector<Polygon> boxes = detect_lines(engine, frame);
  if (boxes.empty()) return {};
  std::vector<cv::Mat> crops;
  for (const auto& b : boxes) crops.push_back(crop_line(frame, b));
  if (engine.use_cls()) crops = classify_orientation(engine, std::move(crops));
  const auto texts = recognize_images(engine, crops);
  const auto polys = map_back(boxes, record, img.rows, img.cols);
  std::vector<FullRow> rows;
  for (size_t i = 0; i < boxes.size(); ++i) {
    // A score equal to the minimum is kept.
    if (texts[i].second < engine.min_text_score()) continue;
    rows.push_back({polys[i], texts[i].first, texts[i].second});
  }
  return rows;
}

}  // namespace orvanta::neuroread::detail
