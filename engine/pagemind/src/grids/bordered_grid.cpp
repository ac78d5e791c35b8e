// Fully ruled tables found from their drawn lines: a strict pass on straight
// line masks, and a pass for bent scan lines when the strict one finds nothing.
#include <algorithm>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "grids/grids.hpp"
#include "grids/page_image.hpp"
#include "orvanta/layout/helpers.hpp"

namespace orvanta::pagemind {

using bordered_grid::_clust;
using bordered_grid::_cover;
using bordered_grid::_mask;
using bordered_grid::_wavy_axis;

namespace {

// Crossing lines joined into networks, largest first; every network that
// passes the size, membership, count and spacing gates becomes one grid.
std::vector<RuledGrid> _grids_from(const std::vector<LineSeg>& hs, const std::vector<LineSeg>& vs,
                                  const cv::Mat& hm, const cv::Mat& vm, bool wavy_mode) {
  std::vector<RuledGrid> res;
  if (hs.size() < 3 || vs.size() < 3) return res;
  const int H = hm.rows, W = hm.cols;
  std::vector<BoxI> used;
  const int min_h = std::max(40, static_cast<int>(0.03 * H));
  for (const cv::Rect& net : detail::line_networks(hm, vm, 7)) {
    const int x = net.x, y = net.y, w = net.width, h = net.height;
    if (w < 0.25 * W || h < min_h) continue;
    if (_point_in_boxes(x + w / 2.0, y + h / 2.0, used)) continue;

    std::vector<LineSeg> vin;
    for (const LineSeg& s : vs) {
      if (s[0] < x - 10 || s[0] > x + w + 10) continue;
      if (std::min(y + h, s[2]) - std::max(y, s[1]) < 0.4 * h) continue;
      vin.push_back(s);
    }
    std::stable_sort(vin.begin(), vin.end(), [](const LineSeg& a, const LineSeg& b) { return a[0] < b[0]; });
    std::vector<int> xs;
    for (const LineSeg& s : vin) xs.push_back(s[0]);
    const std::vector<int> cols = _clust(xs, 10);

    // The outer verticals may run past the table (a frame around a title);
    // the inner ones bound the rows.
    const size_t first = vin.size() > 2 ? 1 : 0;
    const size_t last = vin.size() > 2 ? vin.size() - 1 : vin.size();
    int ry0 = y, ry1 = y + h;
    if (first < last) {
      ry0 = vin[first][1];
      ry1 = vin[first][2];
      for (size_t i = first; i < last; ++i) {
        ry0 = std::min(ry0, vin[i][1]);
        ry1 = std::max(ry1, vin[i][2]);
      }
    }
    std::vector<int> ys;
    for (const LineSeg& s : hs) {
      if (s[0] < ry0 - 12 || s[0] > ry1 + 12) continue;
      if (std::min(x + w, s[2]) - std::max(x, s[1]) < 0.3 * w) continue;
      ys.push_back(s[0]);
    }
    const std::vector<int> rows = _clust(ys, 10);
    if (cols.size() < 3 || rows.size() < 3 || cols.size() > 60 || rows.size() > 120) continue;
    int min_gap = cols[1] - cols[0];
    for (size_t i = 1; i + 1 < cols.size(); ++i) min_gap = std::min(min_gap, cols[i + 1] - cols[i]);
    if (min_gap < 12) continue;

    RuledGrid g;
    g.edges.row_edges = rows;
    g.edges.col_edges = cols;
    g.box = {cols.front(), rows.front(), cols.back(), rows.back()};
    g.wavy = wavy_mode;
    used.push_back(g.box);
    res.push_back(std::move(g));
  }
  return res;
}

}  // namespace

std::vector<RuledGrid> _detect_bordered_grid(const cv::Mat& page_color) {
  const cv::Mat gray = detail::to_gray8(page_color);
  if (gray.empty()) return {};
  const int H = gray.rows, W = gray.cols;
  const cv::Mat bw = detail::ink_of(gray);
  const cv::Mat hmask = _mask(bw, true);
  const cv::Mat vmask = _mask(bw, false);
  const int thick = std::max(20, W / 150);

  // The masks close long gaps, so the strokes of large type along a text line
  // (tops, baselines) or down aligned stems become segments too; a drawn
  // rule, even broken or faded, is mostly there in the ink.
  // On a photo the sheet's edges and the border of an area the decoder left
  // blank are long straight lines too, but they only bound the dark surround.
  using bordered_grid::RULE_MIN_COVER;
  const cv::Mat surround = bordered_grid::_dark_surround(gray);
  auto rule = [&](const LineSeg& s, bool horiz) { return !bordered_grid::_bounds_surround(surround, s, horiz); };
  std::vector<LineSeg> hsegs, vsegs;
  for (const cv::Rect& r : detail::outer_rects(hmask))
    if (r.width >= 0.3 * W && r.height <= thick && _cover(bw, r, true) >= RULE_MIN_COVER)
      hsegs.push_back({r.y + r.height / 2, r.x, r.x + r.width});
  for (const cv::Rect& r : detail::outer_rects(vmask))
    if (r.height >= 0.02 * H && r.width <= thick && _cover(bw, r, false) >= RULE_MIN_COVER)
      vsegs.push_back({r.x + r.width / 2, r.y, r.y + r.height});
  std::erase_if(hsegs, [&](const LineSeg& s) { return !rule(s, true); });
  std::erase_if(vsegs, [&](const LineSeg& s) { return !rule(s, false); });

  std::vector<RuledGrid> out = _grids_from(hsegs, vsegs, hmask, vmask, false);
  if (!out.empty()) return out;

  // Bent-line pass: horizontal lines followed along their waves; the strict
  // horizontal strokes take part only as mask pixels.
  std::vector<LineSeg> wavy_h = _wavy_axis(bw, true);
  std::erase_if(wavy_h, [&](const LineSeg& s) { return !rule(s, true); });
  if (wavy_h.size() < 3) return out;
  std::vector<LineSeg> wavy_v = vsegs;
  for (const LineSeg& s : _wavy_axis(bw, false))
    if (rule(s, false)) wavy_v.push_back(s);
  cv::Mat hm2 = hmask.clone(), vm2 = vmask.clone();
  for (const LineSeg& s : wavy_h)
    cv::rectangle(hm2, cv::Point(s[1], s[0] - 1), cv::Point(s[2], s[0] + 1), cv::Scalar(255), cv::FILLED);
  for (const LineSeg& s : wavy_v)
    cv::rectangle(vm2, cv::Point(s[0] - 1, s[1]), cv::Point(s[0] + 1, s[2]), cv::Scalar(255), cv::FILLED);
  return _grids_from(wavy_h, wavy_v, hm2, vm2, true);
}

}  // namespace orvanta::pagemind
