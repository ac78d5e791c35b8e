#include "tesseract/digit_groups.hpp"

#include <algorithm>
#include <string>

#include <opencv2/imgproc.hpp>

#include "grids/page_image.hpp"
#include "lines/stats.hpp"

namespace orvanta::pagemind {

namespace {

// How much wider than the gaps between the other digits a group's gap is.
constexpr double GROUP_GAP_K = 2.0;
// The narrowest group gap, as a share of the word's height: no space at all
// is narrower.
constexpr double GROUP_GAP_MIN_H = 0.15;
// Fewest gaps between digits of one group to measure a group gap against.
constexpr int MIN_PLAIN_GAPS = 2;
// Shares of a word's box as dark as its strokes and as its paper.
constexpr double STROKE_SHARE = 0.05;
constexpr double PAPER_SHARE = 0.9;

// The whole digits of an amount and where its fraction starts, or -1 when
// the word is no plain amount ("2500,00", "12000", not "287-45", "1.5").
int whole_digits(const std::string& t) {
  size_t n = 0;
  while (n < t.size() && t[n] >= '0' && t[n] <= '9') ++n;
  if (n < 4) return -1;
  if (n == t.size()) return static_cast<int>(n);
  if (t[n] != ',' && t[n] != '.') return -1;
  size_t k = n + 1;
  while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k;
  if (k != t.size() || k - n - 1 < 1 || k - n - 1 > 2) return -1;
  return static_cast<int>(n);
}

// The runs of inked columns of `box`, left to right: [first, last] each.
// Ink is the grey halfway from the strokes' to the paper's: the blur of a
// photo joins neighbouring digits by fainter grey than that.
std::vector<std::pair<int, int>> glyph_runs(const cv::Mat& gray, const cv::Rect& box) {
  const int stroke = detail::grey_at_share(gray(box), STROKE_SHARE);
  const int paper = detail::grey_at_share(gray(box), PAPER_SHARE);
  cv::Mat bw;
  cv::threshold(gray(box), bw, (stroke + paper) / 2.0, 255, cv::THRESH_BINARY_INV);
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < bw.cols; ++x) {
    if (cv::countNonZero(bw.col(x)) == 0) continue;
    if (!runs.empty() && runs.back().second == box.x + x - 1) runs.back().second = box.x + x;
    else runs.emplace_back(box.x + x, box.x + x);
  }
  return runs;
}

}  // namespace

std::vector<TsvRow> split_digit_groups(std::vector<TsvRow> rows, const cv::Mat& image) {
  // (most pages hold no amount of four digits: the grey page is made only
  // for one that does)
  if (std::none_of(rows.begin(), rows.end(), [](const TsvRow& r) { return r.level == 5 && whole_digits(r.text) >= 0; }))
    return rows;
  const cv::Mat gray = detail::to_gray8(image);
  if (gray.empty()) return rows;
  std::vector<TsvRow> out;
  out.reserve(rows.size());
  for (TsvRow& r : rows) {
    const int whole = r.level == 5 ? whole_digits(r.text) : -1;
    const cv::Rect box = cv::Rect(r.left, r.top, r.width, r.height) & cv::Rect(0, 0, gray.cols, gray.rows);
    if (whole < 0 || box.empty() || box.height < 8) {
      out.push_back(std::move(r));
      continue;
    }
    const auto runs = glyph_runs(gray, box);
    if (runs.size() != r.text.size()) {
      out.push_back(std::move(r));
      continue;
    }
    // Gap k stands after glyph k. A group space belongs after the digits
    // that leave groups of three up to the fraction.
    std::vector<bool> group(runs.size(), false);
    for (int p = whole - 3; p > 0; p -= 3) group[static_cast<size_t>(p - 1)] = true;
    auto gap = [&](int k) {
      return double(runs[static_cast<size_t>(k) + 1].first - runs[static_cast<size_t>(k)].second - 1);
    };
    std::vector<double> plain;
    for (int k = 0; k + 1 < whole; ++k)
      if (!group[static_cast<size_t>(k)]) plain.push_back(gap(k));
    if (static_cast<int>(plain.size()) < MIN_PLAIN_GAPS) {
      out.push_back(std::move(r));
      continue;
    }
    const double usual = std::max(1.0, detail::median(plain));
    bool parted = true;
    for (int k = 0; k + 1 < whole && parted; ++k) {
      if (!group[static_cast<size_t>(k)]) continue;
      parted = gap(k) >= GROUP_GAP_K * usual && gap(k) >= GROUP_GAP_MIN_H * box.height;
    }
    if (!parted) {
      out.push_back(std::move(r));
      continue;
    }
    size_t from = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
      if (k + 1 < runs.size() && !group[k]) continue;
      TsvRow part = r;
      part.text = r.text.substr(from, k + 1 - from);
      part.left = runs[from].first;
      part.width = runs[k].second + 1 - runs[from].first;
      out.push_back(std::move(part));
      from = k + 1;
    }
  }
  return out;
}

}  // namespace orvanta::pagemind
