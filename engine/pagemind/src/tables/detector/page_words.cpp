// Word boxes cut straight from the ink, for finding borderless tables without
// any OCR: letters are joined by a short horizontal smear, small marks (dots,
// commas) left out.
#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "lines/stats.hpp"
#include "tables/detector/table_detector.hpp"

namespace orvanta::pagemind::tabdet {

std::vector<PageWordBox> ink_words(const PageMasks& m, const std::vector<BoxF>& skip) {
  if (m.ink.rows < 16 || m.ink.cols < 16) return {};  // no room for a line of words
  cv::Mat rules, ink;
  cv::bitwise_or(m.h_rules, m.v_rules, rules);
  cv::dilate(rules, rules, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
  cv::bitwise_and(m.ink, ~rules, ink);
  for (const auto& b : skip) {
    cv::Rect r(cv::Point(static_cast<int>(b[0]), static_cast<int>(b[1])),
               cv::Point(static_cast<int>(b[2]) + 1, static_cast<int>(b[3]) + 1));
    r &= cv::Rect(0, 0, ink.cols, ink.rows);
    if (r.area() > 0) ink(r).setTo(0);
  }
  // Words are found at half resolution: the column structure needs only
  // their rough boxes, and a quarter of the pixels is a quarter of the work.
  constexpr int SCALE = 2;
  cv::Mat half;
  cv::resize(ink, half, {}, 1.0 / SCALE, 1.0 / SCALE, cv::INTER_AREA);
  ink = half >= 64;
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
  std::vector<double> heights;
  for (int i = 1; i < n; ++i) {
    const int h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    if (h >= 3 && h < ink.rows / 8) heights.push_back(h);
  }
  if (heights.empty()) return {};
  const double char_h = detail::median(heights);
  const double small = 0.4 * char_h;
  cv::Mat letters = cv::Mat::zeros(ink.size(), CV_8U);
  std::vector<int> kept;
  std::vector<uchar> keep(static_cast<size_t>(n), 0);
  for (int i = 1; i < n; ++i) {
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    if ((w < small && h < small) || h >= ink.rows / 8 || w >= ink.cols / 2) continue;
    kept.push_back(i);
    keep[static_cast<size_t>(i)] = 255;
  }
  for (int y = 0; y < ink.rows; ++y) {
    const int* lab = labels.ptr<int>(y);
    uchar* out = letters.ptr<uchar>(y);
    for (int x = 0; x < ink.cols; ++x) out[x] = keep[static_cast<size_t>(lab[x])];
  }
  const int kw = std::max(3, static_cast<int>(0.5 * char_h));
  cv::Mat smeared, wlabels;
  cv::dilate(letters, smeared, cv::getStructuringElement(cv::MORPH_RECT, {kw, 1}));
  const int nw = cv::connectedComponents(smeared, wlabels, 8, CV_32S);
  std::vector<BoxI> boxes(static_cast<size_t>(nw), BoxI{-1, -1, -1, -1});
  for (int i : kept) {
    const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    // Any pixel of the letter names its word.
    int word = 0;
    for (int yy = y; yy < y + h && !word; ++yy) {
      for (int xx = x; xx < x + w; ++xx) {
        if (labels.at<int>(yy, xx) == i) {
          word = wlabels.at<int>(yy, xx);
          break;
        }
      }
    }
    if (word <= 0) continue;
    auto& b = boxes[static_cast<size_t>(word)];
    if (b[0] < 0) {
      b = {x, y, x + w, y + h};
    } else {
      b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x + w), std::max(b[3], y + h)};
    }
  }
  std::vector<PageWordBox> out;
  for (const auto& b : boxes) {
    if (b[0] >= 0) out.push_back({{b[0] * SCALE, b[1] * SCALE, b[2] * SCALE, b[3] * SCALE}, {}});
  }
  return out;
}

}  // namespace orvanta::pagemind::tabdet
