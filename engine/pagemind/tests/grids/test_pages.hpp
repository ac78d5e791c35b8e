// Real-looking page images drawn by the tests: ruled tables (straight, bent,
// turned), a fold line, a blank form, a coloured seal and a photo block.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace orvanta::pagemind::testpages {

inline cv::Mat blank(int w, int h, int paper = 255) { return cv::Mat(h, w, CV_8UC3, cv::Scalar(paper, paper, paper)); }

// A line `t` pixels thick centred on row `y` (rows y - t/2 ...), columns x0..x1.
inline void hline(cv::Mat& img, int y, int x0, int x1, int t = 3, cv::Scalar ink = cv::Scalar(20, 20, 20)) {
  cv::rectangle(img, cv::Point(x0, y - t / 2), cv::Point(x1, y - t / 2 + t - 1), ink, cv::FILLED);
}
inline void vline(cv::Mat& img, int x, int y0, int y1, int t = 3, cv::Scalar ink = cv::Scalar(20, 20, 20)) {
  cv::rectangle(img, cv::Point(x - t / 2, y0), cv::Point(x - t / 2 + t - 1, y1), ink, cv::FILLED);
}

inline void text(cv::Mat& img, const std::string& s, int x, int baseline, double scale = 0.9,
                 cv::Scalar ink = cv::Scalar(25, 25, 25)) {
  cv::putText(img, s, cv::Point(x, baseline), cv::FONT_HERSHEY_SIMPLEX, scale, ink, 2, cv::LINE_AA);
}

// A few lines of running text between rows y0 and y1, columns x0..x1.
inline void prose(cv::Mat& img, int x0, int x1, int y0, int y1, int pitch = 45) {
  static const char* words[] = {"The", "contract", "is", "signed", "by", "both", "parties", "on", "the", "date",
                                "given", "below", "and", "holds", "for", "one", "year"};
  int k = 0;
  for (int y = y0 + 30; y < y1; y += pitch) {
    int x = x0;
    while (true) {
      const std::string w = words[k++ % 17];
      const int ww = cv::getTextSize(w, cv::FONT_HERSHEY_SIMPLEX, 0.9, 2, nullptr).width;
      if (x + ww > x1) break;
      text(img, w, x, y);
      x += ww + 18;
    }
  }
}

struct Table {
  std::vector<int> rows{300, 380, 460, 540, 620, 700};
  std::vector<int> cols{200, 500, 800, 1100, 1500};
};

// A fully ruled table drawn with 3-pixel lines and text in its cells.
inline cv::Mat ruled_table_page(const Table& t = {}, int w = 1700, int h = 2200) {
  cv::Mat img = blank(w, h);
  for (int y : t.rows) hline(img, y, t.cols.front(), t.cols.back());
  for (int x : t.cols) vline(img, x, t.rows.front(), t.rows.back());
  for (size_t r = 0; r + 1 < t.rows.size(); ++r)
    for (size_t c = 0; c + 1 < t.cols.size(); ++c)
      text(img, "Item " + std::to_string(r * 10 + c), t.cols[c] + 20, t.rows[r] + 50);
  prose(img, 200, 1500, 800, 1200);
  return img;
}

// The same table with every horizontal rule bent into a wave.
inline cv::Mat wavy_table_page(const Table& t = {}, double amp = 10.0, double period = 400.0, int w = 1700,
                               int h = 2200) {
  cv::Mat img = blank(w, h);
  for (int y : t.rows) {
    for (int x = t.cols.front(); x <= t.cols.back(); ++x) {
      const double yc = y + amp * std::sin(2 * CV_PI * (x - t.cols.front()) / period);
      const double yn = y + amp * std::sin(2 * CV_PI * (x + 1 - t.cols.front()) / period);
      const int a = int(std::lround(std::min(yc, yn))) - 1, b = int(std::lround(std::max(yc, yn))) + 1;
      cv::rectangle(img, cv::Point(x, a), cv::Point(x, b), cv::Scalar(20, 20, 20), cv::FILLED);
    }
  }
  for (int x : t.cols) vline(img, x, t.rows.front() - int(amp), t.rows.back() + int(amp));
  for (size_t r = 0; r + 1 < t.rows.size(); ++r)
    for (size_t c = 0; c + 1 < t.cols.size(); ++c)
      text(img, "Item " + std::to_string(r * 10 + c), t.cols[c] + 20, t.rows[r] + 50);
  return img;
}

