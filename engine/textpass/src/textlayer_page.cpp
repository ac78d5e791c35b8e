#include <algorithm>
#include <cmath>
#include <limits>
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

// Text extraction takes text for one line only while its baseline stays
// within half the type's height of where the line began, and words for
// neighbours on a line only while the gap between them stays under about the
// type's height. A long line that climbs more than that across the page (a
// scan turned by a degree or more) comes apart in pieces, cut inside words
// and read out of order; a justified line whose blanks are wide falls apart
// into words, each a line of its own.
constexpr double MAX_CLIMB = 0.45;      // of the line's height, over its length
constexpr double MAX_WORD_GAP = 0.9;    // of the line's height
constexpr double MAX_WORD_REACH = 0.8;  // of a word's own length, into each gap
// Lines turned further than this (degrees) are text set at an angle, which
// extraction follows along its own direction; they are written as they stand.
constexpr double MAX_FLATTENED_DEG = 10.0;
// How much taller than its type a flattened line may stand.
constexpr double MAX_GROWTH = 1.4;

// A gap wider than MAX_WORD_GAP is closed by its two words reaching into it
// from both sides. A line that climbs more than MAX_CLIMB runs flatter,
// turned about its middle, and as much taller as it then strays from the
// scan at its ends, so that its type stays inside its box all along and the
// line still climbs no more than its own (larger) height allows. It grows by
// no more than MAX_GROWTH, nor by more than `room` (the space to the nearest
// lines above and below; none for a line with another beside it), lest
// extraction take part of it for theirs or read a column's lines, grown
// unequally, as separate blocks.
void keep_readable(PlacedTextLine& p, double room) {
  const double length = p.x2 - p.x1, height = p.y2 - p.y1;
  if (length <= 0 || height <= 0) return;
  // Each gap is closed by its two words in proportion to their lengths, a
  // word reaching into it by no more than MAX_WORD_REACH of its own length.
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
  const double a = p.deg * std::numbers::pi / 180.0;
  const double climb = length * std::fabs(std::tan(a));
  if (climb <= MAX_CLIMB * height || std::fabs(p.deg) > MAX_FLATTENED_DEG) return;
  const double tall =
      std::min({(height + climb) / (1.0 + MAX_CLIMB), MAX_GROWTH * height, height + std::max(room, 0.0)});
  const double b = std::copysign(std::atan(MAX_CLIMB * tall / length), a);
  // The middle of the type's band, halfway along the line.
  const double mx = p.x1 + length / 2.0 * std::cos(a) + height / 2.0 * std::sin(a);
  const double my = p.y2 + length / 2.0 * std::sin(a) - height / 2.0 * std::cos(a);
  p.x1 = mx - length / 2.0 * std::cos(b) - tall / 2.0 * std::sin(b);
  p.y2 = my - length / 2.0 * std::sin(b) + tall / 2.0 * std::cos(b);
  p.x2 = p.x1 + length;
  p.y1 = p.y2 - tall;
  p.deg = b * 180.0 / std::numbers::pi;
}

// The space between each line and the nearest lines above and below it that
// share some of its width, in the layout's own frame; infinite where there is
// none, nothing for a line with another beside it on the same row.
std::vector<double> vertical_room(const std::vector<TextLayerLine>& lines) {
  std::vector<double> room(lines.size(), std::numeric_limits<double>::infinity());
  for (size_t i = 0; i < lines.size(); ++i) {
    for (size_t j = 0; j < lines.size(); ++j) {
      const auto &a = lines[i], &b = lines[j];
      if (i == j) continue;
      if (std::min(a.x2, b.x2) <= std::max(a.x1, b.x1)) {
        const double shared = std::min(a.y2, b.y2) - std::max(a.y1, b.y1);
        if (shared > 0.5 * std::min(a.y2 - a.y1, b.y2 - b.y1)) room[i] = 0.0;
        continue;
      }
      const double gap = b.y1 >= (a.y1 + a.y2) / 2.0 ? b.y1 - a.y2 : a.y1 - b.y2;
      room[i] = std::min(room[i], gap);
    }
  }
  return room;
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
  const std::vector<double> room = vertical_room(lines);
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
  for (size_t i = 0; i < placed.size(); ++i) keep_readable(placed[i], room[i] * ky);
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
