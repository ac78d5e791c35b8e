// Synthetic A4 pages at 300 dpi for the table tests and the benchmark: ruled
// and borderless tables and prose drawn with OpenCV's Hershey font, with the
// box of every drawn word kept as a Tesseract-style word.
#pragma once

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "orvanta/layout/records.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind::fixtures {

inline constexpr int PAGE_W = 2480, PAGE_H = 3508;
inline constexpr int FONT = cv::FONT_HERSHEY_SIMPLEX;
inline constexpr double SCALE = 1.4;
inline constexpr int THICK = 3;

struct Page {
  cv::Mat rgb = cv::Mat(PAGE_H, PAGE_W, CV_8UC3, cv::Scalar(255, 255, 255));
  std::vector<TessWord> words;
  int next_line = 1;
};

inline int text_height() {
  int base = 0;
  return cv::getTextSize("Hg", FONT, SCALE, THICK, &base).height;
}

// Draws the words of `text` from x on the baseline y; returns the right edge.
inline int put_text(Page& p, const std::string& text, int x, int y) {
  const int line = p.next_line++;
  for (const auto& w : orvanta::text::split_ws(text)) {
    int base = 0;
    const cv::Size sz = cv::getTextSize(w, FONT, SCALE, THICK, &base);
    cv::putText(p.rgb, w, {x, y}, FONT, SCALE, cv::Scalar(20, 20, 20), THICK, cv::LINE_AA);
    p.words.push_back(TessWord{{x, y - sz.height - 2, x + sz.width, y + base}, w, 0.93, {1, 1, line}});
    x += sz.width + sz.height * 6 / 10;
  }
  return x;
}

inline int text_width(const std::string& text) {
  int x = 0;
  for (const auto& w : orvanta::text::split_ws(text)) {
    int base = 0;
    const cv::Size sz = cv::getTextSize(w, FONT, SCALE, THICK, &base);
    x += sz.width + sz.height * 6 / 10;
  }
  return x;
}

inline void rule(Page& p, int x1, int y1, int x2, int y2) {
  cv::line(p.rgb, {x1, y1}, {x2, y2}, cv::Scalar(0, 0, 0), 3);
}

// A prose paragraph of `lines` lines from (x, y), `width` wide; returns the
// y below it.
inline int prose(Page& p, int x, int y, int width, int lines, int seed = 0) {
  static const char* vocab[] = {"the", "report", "covers", "annual", "figures", "of", "our",
                                "northern", "branch", "and", "shows", "steady", "growth", "in",
                                "sales", "while", "costs", "remained", "stable", "over", "time"};
  const int step = text_height() * 2;
  int k = seed;
  for (int l = 0; l < lines; ++l) {
    std::string line;
    while (true) {
      std::string next = line.empty() ? vocab[k % 21] : line + " " + vocab[k % 21];
      if (text_width(next) > width) break;
      line = next;
      ++k;
    }
    put_text(p, line, x, y + step * l + text_height());
  }
  return y + step * lines;
}

// A fully ruled table; cell (r, c) holds texts[r][c]. With `merged_header`
// the first row is one cell over all columns (no inner rules), holding
// texts[0][0] at its left.
inline cv::Rect ruled_table(Page& p, int x0, int y0, const std::vector<int>& col_w, int row_h,
                            const std::vector<std::vector<std::string>>& texts, bool merged_header) {
  std::vector<int> xs{x0};
  for (int w : col_w) xs.push_back(xs.back() + w);
  const int nrow = static_cast<int>(texts.size());
  std::vector<int> ys;
  for (int r = 0; r <= nrow; ++r) ys.push_back(y0 + r * row_h);
  for (int y : ys) rule(p, xs.front(), y, xs.back(), y);
  for (size_t c = 0; c < xs.size(); ++c) {
    const bool inner = c != 0 && c + 1 != xs.size();
    rule(p, xs[c], (merged_header && inner) ? ys[1] : ys.front(), xs[c], ys.back());
  }
  const int base_off = (row_h + text_height()) / 2;
  for (int r = 0; r < nrow; ++r) {
    for (size_t c = 0; c < texts[r].size(); ++c) {
      if (texts[r][c].empty()) continue;
      put_text(p, texts[r][c], xs[c] + 20, ys[r] + base_off);
    }
  }
  return {xs.front(), ys.front(), xs.back() - xs.front(), ys.back() - ys.front()};
}

// A table without rules: columns start at the given x positions.
inline cv::Rect borderless_table(Page& p, int y0, const std::vector<int>& col_x, int row_step,
                                 const std::vector<std::vector<std::string>>& texts) {
  int right = 0;
  for (size_t r = 0; r < texts.size(); ++r) {
    for (size_t c = 0; c < texts[r].size(); ++c) {
      right = std::max(right, put_text(p, texts[r][c], col_x[c], y0 + static_cast<int>(r) * row_step + text_height()));
    }
  }
  return {col_x.front(), y0, right - col_x.front(), static_cast<int>(texts.size()) * row_step};
}

}  // namespace orvanta::pagemind::fixtures
