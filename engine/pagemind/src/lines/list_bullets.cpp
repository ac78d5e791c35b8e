#include "lines/list_bullets.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <opencv2/imgproc.hpp>

#include "lines/list_dashes.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

constexpr std::string_view BULLET = "•";
// How far left of a line's box its mark may stand, in line heights.
constexpr double MARK_REACH_H = 3.0;
// How far right of it the search looks for the white after a read mark.
constexpr double AFTER_MARK_H = 2.0;
// A dot's height, in line heights, at the least and the most: a full stop is
// smaller, a letter taller.
constexpr double DOT_MIN_H = 0.2;
constexpr double DOT_MAX_H = 0.5;
// Width over height and height over width, at the most.
constexpr double DOT_MAX_ASPECT = 1.4;
// The share of its box the dot's ink fills, at the least: a disc fills
// three quarters, a ring ("о") or a star ("*") much less.
constexpr double DOT_MIN_FILL = 0.65;
// Where the dot's middle lies down the line's box: at the middle of the
// letters, not on the baseline (a comma, a full stop) nor at the capitals'
// tops (an asterisk).
constexpr double DOT_MID_LOW = 0.35;
constexpr double DOT_MID_HIGH = 0.75;
// The white after the dot, in line heights, at the least (a tab, wider than
// the space between two letters or words).
constexpr double GAP_MIN_H = 0.5;
// Ink smaller than this, in line heights squared, is the photo's grain.
constexpr double GRAIN_AREA_H2 = 0.01;

struct Found {
  size_t line;
  cv::Rect dot;
  bool replaces;  // the line's first word is the misread dot
};

// Whether the line's first word is one glyph without a letter or digit that
// may be a misread bullet (not a dash: that is a mark of its own).
bool opens_with_stray_glyph(const std::string& text) {
  const std::u32string t = text::to_u32(text::strip(text));
  if (t.size() < 3 || !text::is_space(t[1]) || text::is_alnum(t[0])) return false;
  return std::u32string_view(U"-–—•«(\"'").find(t[0]) == std::u32string_view::npos;
}

// The bullet that is the first ink of `ln`'s row, if it is one: left of its
// box or where its box begins (Tesseract boxes a dot it read, or dropped as
// unsure, with the line).
std::optional<cv::Rect> dot_opening(const TessLine& ln, const cv::Mat& ink) {
  const int h = ln.bbox[3] - ln.bbox[1];
  if (h <= 0) return std::nullopt;
  const int x0 = std::max(0, ln.bbox[0] - static_cast<int>(MARK_REACH_H * h));
  const int x1 = std::min(ink.cols, ln.bbox[0] + static_cast<int>(AFTER_MARK_H * h));
  const int y0 = std::max(0, ln.bbox[1]), y1 = std::min(ink.rows, ln.bbox[3]);
  if (x1 <= x0 || y1 - y0 < h / 2) return std::nullopt;
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(ink(cv::Range(y0, y1), cv::Range(x0, x1)), labels, stats, centroids, 8);
  // The row's pieces of ink left to right; grain, and pieces of the lines
  // above and below cut by the row's edges, left out.
  std::vector<int> pieces;
  for (int i = 1; i < n; ++i) {
    const int top = stats.at<int>(i, cv::CC_STAT_TOP), bottom = top + stats.at<int>(i, cv::CC_STAT_HEIGHT);
    if (stats.at<int>(i, cv::CC_STAT_AREA) >= GRAIN_AREA_H2 * h * h && top > 0 && bottom < y1 - y0) pieces.push_back(i);
  }
  if (pieces.empty()) return std::nullopt;
  auto box = [&](int i) {
    return cv::Rect(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                    stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
  };
  const int first = *std::min_element(pieces.begin(), pieces.end(), [&](int a, int b) { return box(a).x < box(b).x; });
  const cv::Rect dot = box(first);
  const int area = stats.at<int>(first, cv::CC_STAT_AREA);
  const double mid = (dot.y + dot.height / 2.0) / h;
  if (dot.height < DOT_MIN_H * h || dot.height > DOT_MAX_H * h || dot.width > DOT_MAX_ASPECT * dot.height ||
      dot.height > DOT_MAX_ASPECT * dot.width || area < DOT_MIN_FILL * dot.area() || mid < DOT_MID_LOW ||
      mid > DOT_MID_HIGH)
    return std::nullopt;
  for (int p : pieces)
    if (p != first && box(p).x < dot.x + dot.width + GAP_MIN_H * h) return std::nullopt;
  const cv::Rect on_page(x0 + dot.x, y0 + dot.y, dot.width, dot.height);
  if (on_page.x > ln.bbox[0] + 0.5 * h) return std::nullopt;
  return on_page;
}

}  // namespace

void _restore_list_bullets(std::vector<TessLine>& lines, const cv::Mat& ink) {
  if (ink.empty() || ink.type() != CV_8UC1) return;
  std::vector<int> read;  // left edges of the items read with their bullet
  std::vector<Found> found;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TessLine& ln = lines[i];
    const std::string t = text::strip(ln.text);
    if (t.rfind(std::string(BULLET) + " ", 0) == 0) {
      read.push_back(ln.bbox[0]);
      continue;
    }
    const bool stray = opens_with_stray_glyph(t);
    if (!stray && _opens_with_list_mark(t)) continue;
    if (const auto dot = dot_opening(ln, ink)) found.push_back({i, *dot, stray});
  }
  for (const Found& f : found) {
    TessLine& ln = lines[f.line];
    const double tol = 0.5 * (ln.bbox[3] - ln.bbox[1]);
    const bool beside_read = std::any_of(read.begin(), read.end(), [&](int x) { return std::abs(x - f.dot.x) <= tol; });
    const bool beside_found = std::any_of(found.begin(), found.end(), [&](const Found& o) {
      return o.line != f.line && std::abs(o.dot.x - f.dot.x) <= tol;
    });
    if (!beside_read && !beside_found) continue;
    std::string t = text::strip(ln.text);
    if (f.replaces) t = t.substr(t.find(' ') + 1);
    ln.text = std::string(BULLET) + " " + t;
    ln.bbox[0] = std::min(ln.bbox[0], f.dot.x);
  }
}

}  // namespace orvanta::pagemind
