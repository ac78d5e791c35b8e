#include "lines/list_dashes.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <opencv2/imgproc.hpp>

#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

// How far left of a line's first word its mark may stand, in line heights.
constexpr double MARK_REACH_H = 3.0;
// A dash's width, in line heights, at the least and the most.
constexpr double DASH_MIN_W = 0.3;
constexpr double DASH_MAX_W = 1.2;
constexpr double DASH_MAX_H = 0.2;
// Other ink beside the dash, of the dash's own area at the most (a speck of
// the photo's grain).
constexpr double OTHER_INK_SHARE = 0.25;

// The dash that opens a line's text ("– Своевременно …"), if any.
std::optional<std::string> opening_dash(const std::string& text) {
  for (const char* d : {"–", "—"}) {
    const std::string mark = std::string(d) + " ";
    if (text.rfind(mark, 0) == 0) return std::string(d);
  }
  return std::nullopt;
}

// The box of the one dash in `ink` left of `ln`'s first word, if the white
// there holds one and nothing else.
std::optional<cv::Rect> dash_before(const TessLine& ln, const cv::Mat& ink) {
  const int h = ln.bbox[3] - ln.bbox[1];
  if (h <= 0) return std::nullopt;
  const int x0 = std::max(0, ln.bbox[0] - static_cast<int>(MARK_REACH_H * h)), x1 = std::min(ink.cols, ln.bbox[0] - 2);
  const int y0 = std::max(0, ln.bbox[1]), y1 = std::min(ink.rows, ln.bbox[3]);
  if (x1 - x0 < DASH_MIN_W * h || y1 <= y0) return std::nullopt;
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(ink(cv::Range(y0, y1), cv::Range(x0, x1)), labels, stats, centroids, 8);
  int dash = -1, total = 0;
  for (int i = 1; i < n; ++i) {
    total += stats.at<int>(i, cv::CC_STAT_AREA);
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), hh = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    const double mid = stats.at<int>(i, cv::CC_STAT_TOP) + hh / 2.0;
    if (w >= DASH_MIN_W * h && w <= DASH_MAX_W * h && hh <= DASH_MAX_H * h && w > 2 * hh && mid >= 0.3 * h &&
        mid <= 0.8 * h && (dash < 0 || w > stats.at<int>(dash, cv::CC_STAT_WIDTH)))
      dash = i;
  }
  if (dash < 0) return std::nullopt;
  const int area = stats.at<int>(dash, cv::CC_STAT_AREA);
  if (total - area > OTHER_INK_SHARE * area) return std::nullopt;
  return cv::Rect(x0 + stats.at<int>(dash, cv::CC_STAT_LEFT), y0 + stats.at<int>(dash, cv::CC_STAT_TOP),
                  stats.at<int>(dash, cv::CC_STAT_WIDTH), stats.at<int>(dash, cv::CC_STAT_HEIGHT));
}

}  // namespace

bool _opens_with_list_mark(const std::string& text) {
  const std::u32string t = text::to_u32(text::strip(text));
  return !t.empty() && !text::is_alnum(t.front()) && t.front() != U'«' && t.front() != U'(';
}

void _restore_list_dashes(std::vector<TessLine>& lines, const cv::Mat& ink) {
  if (ink.empty() || ink.type() != CV_8UC1) return;
  struct Read {
    int left;
    std::string dash;
  };
  std::vector<Read> read;
  for (const TessLine& ln : lines)
    if (auto d = opening_dash(ln.text)) read.push_back({ln.bbox[0], *d});
  if (read.empty()) return;
  for (TessLine& ln : lines) {
    if (_opens_with_list_mark(ln.text)) continue;
    const auto dash = dash_before(ln, ink);
    if (!dash) continue;
    const double tol = 0.5 * (ln.bbox[3] - ln.bbox[1]);
    const auto same = std::find_if(read.begin(), read.end(), [&](const Read& r) { return std::abs(r.left - dash->x) <= tol; });
    if (same == read.end()) continue;
    ln.text = same->dash + " " + ln.text;
    ln.bbox[0] = dash->x;
  }
}

}  // namespace orvanta::pagemind