// The image turned by `deg` degrees about its centre, white outside.
inline cv::Mat rotated(const cv::Mat& img, double deg) {
  const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(img.cols / 2.0f, img.rows / 2.0f), deg, 1.0);
  cv::Mat out;
  cv::warpAffine(img, out, m, img.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
  return out;
}

// A letter page with two text columns and, optionally, a dark fold line at
// columns fold_x .. fold_x + 1 from top to bottom.
inline cv::Mat letter_page(int fold_x = -1, int w = 1200, int h = 1600) {
  cv::Mat img = blank(w, h, 250);
  prose(img, 80, 520, 100, 1500);
  prose(img, 680, 1120, 100, 1500);
  if (fold_x >= 0) cv::rectangle(img, cv::Point(fold_x, 0), cv::Point(fold_x + 1, h - 1), cv::Scalar(70, 70, 70), cv::FILLED);
  return img;
}

// Box (left, top, right, bottom) of a text drawn by text() at x, baseline.
inline std::array<int, 4> text_box(const std::string& s, int x, int baseline, double scale = 0.9) {
  int base = 0;
  const cv::Size sz = cv::getTextSize(s, cv::FONT_HERSHEY_SIMPLEX, scale, 2, &base);
  return {x, baseline - sz.height, x + sz.width, baseline + base};
}

// A red round seal: a thick ring and red lettering inside, over the lines
// of a signature block, with the letter's body text further up.
inline cv::Mat sealed_page(cv::Point centre = {1000, 1200}, int radius = 150, int w = 1700, int h = 2200) {
  cv::Mat img = blank(w, h);
  prose(img, 200, 1500, 300, 800);
  prose(img, 200, 1500, centre.y - 80, centre.y + 60);
  const cv::Scalar red(200, 30, 40);  // RGB
  cv::circle(img, centre, radius, red, 6, cv::LINE_AA);
  cv::circle(img, centre, radius - 30, red, 3, cv::LINE_AA);
  cv::putText(img, "STAMP", centre + cv::Point(-80, 15), cv::FONT_HERSHEY_SIMPLEX, 1.6, red, 4, cv::LINE_AA);
  return img;
}

// A photo-like block: a shaded landscape with grain, hills and a sun.
inline void photo_block(cv::Mat& img, cv::Rect r) {
  cv::Mat roi = img(r);
  cv::RNG rng(7);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const int n = rng.uniform(-12, 12);
      roi.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(70 + 60 * y / r.height + n),
                                          cv::saturate_cast<uchar>(110 + 50 * y / r.height + n),
                                          cv::saturate_cast<uchar>(190 - 40 * y / r.height + n));
    }
  std::vector<cv::Point> hills;
  for (int x = 0; x <= r.width; x += 20)
    hills.emplace_back(x, int(r.height * (0.55 + 0.12 * std::sin(x / 60.0) + 0.05 * std::sin(x / 17.0))));
  hills.emplace_back(r.width, r.height);
  hills.emplace_back(0, r.height);
  cv::fillPoly(roi, std::vector<std::vector<cv::Point>>{hills}, cv::Scalar(40, 80, 35));
  cv::circle(roi, cv::Point(r.width * 3 / 4, r.height / 4), r.height / 9, cv::Scalar(240, 210, 90), cv::FILLED);
  for (int i = 0; i < 25; ++i) {
    const cv::Point p(rng.uniform(0, r.width), rng.uniform(r.height * 2 / 3, r.height));
    cv::circle(roi, p, rng.uniform(8, 30), cv::Scalar(20, rng.uniform(50, 110), 25), cv::FILLED);
  }
}

}  // namespace orvanta::pagemind::testpages
