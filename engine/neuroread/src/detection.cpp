// Text-line detection: scaling, padding, the detector run and its
// differentiable-binarisation post-processing, and back-mapping.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "pipeline.hpp"

namespace orvanta::neuroread::detail {

namespace {

// Detector input normalisation (per BGR channel).
constexpr float DET_MEAN[3] = {0.485f, 0.456f, 0.406f};
constexpr float DET_STD[3] = {0.229f, 0.224f, 0.225f};

// Rounds to the nearest multiple of 32, with a floor of 32. Under the default rounding mode ties
// go to the even multiple: 720 / 32 is 22.5, which becomes 22 and gives 704.
int round_to_32(double v) { return std::max(static_cast<int>(std::nearbyint(v / 32.0)) * 32, 32); }

// Corners of a rotated rectangle: top-left, top-right, bottom-right,
// bottom-left as the detector orders them, and its short side.
Polygon mini_box(const cv::RotatedRect& rect) {
  cv::Point2f p[4];
  rect.points(p);
  // Sorting by x splits the corners into a left pair (0, 1) and a right pair (2, 3); within a pair
  // the smaller y is the top one.
  std::sort(p, p + 4, [](const cv::Point2f& a, const cv::Point2f& b) { return a.x < b.x; });
  const cv::Point2f tl = p[0].y <= p[1].y ? p[0] : p[1];
  const cv::Point2f bl = p[0].y <= p[1].y ? p[1] : p[0];
  const cv::Point2f tr = p[2].y <= p[3].y ? p[2] : p[3];
  const cv::Point2f br = p[2].y <= p[3].y ? p[3] : p[2];
  return {tl, tr, br, bl};
}

// Mean probability inside the box's polygon.
double box_score(const cv::Mat& prob, const Polygon& box) {
  float minx = box[0].x, maxx = box[0].x, miny = box[0].y, maxy = box[0].y;
  for (const auto& p : box) {
    minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
    miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
  }
  const int w = prob.cols, h = prob.rows;
  // A rotated rectangle can reach past the map, so the crop is clamped to valid pixel indices. It
  // keeps at least one row and one column.
  const int x0 = std::clamp(static_cast<int>(std::floor(minx)), 0, w - 1);
  const int x1 = std::clamp(static_cast<int>(std::ceil(maxx)), 0, w - 1);
  const int y0 = std::clamp(static_cast<int>(std::floor(miny)), 0, h - 1);
  const int y1 = std::clamp(static_cast<int>(std::ceil(maxy)), 0, h - 1);
  cv::Mat mask = cv::Mat::zeros(y1 - y0 + 1, x1 - x0 + 1, CV_8UC1);
  std::vector<cv::Point> pts;
  // The polygon is shifted to the crop's origin because the mask covers just the crop. The mean
  // then leaves out the crop's corners that a tilted box does not cover.
  for (const auto& p : box) pts.emplace_back(static_cast<int>(p.x) - x0, static_cast<int>(p.y) - y0);
  cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{pts}, cv::Scalar(1));
  return cv::mean(prob(cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1)), mask)[0];
}

// Clockwise from top-left by the sums and differences of the coordinates.
Polygon order_clockwise(const Polygon& box) {
  // The smallest x + y is top-left and the largest is bottom-right; of the two left over, the
  // smaller y - x is top-right. For (10,5), (90,5), (90,25), (10,25) the sums are 15, 95, 115, 35
  // and the remaining differences are -85 and 15, so (90,5) becomes top-right.
  int tl = 0, br = 0;
  for (int i = 1; i < 4; ++i) {
    if (box[i].x + box[i].y < box[tl].x + box[tl].y) tl = i;
    if (box[i].x + box[i].y > box[br].x + box[br].y) br = i;
  }
  // Both indices stay at 0 when the four sums are equal. Three corners would then be left over
  // instead of two, so the box goes back as it came.
  if (tl == br) return box;
  std::vector<int> rest;
  for (int i = 0; i < 4; ++i)
    if (i != tl && i != br) rest.push_back(i);
  const auto diff = [&](int i) { return box[i].y - box[i].x; };
  const int tr = diff(rest[0]) <= diff(rest[1]) ? rest[0] : rest[1];
  const int bl = tr == rest[0] ? rest[1] : rest[0];
  return {box[tl], box[tr], box[br], box[bl]};
}

}  // namespace

cv::Mat load_image(const cv::Mat& rgb) {
  cv::Mat bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  return bgr;
}

