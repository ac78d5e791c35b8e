// Tables ruled with horizontal lines only: the rules give the rows, and the
// columns come from white gaps that most row bands share at the same x.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "grids/grids.hpp"
#include "grids/page_image.hpp"
#include "orvanta/layout/env.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

// Long thin ink runs become rules, rules are stacked into tables, and each stack is then tested on
// its own: one that fails a test is skipped without affecting the rest. Word boxes must be in the
// page's pixels, as they are compared directly with the rules.
std::vector<RuledGrid> _detect_ruled_rows_grid(const cv::Mat& page_color,
                                               const std::vector<TessWord>& words, double char_h) {
  std::vector<RuledGrid> result;
  if (!switch_set("ORVANTA_RULEDROWS") || words.empty()) return result;
  const cv::Mat gray = detail::to_gray8(page_color);
  if (gray.empty()) return result;
  const int H = gray.rows, W = gray.cols;
  const cv::Mat bw = detail::ink_of(gray);
  // Erosion and then dilation with this one-pixel-high kernel keeps only horizontal ink runs at
  // least as long as it: 40 pixels on a page 2400 wide.
  const cv::Mat k = detail::rect_kernel(std::max(W / 60, 20), 1);
  cv::Mat mask;
  cv::erode(bw, mask, k);
  cv::dilate(mask, mask, k);

  std::vector<LineSeg> segs;
  const int max_h = std::max(W / 200, 10);
  for (const cv::Rect& r : detail::outer_rects(mask))
    if (r.width >= detail::RULED_MIN_SPAN * W && r.height <= max_h) segs.push_back({r.y + r.height / 2, r.x, r.x + r.width});
  if (static_cast<int>(segs.size()) < detail::RULED_MIN_LINES) return result;
  // Orders by y first, which the stacking relies on: a rule is compared only with the last one of
  // the newest stack.
  std::sort(segs.begin(), segs.end());

  // Consecutive rules close in y and overlapping in x form one table.
  std::vector<std::vector<LineSeg>> stacks{{segs.front()}};
  for (size_t i = 1; i < segs.size(); ++i) {
    const LineSeg& s = segs[i];
    const LineSeg& p = stacks.back().back();
    const bool near = s[0] - p[0] <= 0.35 * H;
    // Measured against the longer rule: 0..1000 and 200..1000 share 800 and join, 0..600 and
    // 0..1000 share 600 and part.
    const bool same = std::min(p[2], s[2]) - std::max(p[1], s[1]) >= 0.7 * std::max(p[2] - p[1], s[2] - s[1]);
    if (near && same) stacks.back().push_back(s);
    else stacks.push_back({s});
  }

  for (const auto& stack : stacks) {
    if (static_cast<int>(stack.size()) < detail::RULED_MIN_LINES) continue;
    std::vector<int> rows;
    int x1 = stack.front()[1], x2 = stack.front()[2];
    for (const LineSeg& s : stack) {
      rows.push_back(s[0]);
      x1 = std::min(x1, s[1]);
      x2 = std::max(x2, s[2]);
    }
    std::vector<std::vector<const TessWord*>> bands;
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
      std::vector<const TessWord*> band;
      for (const TessWord& wd : words) {
        const double cy = (double(wd.box[1]) + wd.box[3]) / 2.0;
        if (!(rows[i] < cy && cy < rows[i + 1])) continue;
        if (wd.box[0] < x1 - char_h || wd.box[2] > x2 + char_h) continue;
        if (text::strip(wd.text).empty()) continue;
        band.push_back(&wd);
      }
      // A band without words would count as free at every x and make gaps look shared, so it is
      // left out; its rules still stay in `rows`.
      if (!band.empty()) bands.push_back(std::move(band));
    }
    if (bands.size() < 2) continue;

    const int step = std::max(4, static_cast<int>(char_h / 3.0));
    const double need = detail::RULED_GAP_PRESENT * static_cast<double>(bands.size());
    std::vector<long long> free_x;
    for (long long x = x1; x < x2; x += step) {
      int n_free = 0;
      for (const auto& band : bands) {
        bool covered = false;
        for (const TessWord* wd : band)
          if (wd->box[0] - 2 <= x && x <= wd->box[2] + 2) {
            covered = true;
            break;
          }
        if (!covered) ++n_free;
      }
      if (n_free >= need) free_x.push_back(x);
    }
    if (free_x.empty()) continue;

    std::vector<int> cuts;
    size_t g0 = 0;
    for (size_t i = 1; i <= free_x.size(); ++i) {
      // A single covered sample puts two steps between free ones and ends the run. The extra pass
      // with i equal to the size closes the last run.
      if (i < free_x.size() && free_x[i] - free_x[i - 1] <= 1.5 * step) continue;
      const double f = double(free_x[g0]), l = double(free_x[i - 1]);
      // With char_h 30, x1 100 and x2 900, free samples from 400 to 440 span 40 (at least 36) and
      // lie between 160 and 840, so the cut falls at 420. White space close to the table's sides
      // makes no cut.
      if (l - f >= 1.2 * char_h && f > x1 + 2 * char_h && l < x2 - 2 * char_h)
        cuts.push_back(static_cast<int>((f + l) / 2.0));
      g0 = i;
    }
    if (cuts.empty()) continue;
    std::vector<int> cols{x1};
    cols.insert(cols.end(), cuts.begin(), cuts.end());
    cols.push_back(x2);
    bool narrow = false;
    // One column under three character heights rejects the whole table, not just the cut beside
    // it.
    for (size_t i = 0; i + 1 < cols.size(); ++i)
      if (cols[i + 1] - cols[i] < 3 * char_h) narrow = true;
    if (narrow) continue;
    RuledGrid g;
    g.edges.row_edges = rows;
    g.edges.col_edges = cols;
    g.box = {x1, rows.front(), x2, rows.back()};
    g.wavy = false;
    result.push_back(std::move(g));
  }
  return result;
}

}  // namespace orvanta::pagemind
