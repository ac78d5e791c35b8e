// Fully ruled tables found from their drawn lines: a strict pass on straight
// line masks, and a pass for bent scan lines when the strict one finds nothing.
#include <algorithm>
#include <numeric>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "grids/grids.hpp"
#include "grids/page_image.hpp"
#include "orvanta/layout/helpers.hpp"

namespace orvanta::pagemind {

using bordered_grid::_clust;
using bordered_grid::_cover;
using bordered_grid::_mask;
using bordered_grid::_wavy_axis;
using bordered_grid::VERTICAL_LEAN;

namespace {

// The largest share of the page a frame covers.
constexpr double FRAME_MAX_PAGE = 0.6;

// The height of a line of text, as a share of the page's height, that the
// search for hairline row rules assumes before any text is read: a line of
// body type on a sheet the size of this one.
constexpr double FAINT_CHAR_OF_PAGE = 1.0 / 120;
// A piece of ink this share of that height tall at least is a letter, or a
// part of one.
constexpr double GLYPH_MIN_CHARS = 0.3;

// The straight runs of the ink along one axis, as long as the line masks
// ask, without the closing that bridges the gaps between them: what is
// really drawn, free of specks and of the white the masks bridge.
cv::Mat drawn_runs(const cv::Mat& bw, bool horiz) {
  const int L = horiz ? bw.cols : bw.rows;
  const int n = std::max(15, L / 80);
  const cv::Mat k = horiz ? detail::rect_kernel(n, 1) : detail::rect_kernel(1, n);
  cv::Mat m;
  cv::morphologyEx(bw, m, cv::MORPH_OPEN, k);
  return m;
}

// Share of the columns [a, b) where a drawn horizontal run passes within
// `band` rows of row `y`: a rule, even one a photo shows at a slight slant,
// is there; the white between two tables is not.
double drawn_share(const cv::Mat& runs, int y, int a, int b, int band) {
  const cv::Rect r = cv::Rect(a, y - band, b - a, 2 * band + 1) & cv::Rect(0, 0, runs.cols, runs.rows);
  if (r.empty() || b <= a) return 0.0;
  cv::Mat hits;
  cv::reduce(runs(r), hits, 0, cv::REDUCE_MAX);
  return double(cv::countNonZero(hits)) / double(b - a);
}

// The boxes of the ink's pieces as tall as letters (of type up to three
// times `char_h`): a hairline rule runs between a table's lines of text, and
// the tops and feet of a line's letters, which darken the paper along it
// much like one, run through them. Rules and the dashes the ink keeps of a
// faint one are no letters.
std::vector<BoxF> glyph_boxes(const cv::Mat& bw, double char_h) {
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(bw, labels, stats, centroids, 8, CV_32S);
  std::vector<BoxF> out;
  for (int i = 1; i < n; ++i) {
    const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    if (h < GLYPH_MIN_CHARS * char_h || h > 3 * char_h || w > 3 * char_h) continue;
    out.push_back({double(x), double(y), double(x + w), double(y + h)});
  }
  return out;
}

// Tables printed side by side with their rules in line are joined by the
// masks, which close the gap between them: a column of such a grid whose top
// and bottom rules are not drawn is the gap, and the grid falls apart there.
// Each part keeps the row edges drawn across it.
std::vector<RuledGrid> split_at_gaps(const RuledGrid& g, const cv::Mat& hruns) {
  const auto& rows = g.edges.row_edges;
  const auto& cols = g.edges.col_edges;
  const int band = 10 + hruns.cols / 100;
  std::vector<std::vector<int>> parts(1);
  parts.back().push_back(cols.front());
  for (size_t k = 0; k + 1 < cols.size(); ++k) {
    const int a = cols[k] + 4, b = cols[k + 1] - 4;
    const bool gap = drawn_share(hruns, rows.front(), a, b, band) < 0.5 && drawn_share(hruns, rows.back(), a, b, band) < 0.5;
    if (gap) parts.emplace_back();
    parts.back().push_back(cols[k + 1]);
  }
  if (parts.size() == 1) return {g};
  std::vector<RuledGrid> out;
  for (auto& pc : parts) {
    if (pc.size() < 3) continue;
    std::vector<int> pr;
    for (int y : rows)
      if (drawn_share(hruns, y, pc.front(), pc.back(), band) >= 0.5) pr.push_back(y);
    if (pr.size() < 3) continue;
    RuledGrid part = g;
    part.edges.row_edges = pr;
    part.edges.col_edges = pc;
    part.box = {pc.front(), pr.front(), pc.back(), pr.back()};
    out.push_back(std::move(part));
  }
  return out;
}

// How far the end of a rule drawn down one row band may stand from the row
// rules it runs between: half the thickness of a heavy rule and the blur of
// a scan.
constexpr int CLOSING_END_TOL = 10;

// The row bands [first, last) of `rows` that a vertical rule runs through
// from the rule above the first to the rule below the last: both of its ends
// stand at row rules. Nothing when an end stands clear of them.
std::optional<std::pair<size_t, size_t>> closed_bands(const LineSeg& s, const std::vector<int>& rows) {
  auto at_rule = [&](int y) -> std::optional<size_t> {
    for (size_t k = 0; k < rows.size(); ++k)
      if (std::abs(rows[k] - y) <= CLOSING_END_TOL) return k;
    return std::nullopt;
  };
  const auto top = at_rule(s[1]), bottom = at_rule(s[2]);
  if (!top || !bottom || *bottom <= *top) return std::nullopt;
  return std::pair{*top, *bottom};
}

// Crossing lines joined into networks, largest first. The rows of a network
// that share their outer verticals make one grid: the masks close gaps
// along a line, which joins a frame above a table, or a table above another,
// whose sides stand in line into one network; where the outer verticals
// change, one grid ends. Every grid that passes the count and spacing gates
// is kept.
std::vector<RuledGrid> _grids_from(const std::vector<LineSeg>& hs, const std::vector<LineSeg>& vs,
                                  const std::vector<LineSeg>& short_vs, const cv::Mat& hm, const cv::Mat& vm,
                                  const cv::Mat& bw, const cv::Mat& gray, bool wavy_mode,
                                  std::vector<BoxI>* frames) {
  std::vector<RuledGrid> res;
  // A frame takes two lines each way, and so does a grid whose row rules
  // are hairlines the masks miss; any other grid three.
  const size_t least = 2;
  if (hs.size() < least || vs.size() < least) return res;
  const int H = hm.rows, W = hm.cols;
  std::vector<BoxI> used;
  const int min_h = std::max(40, static_cast<int>(0.03 * H));
  const cv::Mat hruns = drawn_runs(bw, true), vruns = drawn_runs(bw, false);
  const double char_h = std::max(8.0, H * FAINT_CHAR_OF_PAGE);
  std::optional<std::vector<BoxF>> glyphs;  // made when first needed

  for (const cv::Rect& net : detail::line_networks(hm, vm, 7)) {
    const int x = net.x, y = net.y, w = net.width, h = net.height;
    if (w < 0.25 * W || h < min_h) continue;
    if (_point_in_boxes(x + w / 2.0, y + h / 2.0, used)) continue;

    // Every vertical of the network, and the horizontals across much of it.
    std::vector<LineSeg> vin;
    std::vector<int> xs, ys;
    auto in_net = [&](const LineSeg& s) {
      return s[0] >= x - 10 && s[0] <= x + w + 10 && std::min(y + h, s[2]) - std::max(y, s[1]) >= 0.5 * (s[2] - s[1]);
    };
    for (const LineSeg& s : vs)
      if (in_net(s)) {
        vin.push_back(s);
        xs.push_back(s[0]);
      }
    for (const LineSeg& s : hs)
      if (s[0] >= y - 12 && s[0] <= y + h + 12 && std::min(x + w, s[2]) - std::max(x, s[1]) >= 0.3 * w)
        ys.push_back(s[0]);
    const std::vector<int> all_rows = _clust(ys, 10);
    // A rule drawn down a single low row band (between two cells of one row
    // whose neighbours above and below run across it) is shorter than the
    // verticals looked for; it counts where it runs from row rule to row rule,
    // which no letter's stem does.
    for (const LineSeg& s : short_vs)
      if (in_net(s) && closed_bands(s, all_rows)) {
        vin.push_back(s);
        xs.push_back(s[0]);
      }
    const std::vector<int> all_cols = _clust(xs, 10);
    if (all_cols.size() < 2 || all_rows.size() < 2) continue;

    // Which verticals are drawn in the ink along each row band (over half
    // of it); the masks also bridge the white between a frame and a table
    // whose sides stand in line.
    const size_t nb = all_rows.size() - 1;
    std::vector<std::vector<bool>> drawn(nb, std::vector<bool>(all_cols.size()));
    // The bands a column's rule runs through from row rule to row rule.
    std::vector<std::vector<bool>> closes(nb, std::vector<bool>(all_cols.size()));
    for (const LineSeg& s : vin) {
      size_t c = 0;
      for (size_t k = 1; k < all_cols.size(); ++k)
        if (std::abs(all_cols[k] - s[0]) < std::abs(all_cols[c] - s[0])) c = k;
      if (const auto run = closed_bands(s, all_rows))
        for (size_t b = run->first; b < run->second; ++b) closes[b][c] = true;
      const int half = 4 + static_cast<int>(VERTICAL_LEAN / 2 * (s[2] - s[1]));
      for (size_t b = 0; b < nb; ++b) {
        const int a = std::max(s[1], all_rows[b] + 4), e = std::min(s[2], all_rows[b + 1] - 4);
        if (e <= a) continue;
        const cv::Rect r = cv::Rect(s[0] - half, a, 2 * half + 1, e - a) & cv::Rect(0, 0, bw.cols, bw.rows);
        if (r.empty()) continue;
        cv::Mat hits;
        cv::reduce(vruns(r), hits, 1, cv::REDUCE_MAX);
        if (cv::countNonZero(hits) >= 0.5 * (all_rows[b + 1] - all_rows[b] - 8)) drawn[b][c] = true;
      }
    }
    auto sides = [&](size_t b) {
      long lo = -1, hi = -1;
      for (size_t c = 0; c < all_cols.size(); ++c)
        if (drawn[b][c]) {
          if (lo < 0) lo = static_cast<long>(c);
          hi = static_cast<long>(c);
        }
      return std::pair{lo, hi};
    };
    for (size_t b0 = 0; b0 < nb;) {
      const auto side = sides(b0);
      size_t b1 = b0 + 1;
      while (b1 < nb && sides(b1) == side) ++b1;
      const size_t first = b0, last = b1;  // row bands [first, last)
      b0 = b1;
      if (side.first < 0 || side.second <= side.first) continue;
      std::vector<int> rows(all_rows.begin() + static_cast<long>(first), all_rows.begin() + static_cast<long>(last) + 1);
      // A photo's soft focus and dim light leave a table's hairline row
      // rules a few grey levels darker than the paper, which the line masks
      // miss while they keep its stronger frame and column rules: the band
      // the frame closes holds the rows those hairlines divide.
      if (rows.size() == 2 && !wavy_mode && !gray.empty()) {
        GridEdges band;
        band.row_edges = rows;
        band.col_edges = {all_cols[static_cast<size_t>(side.first)], all_cols[static_cast<size_t>(side.second)]};
        if (!glyphs) glyphs = glyph_boxes(bw, char_h);
        if (!_add_faint_row_rules(band, gray, *glyphs, char_h).empty()) rows = band.row_edges;
      }
      // One band closed by rules on all four sides, split into panes or not:
      // a frame around lines of text, no table.
      if (rows.size() == 2) {
        const BoxI f{all_cols[static_cast<size_t>(side.first)], rows.front(), all_cols[static_cast<size_t>(side.second)],
                     rows.back()};
        // A border round most of the page frames the page, not a few lines.
        if (frames && double(f[2] - f[0]) * (f[3] - f[1]) <= FRAME_MAX_PAGE * double(W) * H) frames->push_back(f);
        continue;
      }
      // The columns drawn along most of these rows, and those drawn along
      // fewer from row rule to row rule: the cells beside them are merged
      // over the other rows.
      std::vector<int> cols;
      for (long c = side.first; c <= side.second; ++c) {
        size_t n = 0;
        bool closing = false;
        for (size_t b = first; b < last; ++b) {
          n += drawn[b][static_cast<size_t>(c)];
          closing = closing || (drawn[b][static_cast<size_t>(c)] && closes[b][static_cast<size_t>(c)]);
        }
        if (n >= 0.4 * double(last - first) || closing) cols.push_back(all_cols[static_cast<size_t>(c)]);
      }
      if (cols.size() < 3 || rows.size() < 3 || cols.size() > 60 || rows.size() > 120) continue;
      int min_gap = cols[1] - cols[0];
      for (size_t i = 1; i + 1 < cols.size(); ++i) min_gap = std::min(min_gap, cols[i + 1] - cols[i]);
      if (min_gap < 12) continue;
      RuledGrid g;
      g.edges.row_edges = rows;
      g.edges.col_edges = cols;
      g.box = {cols.front(), rows.front(), cols.back(), rows.back()};
      g.wavy = wavy_mode;
      for (RuledGrid& part : split_at_gaps(g, hruns)) {
        // A table that a smaller network gave already.
        const BoxI& b = part.box;
        if (_point_in_boxes((b[0] + b[2]) / 2.0, (b[1] + b[3]) / 2.0, used)) continue;
        used.push_back(part.box);
        res.push_back(std::move(part));
      }
    }
  }
  return res;
}

}  // namespace

std::vector<RuledGrid> _detect_bordered_grid(const cv::Mat& page_color, std::vector<BoxI>* frames) {
  return _detect_bordered_grid(page_raster(page_color), frames);
}

std::vector<RuledGrid> _detect_bordered_grid(const PageRaster& page, std::vector<BoxI>* frames) {
  if (frames) frames->clear();
  const cv::Mat& gray = page.grey;
  if (gray.empty()) return {};
  const int H = gray.rows, W = gray.cols;
  const cv::Mat& bw = page.ink;
  const cv::Mat hmask = _mask(bw, true);
  const cv::Mat vmask = _mask(bw, false);
  const int thick = std::max(20, W / 150);

  // The masks close long gaps, so the strokes of large type along a text line
  // (tops, baselines) or down aligned stems become segments too; a drawn
  // rule, even broken or faded, is mostly there in the ink.
  // On a photo the sheet's edges and the border of an area the decoder left
  // blank are long straight lines too, but they only bound the dark surround.
  using bordered_grid::RULE_MIN_COVER;
  const cv::Mat& surround = page.surround;
  auto rule = [&](const LineSeg& s, bool horiz) {
    return !bordered_grid::_bounds_surround(surround, gray, s, horiz);
  };
  std::vector<LineSeg> hsegs, vsegs, short_vsegs;
  // A segment that the ink covers too little may be two rules in line that
  // the mask bridged (the sides of two tables one above the other): its
  // drawn parts, parted by gaps as long as the mask's shortest run, are
  // judged each on its own.
  auto drawn_rules = [&](const cv::Rect& r, bool horiz) {
    if (_cover(bw, r, horiz) >= RULE_MIN_COVER) return std::vector<cv::Rect>{r};
    const int k = std::max(15, (horiz ? W : H) / 80);
    std::vector<cv::Rect> parts = bordered_grid::_drawn_parts(bw, r, horiz, k);
    if (parts.size() < 2) return std::vector<cv::Rect>{};
    std::erase_if(parts, [&](const cv::Rect& p) { return _cover(bw, p, horiz) < RULE_MIN_COVER; });
    return parts;
  };
  for (const cv::Rect& m : detail::outer_rects(hmask))
    if (m.width >= 0.3 * W && m.height <= thick + bordered_grid::HORIZONTAL_LEAN * m.width)
      for (const cv::Rect& r : drawn_rules(m, true))
        if (r.width >= 0.3 * W) hsegs.push_back({r.y + r.height / 2, r.x, r.x + r.width});
  // A photographed sheet seen at a slant leans its verticals by a degree or
  // two, and its horizontals by less once the page is deskewed: their strokes
  // are as thick, their boxes wider by the lean. Verticals shorter than a
  // fiftieth of the page are kept apart: they are rules only where they
  // close a cell.
  for (const cv::Rect& m : detail::outer_rects(vmask))
    if (m.width <= thick + bordered_grid::VERTICAL_LEAN * m.height)
      for (const cv::Rect& r : drawn_rules(m, false))
        (r.height >= 0.02 * H ? vsegs : short_vsegs).push_back({r.x + r.width / 2, r.y, r.y + r.height});
  std::erase_if(hsegs, [&](const LineSeg& s) { return !rule(s, true); });
  std::erase_if(vsegs, [&](const LineSeg& s) { return !rule(s, false); });
  std::erase_if(short_vsegs, [&](const LineSeg& s) { return !rule(s, false); });

  std::vector<RuledGrid> out = _grids_from(hsegs, vsegs, short_vsegs, hmask, vmask, bw, gray, false, frames);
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
  return _grids_from(wavy_h, wavy_v, {}, hm2, vm2, bw, gray, true, nullptr);
}

}  // namespace orvanta::pagemind
