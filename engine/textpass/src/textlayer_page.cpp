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

// Two lines side by side on a turned page are taken for rows apart where
// they share no more than this part of their height across the page, and
// stand this many line heights apart, end to end.
constexpr double MOST_SHARED = 0.1;
constexpr double LEAST_APART = 4.0;
// How far below the line above a moved line's top then stands, in its heights.
constexpr double PARTED = 0.05;

// How a placed line stands on the raster: its box across both ends, and
// where the bottom of its type runs along its slant.
struct Stand {
  double x1 = 0, x2 = 0, top = 0, bottom = 0, h = 0;
  double base_x = 0, base_y = 0, slope = 0;  // where its baseline starts, and its climb per pixel
  double bottom_at(double x) const { return base_y + (x - base_x) * slope; }
  double middle() const { return (top + bottom) / 2.0; }
};

Stand stand_of(const PlacedTextLine& l) {
  const double t = l.deg * std::numbers::pi / 180.0, len = l.x2 - l.x1, h = l.y2 - l.y1;
  const double ex = l.x1 + len * std::cos(t), ey = l.y2 + len * std::sin(t);
  return {std::min(l.x1, ex), std::max(l.x1, ex), std::min(l.y2, ey) - h, std::max(l.y2, ey), h, l.x1, l.y2,
          std::tan(t)};
}

// Two lines side by side on a turned page, a row apart along its slant, can
// still share a little of their height across the page: the far end of a
// long line that falls towards the next row reaches the top of a short line
// beside it there ("г. Тверь" at the left under a centred title that falls
// to the right). Text extraction knows nothing of the slant and reads lines
// that share height side by side left first, so the lower row's line came
// before the title. Such a lower line moves down by that share, and a little
// more, where
//   - it stands at the left of a line that reaches across the middle of the
//     page (no column's line, nor the codes at the right of a form's header,
//     whose label block at the left is rightly read first);
//   - the two stand clear of each other at their facing ends, far apart;
//   - neither stands in a table's or form's cells (`in_grid`): a turned
//     table's rows share height the same way all over it, and moving its
//     cells reorders them;
//   - it comes no nearer to a line under it.
void part_rows_on_slant(std::vector<PlacedTextLine>& lines, const std::vector<bool>& in_grid, double page_w) {
  std::vector<Stand> st;
  for (const auto& l : lines) st.push_back(stand_of(l));
  std::vector<double> down(lines.size(), 0.0);
  for (size_t a = 0; a < lines.size(); ++a) {
    for (size_t b = 0; b < lines.size(); ++b) {
      const Stand &A = st[a], &B = st[b];  // A the upper line
      if (a == b || in_grid[a] || in_grid[b] || A.h <= 0 || B.h <= 0 || A.middle() >= B.middle()) continue;
      if (B.x2 > A.x1 || A.x1 >= page_w / 2.0 || A.x2 <= page_w / 2.0) continue;
      const double shared = A.bottom - B.top;
      if (shared <= 0 || shared > MOST_SHARED * std::min(A.h, B.h)) continue;
      if (A.x1 - B.x2 < LEAST_APART * std::max(A.h, B.h)) continue;
      if (A.bottom_at(A.x1) > B.bottom_at(B.x2) - B.h) continue;  // one row where they face each other
      down[b] = std::max(down[b], shared + PARTED * B.h);
    }
  }
  for (size_t b = 0; b < lines.size(); ++b) {
    if (down[b] <= 0) continue;
    const Stand& B = st[b];
    const bool crowds = std::any_of(st.begin(), st.end(), [&](const Stand& c) {
      return &c != &B && c.x1 < B.x2 && c.x2 > B.x1 && c.middle() > B.middle() && c.top >= B.bottom &&
             c.top < B.bottom + down[b];
    });
    if (crowds) continue;
    lines[b].y1 += down[b];
    lines[b].y2 += down[b];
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
  // The lines that stand in a table's or a form's cells.
  std::vector<bool> in_grid;
  for (const auto& l : lines) {
    const double mx = (l.x1 + l.x2) / 2.0, my = (l.y1 + l.y2) / 2.0;
    in_grid.push_back(std::any_of(lp.elements.begin(), lp.elements.end(), [&](const Element& e) {
      const auto b = grid_box(e);
      return b && (*b)[0] <= mx && mx <= (*b)[2] && (*b)[1] <= my && my <= (*b)[3];
    }));
  }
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
  part_rows_on_slant(placed, in_grid, raster_w);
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
