// A page as a scanner delivers it: tinted paper with uneven light and grain,
// ink that is not quite black, the sheet turned by a fraction of a degree,
// the optics' blur. The text is set straight first, so the tests know where
// every word stands and how large its letters are.
#pragma once

#include <random>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "fixtures.hpp"
#include "orvanta/layout/text.hpp"

namespace real_scan {

using namespace orvanta::inkpatch;

struct Options {
  int width = 2000, height = 900;
  int px = 50;                      // font size in pixels (12 pt at 300 dpi)
  std::string family = "serif";
  cv::Scalar paper{236, 230, 214};  // RGB
  cv::Scalar ink{35, 38, 62};
  double angle = 0.0;               // degrees, clockwise as seen on the page
  double blur = 0.8;
  double grain = 4.0;
  int left = 150, top = 150, step = 0;  // step 0: 1.6 x px between baselines
  double extra_space = 0;               // pixels added to every word space, as a justified line has them
};

// Three lines of a contract, the middle one retyped by the tests.
inline const std::vector<std::string> kContractLines = {
    "Настоящий договор заключён между сторонами",
    "Договор поставки товаров номер сорок два",
    "Покупатель обязуется принять и оплатить товар",
};

struct Word {
  std::string text;
  cv::Rect straight;  // ink box before the sheet was turned
};

struct Page {
  cv::Mat rgb;
  Options opt;
  std::vector<std::vector<Word>> lines;
  cv::Mat to_straight;  // 2 x 3 affine map from the page back to the straight sheet
};

inline Page make(const std::vector<std::string>& lines, const Options& opt = {}) {
  Page page;
  page.opt = opt;
  cv::Mat sheet(opt.height, opt.width, CV_8UC3, opt.paper);
  const FontPtr f = _font(false, false, opt.px, opt.family);
  const int step = opt.step > 0 ? opt.step : static_cast<int>(opt.px * 1.6);
  int baseline = opt.top + f->ascent();
  for (const auto& line : lines) {
    std::vector<Word> words;
    double x = opt.left;
    for (const auto& w : orvanta::text::split_ws(line)) {
      const InkBox b = f->text_box(w);
      const int oy = baseline - f->ascent();
      f->draw(sheet, x, oy, w, opt.ink);
      words.push_back({w, cv::Rect(static_cast<int>(std::floor(x)) + b.left, oy + b.top, b.right - b.left,
                                   b.bottom - b.top)});
      x += f->advance(w + " ") + opt.extra_space;
    }
    page.lines.push_back(words);
    baseline += step;
  }
  // Uneven light across the sheet, as a flatbed's lamp gives it.
  for (int y = 0; y < sheet.rows; ++y)
    for (int x = 0; x < sheet.cols; ++x) {
      const double k = 1.0 - 0.03 * (double(x) / sheet.cols) - 0.02 * (double(y) / sheet.rows);
      auto& p = sheet.at<cv::Vec3b>(y, x);
      for (int c = 0; c < 3; ++c) p[c] = cv::saturate_cast<uchar>(p[c] * k);
    }
  const cv::Point2f centre(opt.width / 2.0f, opt.height / 2.0f);
  const cv::Mat turn = cv::getRotationMatrix2D(centre, -opt.angle, 1.0);
  cv::warpAffine(sheet, page.rgb, turn, sheet.size(), cv::INTER_CUBIC, cv::BORDER_REPLICATE);
  cv::invertAffineTransform(turn, page.to_straight);
  if (opt.blur > 0) cv::GaussianBlur(page.rgb, page.rgb, cv::Size(0, 0), opt.blur);
  std::mt19937 rng(11);
  std::normal_distribution<double> grain(0.0, opt.grain);
  for (int y = 0; y < page.rgb.rows; ++y)
    for (int x = 0; x < page.rgb.cols; ++x) {
      auto& p = page.rgb.at<cv::Vec3b>(y, x);
      const double n = grain(rng);
      for (int c = 0; c < 3; ++c) p[c] = cv::saturate_cast<uchar>(p[c] + n + grain(rng) * 0.3);
    }
  return page;
}

// The page image turned back onto the straight sheet.
inline cv::Mat straighten(const Page& page, const cv::Mat& img) {
  cv::Mat out;
  cv::warpAffine(img, out, page.to_straight, img.size(), cv::INTER_CUBIC, cv::BORDER_REPLICATE);
  return out;
}

// The dense band of the letters (the x-height of lower-case text) inside `r`
// of a straight image, as image rows with fractions: rows whose ink reaches
// half the band's typical row. Ink is what lies nearer the ink than the paper.
struct Letters {
  double top = 0, bottom = 0;
  double height() const { return bottom - top; }
};
inline Letters letters_band(const cv::Mat& straight, const cv::Rect& r, double paper_l, double ink_l) {
  std::vector<double> p(static_cast<size_t>(r.height), 0.0);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const auto& px = straight.at<cv::Vec3b>(r.y + y, r.x + x);
      const double g = (px[0] + px[1] + px[2]) / 3.0;
      if ((paper_l - g) / (paper_l - ink_l) >= 0.5) p[size_t(y)] += 1;
    }
  const double peak = *std::max_element(p.begin(), p.end());
  std::vector<double> dense;
  for (double v : p)
    if (v >= peak / 4) dense.push_back(v);
  std::nth_element(dense.begin(), dense.begin() + long(dense.size() / 2), dense.end());
  const double level = dense[dense.size() / 2] / 2;
  // The longest run of rows at or above the level, with its crossings.
  size_t best_a = 0, best_b = 0;
  for (size_t a = 0; a < p.size();) {
    if (p[a] < level) {
      ++a;
      continue;
    }
    size_t b = a;
    while (b < p.size() && p[b] >= level) ++b;
    if (b - a > best_b - best_a) best_a = a, best_b = b;
    a = b;
  }
  double up = double(best_a), down = double(best_b);
  if (best_a > 0) up -= (p[best_a] - level) / (p[best_a] - p[best_a - 1]) - 0.5;
  if (best_b < p.size()) down += (p[best_b - 1] - level) / (p[best_b - 1] - p[best_b]) - 0.5;
  return {r.y + up, r.y + down};
}

