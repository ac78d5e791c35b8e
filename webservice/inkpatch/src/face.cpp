// Which face a page is printed in, told by its letters' shapes.
//
// Set at the height of its letters, a line of a sans face and a line of a
// serif face differ in width by less than the slack of a recognition box: a
// box a few pixels taller than the ink makes the serif face, drawn that tall,
// as wide as the sans print, and a form's short cells give the width little to
// go on. The shapes differ plainly: each word's ink is set beside the word
// drawn in either face, both scaled to the word's own ink box, and the face
// whose drawing overlays the ink more closely wins the word; the page goes to
// the face that wins three quarters of its letters.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "detail.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::inkpatch {

namespace {

constexpr int GRID_H = 32;  // rows the word and its drawings are compared at

// The tight box of the non-zero pixels of a mask; empty when there are none.
cv::Rect ink_box(const cv::Mat& mask) {
  std::vector<cv::Point> pts;
  cv::findNonZero(mask, pts);
  return pts.empty() ? cv::Rect() : cv::boundingRect(pts);
}

// The mask's ink box scaled to `size`, softened a little so that a stroke a
// pixel off still overlays.
cv::Mat on_grid(const cv::Mat& mask, const cv::Rect& box, const cv::Size& size) {
  cv::Mat f, out;
  mask(box).convertTo(f, CV_32F, 1.0 / 255);
  cv::resize(f, out, size, 0, 0, cv::INTER_AREA);
  cv::GaussianBlur(out, out, cv::Size(0, 0), 0.8);
  return out;
}

// How closely two grids overlay: their normalised correlation.
double likeness(const cv::Mat& a, const cv::Mat& b) {
  cv::Scalar ma, sa, mb, sb;
  cv::meanStdDev(a, ma, sa);
  cv::meanStdDev(b, mb, sb);
  if (sa[0] <= 1e-9 || sb[0] <= 1e-9) return 0.0;
  cv::Mat da = a - ma[0], db = b - mb[0];
  return cv::mean(da.mul(db))[0] / (sa[0] * sb[0]);
}

// The word drawn in `family` as tall as `ink_h`, as a mask.
std::optional<cv::Mat> drawn(const std::string& word, int ink_h, const std::string& family) {
  const FontPtr font = _size_for_height(word, ink_h, false, false, family).first;
  if (!font) return std::nullopt;
  const InkBox b = font->text_box(word);
  const int w = b.right - b.left, h = b.bottom - b.top;
  if (w <= 0 || h <= 0) return std::nullopt;
  cv::Mat canvas(h + 2, w + 2, CV_32F, cv::Scalar(0.0));
  font->draw(canvas, 1 - b.left, 1 - b.top, word, cv::Scalar(1.0));
  cv::Mat mask;
  cv::threshold(canvas, mask, 0.5, 255, cv::THRESH_BINARY);
  mask.convertTo(mask, CV_8U);
  return mask;
}

}  // namespace

std::optional<std::string> _face_by_shapes(const std::vector<LineFragment>& lines, const cv::Mat& img, double OW,
                                           double OH) {
  if (OW <= 0 || OH <= 0 || img.empty()) return std::nullopt;
  const int W = img.cols, H = img.rows;
  double sans = 0, serif = 0;  // letters won by each face
  for (const auto& l : lines) {
    const auto words = orvanta::text::split_ws(l.text);
    if (words.size() != l.words.size()) continue;
    const Box b{std::max(0, static_cast<int>(l.bbox[0] / OW * W)), std::max(0, static_cast<int>(l.bbox[1] / OH * H)),
                std::min(W, static_cast<int>(l.bbox[2] / OW * W)), std::min(H, static_cast<int>(l.bbox[3] / OH * H))};
    if (b[2] - b[0] < 24 || b[3] - b[1] < 8) continue;
    const Rgb paper = _paper_color(img, b, 2);
    const Rgb ink = _ink_color(img, b, paper);
    const double paper_l = lightness(paper);
    if (lightness(ink) >= paper_l) continue;  // light print on a dark ground: too rare to weigh
    const EvenedBox even = _even_light(img, b, paper_l, true);
    const double contrast = paper_l - even.ink_l;
    if (contrast < 32) continue;
    const cv::Mat rules = _rule_mask(img, b, paper_l, true);
    const cv::Mat mask = _ink_mask(even.grey, paper_l, contrast, rules);
    for (size_t k = 0; k < words.size(); ++k) {
      // Words of letters and digits only: a mark or a quote misread is drawn
      // unlike the ink in either face.
      const std::u32string u = orvanta::text::to_u32(words[k]);
      if (u.size() < 3 || !std::all_of(u.begin(), u.end(), [](char32_t c) { return orvanta::text::is_alnum(c); }))
        continue;
      const int xa = std::max(b[0], static_cast<int>(l.words[k].first / OW * W)) - b[0];
      const int xb = std::min(b[2], static_cast<int>(std::ceil(l.words[k].second / OW * W))) - b[0];
      if (xb - xa < 8) continue;
      const cv::Mat cut = mask(cv::Range::all(), cv::Range(xa, xb));
      const cv::Rect seen = ink_box(cut);
      if (seen.height < 8 || seen.width < 8) continue;
      const cv::Size grid(std::max(8, static_cast<int>(std::lround(GRID_H * double(seen.width) / seen.height))), GRID_H);
      const cv::Mat scan = on_grid(cut, seen, grid);
      double score[2] = {0, 0};
      bool both = true;
      const char* faces[2] = {"sans", "serif"};
      for (int f = 0; f < 2 && both; ++f) {
        const auto d = drawn(words[k], seen.height, faces[f]);
        const cv::Rect db = d ? ink_box(*d) : cv::Rect();
        if (db.empty()) {
          both = false;
          break;
        }
        score[f] = likeness(scan, on_grid(*d, db, grid));
      }
      if (!both) continue;
      (score[0] > score[1] ? sans : serif) += static_cast<double>(u.size());
    }
  }
  // Too few letters, or no plain winner (a handful of lines of a faded
  // photo, where the words' shapes split), tell nothing.
  if (sans + serif < 20 || std::max(sans, serif) < 3 * std::min(sans, serif)) return std::nullopt;
  return sans > serif ? "sans" : "serif";
}

}  // namespace orvanta::inkpatch