Scaled scale_for_detection(const cv::Mat& img) {
  Scaled s;
  const int long_side = std::max(img.rows, img.cols);
  // A small enough image is passed on without copying its pixels, and both ratios keep their
  // default of 1.0.
  if (long_side <= DET_MAX_SIDE) {
    s.img = img;
    return s;
  }
  const double k = static_cast<double>(DET_MAX_SIDE) / long_side;
  // The floor of 1 matters for very thin images: 10000 x 2 scales by 0.2, and its short side would
  // otherwise round from 0.4 to 0.
  const int w = std::max(1, static_cast<int>(std::nearbyint(img.cols * k)));
  const int h = std::max(1, static_cast<int>(std::nearbyint(img.rows * k)));
  cv::resize(img, s.img, cv::Size(w, h), 0, 0, cv::INTER_AREA);
  // The ratios come from the rounded sizes and not from k, so map_back undoes the scaling that
  // really happened on each axis. A side of 1001 scaled by 2/3 becomes 667, a ratio of 0.6663.
  s.ratio_h = static_cast<double>(h) / img.rows;
  s.ratio_w = static_cast<double>(w) / img.cols;
  return s;
}

std::pair<cv::Mat, nlohmann::json> pad_for_detection(const cv::Mat& img, nlohmann::json op) {
  if (img.rows >= DET_MIN_SIDE && img.cols >= DET_MIN_SIDE) return {img, std::move(op)};
  cv::Mat padded;
  cv::copyMakeBorder(img, padded, 0, std::max(0, DET_MIN_SIDE - img.rows), 0,
                     std::max(0, DET_MIN_SIDE - img.cols), cv::BORDER_CONSTANT, cv::Scalar::all(255));
  // Padding is added right and bottom only, so frame coordinates need no
  // shift; the unpadded size bounds what maps back.
  op["padding"] = {{"height", img.rows}, {"width", img.cols}};
  return {padded, std::move(op)};
}

