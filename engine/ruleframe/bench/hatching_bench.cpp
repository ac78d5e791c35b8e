// A form page whose cells are shaded with 20,000 hatching rectangles: how long
// reading the drawings, collecting the segments (with band-pair collapsing)
// and the whole grid detection take, with the pairing also done as a plain
// scan of all later rectangles for comparison. Two pages: the hatch strokes
// drawn as single filled bars (no rectangle finds a partner, the plain scan's
// worst case), and drawn as even-odd pairs of nested rectangles. Prints the
// figures; measures nothing against a limit.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "fixtures.hpp"
#include "orvanta/ruleframe/ruleframe.hpp"

using namespace orvanta;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// The pairing as a plain scan of every later rectangle.
size_t plain_pairs(const std::vector<ruleframe::RectQ>& rects) {
  std::vector<bool> used(rects.size());
  size_t pairs = 0;
  for (size_t i = 0; i < rects.size(); ++i) {
    if (used[i]) continue;
    for (size_t j = i + 1; j < rects.size(); ++j) {
      if (used[j]) continue;
      const auto& a = rects[i];
      const auto& b = rects[j];
      const double dx0 = std::abs(a[0] - b[0]), dx1 = std::abs(a[2] - b[2]);
      const double dy0 = std::abs(a[1] - b[1]), dy1 = std::abs(a[3] - b[3]);
      bool pair = false;
      if (dx0 <= 0.6 && dx1 <= 0.6) {
        pair = (dy0 <= 0.6 && 0 < dy1 && dy1 <= 2.5) || (dy1 <= 0.6 && 0 < dy0 && dy0 <= 2.5);
      } else if (dy0 <= 0.6 && dy1 <= 0.6) {
        pair = (dx0 <= 0.6 && 0 < dx1 && dx1 <= 2.5) || (dx1 <= 0.6 && 0 < dx0 && dx0 <= 2.5);
      }
      if (pair) {
        used[i] = used[j] = true;
        ++pairs;
        break;
      }
    }
  }
  return pairs;
}

void run(bool even_odd_pairs) {
  const double W = 595, H = 842;
  // A ruled table of 8 x 25 cells, every cell shaded 5 pt inside its rules.
  const int ncol = 8, nrow = 25;
  const double x0 = 40, x1 = 555, y0 = 60, y1 = 810;
  const double cw = (x1 - x0) / ncol, ch = (y1 - y0) / nrow;
  std::string content = "0 G 0.5 w\n";
  for (int i = 0; i <= nrow; ++i)
    content += num(x0) + " " + num(H - (y0 + i * ch)) + " m " + num(x1) + " " + num(H - (y0 + i * ch)) + " l S\n";
  for (int j = 0; j <= ncol; ++j)
    content += num(x0 + j * cw) + " " + num(H - y0) + " m " + num(x0 + j * cw) + " " + num(H - y1) + " l S\n";
  content += "0.6 g\n";
  int rects = 0;
  for (int i = 0; i < nrow; ++i)
    for (int j = 0; j < ncol; ++j) {
      const double cx = x0 + j * cw + 5, cy = y0 + i * ch + 5;
      if (even_odd_pairs) {
        // 50 strokes of 8 x 0.4 pt, each an outer 8 x 3 and an inner 8 x 2.6
        // rectangle sharing top, left and right.
        for (int r = 0; r < 10; ++r)
          for (int c = 0; c < 5; ++c) {
            const double bx = cx + c * 10.5, by = cy + r * 2.0;
            content += num(bx) + " " + num(H - by - 3) + " 8 3 re " + num(bx) + " " + num(H - by - 2.6) +
                       " 8 2.6 re f*\n";
            rects += 2;
          }
      } else {
        // 100 bars of 8 x 0.4 pt, 5 across and 20 down.
        for (int r = 0; r < 20; ++r)
          for (int c = 0; c < 5; ++c) {
            content += num(cx + c * 10.5) + " " + num(H - (cy + r * 1.0) - 0.4) + " 8 0.4 re f\n";
            ++rects;
          }
      }
    }

  docbase_fixtures::FixturePage page;
  page.width = W;
  page.height = H;
  page.content = content;
  auto doc = docbase::open_pdf_bytes(docbase_fixtures::make_pdf({page}), "hatching.pdf");
  docbase::Page& p = doc->page(0);

  auto t = Clock::now();
  const auto drawings = p.get_drawings();
  const double read_ms = ms_since(t);

  t = Clock::now();
  auto [Hs, Vs] = ruleframe::_segments_from_drawings(drawings);
  const double collect_ms = ms_since(t);

  std::vector<ruleframe::RectQ> rq;
  for (const auto& d : drawings)
    if (d.items[0].kind == "re") rq.push_back({d.rect.x0, d.rect.y0, d.rect.x1, d.rect.y1});
  t = Clock::now();
  const auto bp = ruleframe::_collapse_band_pairs(rq);
  const double bucket_ms = ms_since(t);
  t = Clock::now();
  const size_t plain = plain_pairs(rq);
  const double plain_ms = ms_since(t);

  t = Clock::now();
  const auto grid = ruleframe::detect_form_grid(p);
  const double detect_ms = ms_since(t);

  std::printf("%s: %d hatching rectangles (%zu drawings)\n",
              even_odd_pairs ? "strokes as even-odd pairs" : "strokes as single bars", rects, drawings.size());
  std::printf("  reading drawings:      %8.1f ms\n", read_ms);
  std::printf("  collecting segments:   %8.1f ms  (%zu horizontal, %zu vertical)\n", collect_ms, Hs.size(),
              Vs.size());
  std::printf("  band pairs, bucketed:  %8.1f ms  (%zu pairs)\n", bucket_ms,
              bp.horizontal.size() + bp.vertical.size());
  std::printf("  band pairs, plain:     %8.1f ms  (%zu pairs)\n", plain_ms, plain);
  std::printf("  detect_form_grid:      %8.1f ms  (reading the drawings included)\n", detect_ms);
  if (grid) {
    std::printf("  grid: %d columns x %d rows, %zu cells\n", grid->ncol(), grid->nrow(), grid->cells.size());
  } else {
    std::printf("  grid: none\n");
  }
}

}  // namespace

int main() {
  run(false);
  run(true);
  return 0;
}
