#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "orvanta/textpass/textpass.hpp"
#include "page_ink.hpp"
#include "picture.hpp"

namespace orvanta::textpass {

std::pair<double, double> _rot_pt(double x, double y, double cx, double cy, double deg) {
  const double a = deg * std::numbers::pi / 180.0;
  const double ca = std::cos(a), sa = std::sin(a);
  const double dx = x - cx, dy = y - cy;
  return {(cx + dx * ca) + dy * sa, (cy - dx * sa) + dy * ca};
}

namespace {

// Text extraction takes words for neighbours on a line only while the gap
// between them stays under about the type's height: a justified line whose
// blanks are wide falls apart into words, each a line of its own. Such a gap
// is closed by its two words reaching into it from both sides, in proportion
// to their lengths, a word by no more than MAX_WORD_REACH of its own length.
// (A line that climbs across the page is kept readable where it is written.)
constexpr double MAX_WORD_GAP = 0.9;    // of the line's height
constexpr double MAX_WORD_REACH = 0.8;  // of a word's own length, into each gap

void close_wide_gaps(PlacedTextLine& p) {
  const double height = p.y2 - p.y1;
  if (p.x2 - p.x1 <= 0 || height <= 0) return;
  for (size_t k = 0; k + 1 < p.words.size(); ++k) {
    WordSpan& left = p.words[k];
    WordSpan& right = p.words[k + 1];
    const double gap = right.start - left.end;
    const double lw = left.end - left.start, rw = right.end - right.start;
    if (gap <= MAX_WORD_GAP * height || lw + rw <= 0) continue;
    const double need = gap - MAX_WORD_GAP * height;
    left.end += std::min(need * lw / (lw + rw), MAX_WORD_REACH * lw);
    right.start -= std::min(need * rw / (lw + rw), MAX_WORD_REACH * rw);
  }
}

}  // namespace

std::vector<PlacedTextLine> place_text_lines(const LayoutPage& lp, int raster_w, int raster_h, const PageInk* ink) {
  const int lw = std::max(1, lp.width_px != 0 ? lp.width_px : raster_w);
  const int lh = std::max(1, lp.height_px != 0 ? lp.height_px : raster_h);
  const double kx = double(raster_w) / lw, ky = double(raster_h) / lh;
  const double skew = lp.skew_deg;
  const double cx = lw / 2.0, cy = lh / 2.0;
  std::vector<PlacedTextLine> placed;
  auto lines = _layout_text_lines(lp, ink);
  for (auto& l : lines) {
    for (auto& w : l.words) w = {w.start * kx, w.end * kx};
    if (skew == 0.0) {
      placed.push_back({l.x1 * kx, l.y1 * ky, l.x2 * kx, l.y2 * ky, std::move(l.text), l.tilt, std::move(l.words)});
    } else {
      // Recognition read a copy turned by the skew; carry the baseline's start
      // back onto the unturned raster and let the text lean by the skew.
      const auto [bx, by] = _rot_pt(l.x1, l.y2, cx, cy, -skew);
      placed.push_back({bx * kx, by * ky - (l.y2 - l.y1) * ky, bx * kx + (l.x2 - l.x1) * kx, by * ky,
                        std::move(l.text), skew + l.tilt, std::move(l.words)});
    }
  }
  for (auto& p : placed) close_wide_gaps(p);
  return placed;
}

Bytes _textlayer_page_bytes(const cv::Mat& image, const LayoutPage& lp, double w_pt, double h_pt, int jpeg_quality,
                            const std::optional<Bytes>& jpeg_bytes) {
  if (image.empty()) throw std::invalid_argument("страница PDF: пустое изображение");
  const int w = image.cols, h = image.rows;
  const PageInk ink(image, lp);
  const auto lines = place_text_lines(lp, w, h, &ink);
  const bool gray = picture_mode(image) == "L";
  Bytes jpeg;
  if (jpeg_bytes) {
    jpeg = *jpeg_bytes;
  } else {
    jpeg = encode_jpeg(gray ? image : to_rgb(image), jpeg_quality);
  }
  return _build_textlayer_page_pdf(jpeg, w, h, w_pt, h_pt, lines, gray);
}

}  // namespace orvanta::textpass