// Each contour of the thresholded map becomes its minimum-area rectangle, which is filtered by
// size and mean probability, grown, scaled to the frame and put in corner order. The size tests
// before scaling are in map pixels, the last one in frame pixels.
std::vector<Polygon> db_boxes(const cv::Mat& prob, int dest_w, int dest_h, const DbParams& params) {
  cv::Mat bitmap = prob > params.thresh;
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(bitmap, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
  // Contours beyond the limit are dropped in the order findContours lists them, without regard to
  // their score.
  const size_t n = std::min(contours.size(), static_cast<size_t>(params.max_candidates));
  const double sx = static_cast<double>(dest_w) / prob.cols;
  const double sy = static_cast<double>(dest_h) / prob.rows;
  std::vector<Polygon> out;
  for (size_t i = 0; i < n; ++i) {
    const cv::RotatedRect rect = cv::minAreaRect(contours[i]);
    if (std::min(rect.size.width, rect.size.height) < params.min_size) continue;
    if (box_score(prob, mini_box(rect)) < params.box_thresh) continue;
    // Growing a rectangle by an offset d and taking the minimum-area
    // rectangle of the result gives the rectangle 2d larger on each axis.
    const double area = static_cast<double>(rect.size.width) * rect.size.height;
    const double perimeter = 2.0 * (rect.size.width + rect.size.height);
    // A 100 x 20 region has area 2000 and perimeter 240, so at ratio 1.5 d is 12.5 and the box
    // grows to 125 x 45. The size test above keeps the perimeter from being zero at the default
    // min_size.
    const double d = area * params.unclip_ratio / perimeter;
    const cv::RotatedRect grown(rect.center,
                                cv::Size2f(static_cast<float>(rect.size.width + 2 * d),
                                           static_cast<float>(rect.size.height + 2 * d)),
                                rect.angle);
    if (std::min(grown.size.width, grown.size.height) < params.min_size + 2) continue;
    Polygon box = mini_box(grown);
    for (auto& p : box) {
      p.x = static_cast<float>(std::clamp(std::nearbyint(p.x * sx), 0.0, static_cast<double>(dest_w)));
      p.y = static_cast<float>(std::clamp(std::nearbyint(p.y * sy), 0.0, static_cast<double>(dest_h)));
    }
    // The corners are ordered again after scaling and rounding, because the side lengths below and
    // crop_line take 0-1 as the top edge and 0-3 as the left edge.
    box = order_clockwise(box);
    for (auto& p : box) {
      p.x = std::clamp(p.x, 0.0f, static_cast<float>(dest_w - 1));
      p.y = std::clamp(p.y, 0.0f, static_cast<float>(dest_h - 1));
    }
    const int bw = static_cast<int>(cv::norm(box[0] - box[1]));
    const int bh = static_cast<int>(cv::norm(box[0] - box[3]));
    // Lengths were truncated, so a side of 3.9 is dropped and one of 4 is kept.
    if (bw <= 3 || bh <= 3) continue;
    out.push_back(std::move(box));
  }
  return out;
}

std::vector<Polygon> sort_boxes(std::vector<Polygon> boxes) {
  std::stable_sort(boxes.begin(), boxes.end(), [](const Polygon& a, const Polygon& b) {
    return a[0].y != b[0].y ? a[0].y < b[0].y : a[0].x < b[0].x;
  });
  // Boxes whose tops differ by less than 10 pixels share a row: left first.
  for (size_t i = 0; i + 1 < boxes.size(); ++i) {
    // An insertion step: j runs from i down to 0 and moves box i + 1 left past neighbours in its
    // row. Tops 100 and 104 with left edges 300 and 50 are swapped, since 4 < 10 and 50 < 300. The
    // first neighbour that fails the test ends the walk.
    for (size_t j = i + 1; j-- > 0;) {
      if (std::fabs(boxes[j + 1][0].y - boxes[j][0].y) < 10 && boxes[j + 1][0].x < boxes[j][0].x) {
        std::swap(boxes[j], boxes[j + 1]);
      } else {
        break;
      }
    }
  }
  return boxes;
}

std::vector<Polygon> detect_lines(Engine& engine, const cv::Mat& frame) {
  const int h = frame.rows, w = frame.cols;
  const double k = std::max(h, w) > DET_LIMIT_SIDE ? static_cast<double>(DET_LIMIT_SIDE) / std::max(h, w) : 1.0;
  // The sides are rounded separately, so proportions may shift a little: 1000 x 700 becomes 992 x
  // 704. That is why db_boxes scales x and y by their own factors.
  const int rh = round_to_32(h * k), rw = round_to_32(w * k);
  cv::Mat resized;
  cv::resize(frame, resized, cv::Size(rw, rh));
  Tensor in;
  in.dims = {1, 3, rh, rw};
  in.data.resize(static_cast<size_t>(3) * rh * rw);
  const size_t plane = static_cast<size_t>(rh) * rw;
  for (int y = 0; y < rh; ++y) {
    const auto* row = resized.ptr<cv::Vec3b>(y);
    for (int x = 0; x < rw; ++x) {
      for (int c = 0; c < 3; ++c) {
        in.data[c * plane + static_cast<size_t>(y) * rw + x] = (row[x][c] / 255.0f - DET_MEAN[c]) / DET_STD[c];
      }
    }
  }
  Tensor out = engine.run("det", in);
  if (out.dims.size() != 4 || out.dims[0] != 1 || out.dims[1] != 1)
    throw NeuroreadError("Детектор строк вернул карту неожиданной формы");
  // The matrix borrows the tensor's buffer without copying, so `out` has to stay alive until
  // db_boxes returns.
  cv::Mat prob(static_cast<int>(out.dims[2]), static_cast<int>(out.dims[3]), CV_32FC1, out.data.data());
  return sort_boxes(db_boxes(prob, w, h));
}

// Divides by the recorded ratios: x = 500 at ratio 0.5 maps to 1000. The clamp also brings corners
// that fell in the right or bottom padding back to the image's last pixel. A record without
// "preprocess" makes `at` throw.
std::vector<Polygon> map_back(const std::vector<Polygon>& boxes, const nlohmann::json& op, int src_h, int src_w) {
  const auto& pre = op.at("preprocess");
  const double rh = pre.at("ratio_h").get<double>();
  const double rw = pre.at("ratio_w").get<double>();
  std::vector<Polygon> out;
  out.reserve(boxes.size());
  for (const auto& box : boxes) {
    Polygon p;
    for (const auto& pt : box) {
      p.emplace_back(static_cast<float>(std::clamp(pt.x / rw, 0.0, static_cast<double>(src_w - 1))),
                     static_cast<float>(std::clamp(pt.y / rh, 0.0, static_cast<double>(src_h - 1))));
    }
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace orvanta::neuroread::detail