// The letters' bands of a line's second word, retyped, and of its two
// neighbours, on a straight image of the page (`px`: the font size).
struct Retyped {
  Letters before, after, fresh;
};
inline Retyped retyped_bands(const cv::Mat& straight, const std::vector<Word>& words, int px, double paper_l,
                             double ink_l) {
  const cv::Rect line = words[0].straight | words[2].straight;
  auto band_of = [&](int x0, int x1) {
    return letters_band(straight, cv::Rect(x0, line.y - px / 3, x1 - x0, line.height + 2 * px / 3), paper_l, ink_l);
  };
  return {band_of(words[0].straight.x, words[0].straight.br().x),
          band_of(words[2].straight.x, words[2].straight.br().x),
          band_of(words[1].straight.x + 4, words[2].straight.x - 10)};
}

// The page saved as a picture in `dir` and marked up by the inkpatch program
// in Russian at full size: the markup of its page.
inline Json markup(const std::filesystem::path& dir, const cv::Mat& rgb) {
  const std::filesystem::path src = dir / "scan.png";
  fixtures::save_rgb(src, rgb);
  const fixtures::RunResult b = fixtures::inkpatch({"boxes", src.string(), (dir / "m").string(), "0", "4096", "rus"});
  if (b.status != 0) throw std::runtime_error("no markup: " + b.err);
  return Json::parse(fixtures::read_text(dir / "m" / "p0.json"));
}

// Before/after crops for a reviewer, in $INKPATCH_CROPS when it is set.
inline void save_crop(const std::string& name, const cv::Mat& before, const cv::Mat& after, const cv::Rect& r) {
  const char* dir = std::getenv("INKPATCH_CROPS");
  if (!dir || !*dir) return;
  const cv::Rect c = r & cv::Rect(0, 0, before.cols, before.rows);
  cv::Mat both;
  cv::vconcat(before(c), after(c), both);
  fixtures::save_rgb(std::filesystem::path(dir) / (name + ".png"), both);
}

}  // namespace real_scan
