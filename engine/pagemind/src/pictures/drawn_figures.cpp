// Figures drawn in lines (charts, plots, diagrams): one large connected
// stroke that carries most of the ink around it, much of it slanted or
// curved, with hardly a readable word on it. OCR reads such a drawing as
// garbage text and its gridlines as typed blanks, so the page keeps it as a
// picture instead.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "orvanta/layout/components.hpp"
#include "orvanta/layout/text.hpp"
#include "pictures/pictures.hpp"

namespace orvanta::pagemind {

namespace {

// A word that reads as a word: at least three letters and nothing else
// between its leading and trailing punctuation, read with some confidence.
bool readable_word(const TessWord& w) {
  if (!(w.score >= detail::FIGURE_WORD_MIN_SCORE)) return false;
  const std::u32string t = text::to_u32(text::strip(w.text));
  size_t a = 0, b = t.size();
  while (a < b && !text::is_alnum(t[a])) ++a;
  while (b > a && !text::is_alnum(t[b - 1])) --b;
  if (b - a < 3) return false;
  for (size_t i = a; i < b; ++i)
    if (!text::is_letter(t[i])) return false;
  return true;
}

bool has_letter(const std::string& s) {
  for (char32_t c : text::to_u32(s))
    if (text::is_letter(c)) return true;
  return false;
}

}  // namespace

std::vector<BoxF> _drawn_figures(const cv::Mat& mask, const std::vector<BoxF>& claimed, double char_h, int dpi,
                                 const std::vector<TessWord>& words) {
  std::vector<BoxF> out;
  if (mask.empty() || dpi <= 0 || words.empty()) return out;
  cv::Mat ink = mask != 0;
  for (const BoxF& b : claimed) {
    const cv::Rect r = cv::Rect(cv::Point(int(std::floor(b[0])), int(std::floor(b[1]))),
                                cv::Point(int(std::ceil(b[2])), int(std::ceil(b[3])))) &
                       cv::Rect(0, 0, ink.cols, ink.rows);
    if (!r.empty()) ink(r).setTo(0);
  }
  const double ch = std::max(char_h, 8.0);
  const double min_side = std::max(double(dpi), 10.0 * ch);
  // Most pages hold no mark that large: they are told so band by band of
  // rows, without labelling every pixel of the page.
  const auto comps = mask_components(ink, 8);
  if (std::none_of(comps.begin(), comps.end(),
                   [&](const MaskComponent& c) { return c.w >= min_side && c.h >= min_side; }))
    return out;
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
  const int run = std::max(8, int(std::lround(2.0 * ch)));
  const cv::Mat h_kernel = cv::getStructuringElement(cv::MORPH_RECT, {run, 1});
  const cv::Mat v_kernel = cv::getStructuringElement(cv::MORPH_RECT, {1, run});
  for (int i = 1; i < n; ++i) {
    const cv::Rect r(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                     stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    const double own = stats.at<int>(i, cv::CC_STAT_AREA);
    if (r.width < min_side || r.height < min_side) continue;
    // Lines, not a filled shape or a photo.
    if (own > detail::FIGURE_MAX_INK * r.area()) continue;
    // The drawing, not a frame or rule around text, holds the ink of its box.
    if (own < detail::FIGURE_MIN_OWN_INK * cv::countNonZero(ink(r))) continue;
    // Curves and slanted strokes: a ruled grid or a frame is all straight
    // horizontal and vertical runs.
    const cv::Mat comp = labels(r) == i;
    cv::Mat hor, ver;
    cv::morphologyEx(comp, hor, cv::MORPH_OPEN, h_kernel);
    cv::morphologyEx(comp, ver, cv::MORPH_OPEN, v_kernel);
    const cv::Mat rest = comp & ~(hor | ver);
    if (cv::countNonZero(rest) < detail::FIGURE_MIN_SLANTED * own) continue;
    BoxF box{double(r.x), double(r.y), double(r.x + r.width), double(r.y + r.height)};
    double readable = 0.0;
    for (const TessWord& w : words) {
      const double cx = (double(w.box[0]) + w.box[2]) / 2.0, cy = (double(w.box[1]) + w.box[3]) / 2.0;
      if (box[0] <= cx && cx <= box[2] && box[1] <= cy && cy <= box[3] && readable_word(w))
        readable += (double(w.box[2]) - w.box[0]) * (double(w.box[3]) - w.box[1]);
    }
    if (readable / std::max(1.0, double(r.area())) >= detail::PHOTO_TEXT_COVER) continue;
    // The figure's own numbers (axis values) beside it go with it.
    const double gap = 1.5 * ch;
    const BoxF core = box;
    for (const TessWord& w : words) {
      if (has_letter(w.text) || text::strip(w.text).empty()) continue;
      const double dx = std::max({0.0, core[0] - w.box[2], w.box[0] - core[2]});
      const double dy = std::max({0.0, core[1] - w.box[3], w.box[1] - core[3]});
      if (dx > gap || dy > gap) continue;
      box = {std::min(box[0], double(w.box[0])), std::min(box[1], double(w.box[1])),
             std::max(box[2], double(w.box[2])), std::max(box[3], double(w.box[3]))};
    }
    out.push_back(box);
  }
  return out;
}

}  // namespace orvanta::pagemind
