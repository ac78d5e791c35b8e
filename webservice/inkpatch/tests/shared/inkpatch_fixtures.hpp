// Pages and documents made by tests: a scan-like Russian page drawn with
// inkpatch's own fonts, a small text PDF, and a private temporary folder.
// Shared by the tests of inkpatch and of the page editor; uses only inkpatch's
// public header (link the tests with inkpatch_lib).
#pragma once

#include "orvanta/testing/raw_files.hpp"

#include <stdlib.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "orvanta/inkpatch/inkpatch.hpp"

namespace fixtures {

namespace fs = std::filesystem;
using namespace orvanta::inkpatch;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "inkpatch-test-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_text(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

inline void save_rgb(const fs::path& p, const cv::Mat& rgb) {
  cv::Mat bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  cv::imwrite(p.string(), bgr);
}

struct ScanLine {
  std::string text;
  bool bold;
};

// A scan-like page: tinted paper with grain, coloured ink, Liberation Serif at
// about 12 pt for 200 dpi; the line boxes (x0, y0, x1, y1) of the upright page.
struct ScanPage {
  cv::Mat rgb;
  std::vector<cv::Rect> lines;
};

inline ScanPage make_scan_page(const std::vector<ScanLine>& lines, cv::Vec3b paper, cv::Vec3b ink,
                               int width = 1650, int height = 1200, int px = 36, double soften = 0.0) {
  ScanPage page;
  page.rgb = cv::Mat(height, width, CV_8UC3, cv::Scalar(paper[0], paper[1], paper[2]));
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 3.0);
  int y = 120;
  for (const auto& l : lines) {
    FontPtr f = _font(l.bold, false, px, "serif");
    const InkBox b = f->text_box(l.text);
    f->draw(page.rgb, 150 - b.left, y - b.top, l.text, cv::Scalar(ink[0], ink[1], ink[2]));
    page.lines.emplace_back(150, y, b.right - b.left, b.bottom - b.top);
    y += px * 2;
  }
  // A scanner's optics soften the print a little before the sensor adds grain.
  if (soften > 0) cv::GaussianBlur(page.rgb, page.rgb, cv::Size(0, 0), soften);
  for (int r = 0; r < page.rgb.rows; ++r)
    for (int c = 0; c < page.rgb.cols; ++c) {
      auto& p = page.rgb.at<cv::Vec3b>(r, c);
      const double n = noise(rng);
      for (int k = 0; k < 3; ++k) p[k] = cv::saturate_cast<uchar>(p[k] + n);
    }
  return page;
}

// A PDF of text pages in Helvetica, written object by object with its table
// of offsets; each page holds the lines given for it. Pages are A4 unless
// `sizes` gives a width and height in points for each.
inline std::string make_text_pdf(const std::vector<std::vector<std::string>>& pages,
                                 const std::vector<std::pair<double, double>>& sizes = {}) {
  std::vector<std::string> objs;
  const size_t n = pages.size();
  // 1 catalog, 2 pages, 3 font, then page + content per page.
  std::string kids;
  for (size_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objs.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (size_t i = 0; i < n; ++i) {
    std::string content = "BT /F1 14 Tf 72 760 Td 18 TL\n";
    for (const auto& line : pages[i]) content += "(" + line + ") Tj T*\n";
    content += "ET";
    const auto [w, h] = i < sizes.size() ? sizes[i] : std::make_pair(595.0, 842.0);
    auto num = [](double v) {
      char buf[32];
      const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
      return std::string(buf, end);
    };
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(w) + " " + num(h) +
                   "] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
    objs.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  return orvanta::testing::pdf_of_objects(objs);
}

}  // namespace fixtures
