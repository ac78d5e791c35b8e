// The ink height that sizes a line's text, measured so that a slightly turned
// scan or an OCR box taller than the ink does not inflate it.
//
// The OCR box of a line turned by a fraction of a degree is taller than its
// letters by the rise over its length (a 1500-pixel line turned 0.35° rises
// 9 pixels), and one word box that took in a speck or a rule makes the whole
// line's box taller. Both would size new text too large. The line's own ink
// is measured instead: its tilt is found by shearing the ink until its row
// profile is sharpest, and the dense middle band of the letters (the x-height
// of lower-case text, the cap height of capitals) is measured on the straight
// profile. The line's text is then drawn in the font that will print it at
// the size whose band matches; the ink height of that drawing is the height
// the line would have if it stood straight with a tight box.
//
// A phone photo of a sheet adds its own troubles: the light falls off across
// the sheet, the ink is faded and soft, and the lines tilt further near the
// corners. The ink is read against the paper of its own stretch of the line
// (the light made even), at the level of full strokes rather than of their
// haze, and the tilt is searched beyond the few degrees a scan turns.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "detail.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::inkpatch {

namespace {

struct InkPoint {
  float x, y;
};

// Row profile of the ink points sheared by `slope` (y - slope * x), each
// point shared between its two nearest rows.
std::vector<double> profile(const std::vector<InkPoint>& pts, double slope, double y_min, size_t rows) {
  std::vector<double> p(rows, 0.0);
  for (const auto& q : pts) {
    const double y = q.y - slope * q.x - y_min;
    const double f = std::floor(y);
    const long k = static_cast<long>(f);
    const double t = y - f;
    if (k >= 0 && static_cast<size_t>(k) < rows) p[static_cast<size_t>(k)] += 1 - t;
    if (k + 1 >= 0 && static_cast<size_t>(k + 1) < rows) p[static_cast<size_t>(k + 1)] += t;
  }
  return p;
}

double sharpness(const std::vector<double>& p) {
  double s = 0;
  for (double v : p) s += v * v;
  return s;
}

}  // namespace

EvenedBox _even_light(const cv::Mat& arr, const Box& box, double paper_l, bool dark_print) {
  const int x0 = std::max(0, box[0]), y0 = std::max(0, box[1]);
  const int x1 = std::min(arr.cols, box[2]), y1 = std::min(arr.rows, box[3]);
  const int w = std::max(0, x1 - x0), h = std::max(0, y1 - y0);
  EvenedBox out;
  if (w == 0 || h == 0) {
    out.ink_l = paper_l;
    return out;
  }
  out.grey.create(h, w, CV_32F);
  for (int y = 0; y < h; ++y) {
    const auto* row = arr.ptr<cv::Vec3b>(y0 + y);
    float* g = out.grey.ptr<float>(y);
    for (int x = 0; x < w; ++x) g[x] = (row[x0 + x][0] + row[x0 + x][1] + row[x0 + x][2]) / 3.0f;
  }
  // The paper of each stretch: the level that a fifth of its pixels (the
  // print covers less) lie beyond, on the paper's side.
  const int step = std::max(16, h);
  const int n = (w + step - 1) / step;
  std::vector<double> centre(static_cast<size_t>(n)), level(static_cast<size_t>(n));
  std::vector<float> v;
  for (int b = 0; b < n; ++b) {
    const int a = b * step, e = std::min(w, a + step);
    v.clear();
    for (int y = 0; y < h; ++y) v.insert(v.end(), out.grey.ptr<float>(y) + a, out.grey.ptr<float>(y) + e);
    const size_t k = dark_print ? v.size() * 4 / 5 : v.size() / 5;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    centre[static_cast<size_t>(b)] = (a + e) / 2.0;
    level[static_cast<size_t>(b)] = std::max(1.0f, v[k]);
  }
  for (int x = 0; x < w; ++x) {
    // Linear between the stretches' centres, flat beyond the outer ones.
    size_t b = 0;
    while (b + 1 < centre.size() && centre[b + 1] <= x) ++b;
    double lv = level[b];
    if (b + 1 < centre.size() && x > centre[b]) {
      const double t = (x - centre[b]) / (centre[b + 1] - centre[b]);
      lv = level[b] + t * (level[b + 1] - level[b]);
    }
    const float k = static_cast<float>(paper_l / lv);
    for (int y = 0; y < h; ++y) out.grey.ptr<float>(y)[x] *= k;
  }
  v.assign(out.grey.begin<float>(), out.grey.end<float>());
  const size_t k = v.size() / 50;
  if (dark_print)
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  else
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end(), std::greater<>());
  out.ink_l = v[k];
  return out;
}

std::optional<Band> dense_band(std::vector<double> p, double rule_level) {
  // Rows that a rule fills (an underline, a strike-through) are no letters.
  for (double& v : p)
    if (rule_level > 0 && v >= rule_level) v = 0;
  if (p.empty()) return std::nullopt;
  const double top = *std::max_element(p.begin(), p.end());
  if (!(top > 0)) return std::nullopt;
  // The rows where serifs and bowls crowd (the top and the foot of the
  // letters) hold the most ink, the rows between them, crossed by upright
  // strokes only, about half as much; ascenders, descenders and the tops of
  // capitals in lower-case text stay below a third of the peak. Runs of rows
  // above that share are candidates, and the one holding the most ink is
  // the letters' band: a rule under part of the line, or a neighbour's
  // letters in a corner of the box, stand apart from it.
  const double dense = top * 0.35;
  struct Group {
    size_t first, last;
    double mass;
  };
  std::vector<Group> groups;
  for (size_t k = 0; k < p.size();) {
    if (p[k] < dense) {
      ++k;
      continue;
    }
    Group g{k, k, 0.0};
    while (k < p.size() && p[k] >= dense) g.mass += p[k], g.last = k++;
    groups.push_back(g);
  }
  Group g = *std::max_element(groups.begin(), groups.end(),
                               [](const Group& a, const Group& b) { return a.mass < b.mass; });
  // The edges are taken at half the band's typical row, not at a share of its
  // peak: a blurred scan lowers and widens the crowded edge rows, while the
  // rows between them, crossed by upright strokes only, keep their ink.
  std::vector<double> inner(p.begin() + static_cast<long>(g.first), p.begin() + static_cast<long>(g.last) + 1);
  std::nth_element(inner.begin(), inner.begin() + static_cast<long>(inner.size() / 2), inner.end());
  const double edge = inner[inner.size() / 2] / 2;
  while (g.first > 0 && p[g.first - 1] >= edge) --g.first;
  while (g.last + 1 < p.size() && p[g.last + 1] >= edge) ++g.last;
  while (g.first < g.last && p[g.first] < edge) ++g.first;
  while (g.last > g.first && p[g.last] < edge) --g.last;
  const double level = edge;
  // Sub-row edges: where the profile crosses that level.
  double up = static_cast<double>(g.first), down = static_cast<double>(g.last) + 1;
  if (g.first > 0) up -= (p[g.first] - level) / (p[g.first] - p[g.first - 1]) - 0.5;
  else up -= 0.5;
  if (g.last + 1 < p.size()) down += (p[g.last] - level) / (p[g.last] - p[g.last + 1]) - 0.5;
  else down += 0.5;
  return Band{up, down};
}

std::optional<StraightSize> _straight_size(const cv::Mat& arr, const Box& box, const std::string& text,
                                           double paper_l, double ink_l, const std::string& family, bool bold,
                                           bool italic, bool skip_rules) {
  const std::u32string u = orvanta::text::to_u32(orvanta::text::strip(text));
  size_t alnum = 0;
  for (char32_t c : u) alnum += orvanta::text::is_alnum(c) ? 1 : 0;
  if (alnum < 3) return std::nullopt;
  const int x0 = std::max(0, box[0]), y0 = std::max(0, box[1]);
  const int x1 = std::min(arr.cols, box[2]), y1 = std::min(arr.rows, box[3]);
  const int w = x1 - x0, h = y1 - y0;
  if (w < 12 || h < 6 || std::abs(paper_l - ink_l) < 32) return std::nullopt;
  const EvenedBox even = _even_light(arr, {x0, y0, x1, y1}, paper_l, ink_l < paper_l);
  const double contrast = paper_l - even.ink_l;
  if (std::abs(contrast) < 32) return std::nullopt;

  // The rules of a table cell are no letters: they would make the band taller.
  const cv::Mat rules =
      skip_rules ? _rule_mask(arr, {x0, y0, x1, y1}, paper_l, ink_l < paper_l) : cv::Mat::zeros(h, w, CV_8UC1);
  std::vector<InkPoint> pts;
  const float cx = w / 2.0f;
  for (int y = 0; y < h; ++y) {
    const float* row = even.grey.ptr<float>(y);
    const uchar* rule = rules.ptr<uchar>(y);
    for (int x = 0; x < w; ++x)
      if (!rule[x] && _is_ink(row[x], paper_l, contrast)) pts.push_back({float(x) - cx, float(y)});
  }
  if (pts.size() < 30) return std::nullopt;

  // The tilt: slopes up to 3° either way, coarse then fine; a tie keeps the
  // slope nearer to level. A scan is turned by a degree or two at most; a
  // sheet photographed from a little aside bends its lines further near its
  // corners, so a line sharpest at the edge of that range is searched on up
  // to 6° on that side.
  constexpr double NEAR_SLOPE = 0.0524, MAX_SLOPE = 0.105, COARSE = 0.002;
  const double max_rise = MAX_SLOPE * cx;
  const double y_min = -max_rise - 1;
  const size_t rows = static_cast<size_t>(std::ceil(h + 2 * max_rise + 3));
  auto best_of = [&](double from, double to, double step, double start) {
    double best = start, best_s = sharpness(profile(pts, start, y_min, rows));
    for (double s = from; s <= to + 1e-12; s += step) {
      const double v = sharpness(profile(pts, s, y_min, rows));
      if (v > best_s * (1 + 1e-9) || (v >= best_s * (1 - 1e-9) && std::abs(s) < std::abs(best))) best = s, best_s = v;
    }
    return best;
  };
  double slope = best_of(-NEAR_SLOPE, NEAR_SLOPE, COARSE, 0.0);
  if (std::abs(slope) > NEAR_SLOPE - COARSE)
    slope = slope > 0 ? best_of(NEAR_SLOPE, MAX_SLOPE, COARSE, slope) : best_of(-MAX_SLOPE, -NEAR_SLOPE, COARSE, slope);
  slope = best_of(slope - COARSE, slope + COARSE, 0.00025, slope);
  // The letters' band is measured on the box's grey levels straightened
  // along that slope, ink told after the resampling, on the row grid where
  // it comes out narrowest. The sheared points above find the slope well,
  // but each of them shared between two rows smears the profile; and a
  // letter's edge that falls across the middle of a row half fills it, which
  // the band counts as nearly whole: off the grid of the letters' edges the
  // band only grows, and the printing font's hinting sets the drawn text
  // below on its grid. A desk scan's line turned by a degree measured half a
  // pixel taller than the same line turned straight, and was sized a pixel
  // too large.
  double lo = 1e9, hi = -1e9;
  for (const auto& q : pts) lo = std::min(lo, q.y - slope * q.x), hi = std::max(hi, q.y - slope * q.x);
  const double first_row = std::floor(lo) - 2;
  const int band_rows = static_cast<int>(std::ceil(hi - first_row)) + 3;
  // A rule's soft edges, resampled, reach a row further than its ink.
  cv::Mat wide_rules;
  cv::dilate(rules, wide_rules, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
  std::vector<std::pair<Band, double>> bands;  // and the row 0 of each grid
  for (const double phase : {0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875}) {
    cv::Mat map_x(band_rows, w, CV_32F), map_y(band_rows, w, CV_32F);
    for (int r = 0; r < band_rows; ++r) {
      float* mx = map_x.ptr<float>(r);
      float* my = map_y.ptr<float>(r);
      for (int x = 0; x < w; ++x) {
        mx[x] = static_cast<float>(x);
        my[x] = static_cast<float>(first_row + phase + r + slope * (x - cx));
      }
    }
    cv::Mat level, level_rules;
    cv::remap(even.grey, level, map_x, map_y, cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar(paper_l));
    cv::remap(wide_rules, level_rules, map_x, map_y, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    std::vector<double> p(static_cast<size_t>(band_rows), 0.0);
    for (int r = 0; r < band_rows; ++r) {
      const float* g = level.ptr<float>(r);
      const uchar* rule = level_rules.ptr<uchar>(r);
      for (int x = 0; x < w; ++x) p[static_cast<size_t>(r)] += !rule[x] && _is_ink(g[x], paper_l, contrast);
    }
    if (const auto band = dense_band(std::move(p), 0.75 * w)) bands.emplace_back(*band, first_row + phase);
  }
  // A grid on which the band took other rows for the letters' (a crowded
  // row alone) is no measure of them.
  std::vector<double> heights;
  for (const auto& [band, row0] : bands) heights.push_back(band.height());
  const double usual = median_of(heights);
  std::optional<Band> scan;
  double offset = 0;
  for (const auto& [band, row0] : bands)
    if (band.height() >= 0.75 * usual && (!scan || band.height() < scan->height())) scan = band, offset = row0;
  if (!scan || scan->height() < 2) return std::nullopt;

  // The same band on the text drawn in the printing font: first at a size
  // large enough for a fair estimate, then at the whole sizes around that
  // estimate, since the text is drawn at one of them (and a hinted font's
  // outlines are fitted to the pixel grid at each size). The size whose band
  // comes nearest wins; between equals, the one nearer the estimate. It is
  // found for the hinted font, whose size sorts the line (letters or box,
  // bold or regular), and for the unhinted one new text may be drawn in.
  const std::string probe = orvanta::text::to_utf8(u.substr(0, 200));
  struct Drawn {
    Band band;
    int ink_h;
    double baseline;  // below the top of the ink
  };
  auto band_at = [&](int px, bool hinted) -> std::optional<Drawn> {
    const FontPtr font = _font(bold, italic, px, family, hinted);
    if (!font) return std::nullopt;
    const InkBox ib = font->text_box(probe);
    const int rw = ib.right - ib.left, rh = ib.bottom - ib.top;
    if (rw <= 0 || rh <= 0) return std::nullopt;
    cv::Mat canvas(rh, rw, CV_32F, cv::Scalar(0.0));
    font->draw(canvas, -ib.left, -ib.top, probe, cv::Scalar(1.0));
    std::vector<double> ref(static_cast<size_t>(rh), 0.0);
    for (int y = 0; y < rh; ++y) {
      const float* r = canvas.ptr<float>(y);
      // An unhinted letter's edges fall across rows: each row counts the ink
      // that covers it, so that the band's edges fall where the letters' do
      // and its height follows the size step by step (counted whole, the
      // rows half covered came and went with the size, whole pixels again).
      // The hinted font's rows are whole or empty.
      if (hinted)
        for (int x = 0; x < rw; ++x) ref[static_cast<size_t>(y)] += r[x] >= 0.5f ? 1.0 : 0.0;
      else
        for (int x = 0; x < rw; ++x) ref[static_cast<size_t>(y)] += std::min(1.0f, r[x]);
    }
    const auto band = dense_band(ref, 0.0);
    if (!band || band->height() < 1) return std::nullopt;
    return Drawn{*band, rh, static_cast<double>(font->ascent() - ib.top)};
  };
  auto nearest = [&](bool hinted) -> std::optional<std::pair<Drawn, int>> {
    const int ref_px = 64;
    const auto ref = band_at(ref_px, hinted);
    if (!ref) return std::nullopt;
    const double estimate = ref_px * scan->height() / ref->band.height();
    const int guess = std::max(MIN_FONT_PX, static_cast<int>(std::nearbyint(estimate)));
    std::optional<Drawn> best;
    int best_px = 0;
    for (int px = std::max(MIN_FONT_PX, guess - 1); px <= guess + 1; ++px) {
      const auto d = band_at(px, hinted);
      if (!d) continue;
      const double miss = std::abs(d->band.height() - scan->height());
      const double best_miss = best ? std::abs(best->band.height() - scan->height()) : 0.0;
      if (!best || miss < best_miss - 1e-9 ||
          (miss <= best_miss + 1e-9 && std::abs(px - estimate) < std::abs(best_px - estimate)))
        best = d, best_px = px;
    }
    if (!best) return std::nullopt;
    return std::pair{*best, best_px};
  };
  const auto hinted = nearest(true);
  if (!hinted) return std::nullopt;
  const auto& [best, best_px] = *hinted;
  const auto unhinted = nearest(false);
  // Figures and capitals have no band of small letters: the rows where their
  // bars crowd (the foot of a 2, the middle of a 3) may pass for it, and
  // such a band sized a cell of figures at a fifth of its box. Their letters
  // fill the box but for the rise of the line across it; drawn under half of
  // that, the measure failed.
  const bool small_letters = std::any_of(u.begin(), u.end(), [](char32_t c) { return orvanta::text::is_lower(c); });
  if (!small_letters && 2 * best.ink_h < h - std::abs(slope) * w) return std::nullopt;
  // The baseline lies as far above the band's lower edge on the scan as it
  // does in the drawing.
  StraightSize out;
  out.px = best_px;
  // The hinted font is drawn where its letters come within a hundredth of
  // the line's (a page printed at that very size): the ink matching thickens
  // new text, and the soft edges of unhinted letters grow with it where the
  // crisp ones of hinted letters keep their rows.
  const double hinted_miss = std::abs(best.band.height() - scan->height());
  out.draw_hinted = !unhinted || hinted_miss <= 0.01 * scan->height() ||
                    std::abs(unhinted->first.band.height() - scan->height()) >= hinted_miss;
  out.draw_px = out.draw_hinted ? best_px : unhinted->second;
  out.ink_h = best.ink_h;
  out.slope = slope;
  out.mid_x = x0 + cx;
  out.ink_above = best.baseline;
  out.base_y = y0 + offset + scan->bottom - (best.band.bottom - best.baseline);
  return out;
}

bool _ink_past_box(const cv::Mat& arr, const Box& box, double paper_l, double ink_l) {
  const int x0 = std::max(0, box[0]), x1 = std::min(arr.cols, box[2]);
  const int top = box[1] - 3, foot = box[3] + 3;
  if (x1 - x0 < 12 || box[3] - box[1] < 6 || top < 0 || foot > arr.rows) return false;
  const bool dark_print = ink_l < paper_l;
  const EvenedBox even = _even_light(arr, {x0, top, x1, foot}, paper_l, dark_print);
  const double contrast = paper_l - even.ink_l;
  if (std::abs(contrast) < 32) return false;
  const cv::Mat rules = _rule_mask(arr, {x0, top, x1, foot}, paper_l, dark_print);
  std::vector<double> p(static_cast<size_t>(foot - top), 0.0);
  for (int y = 0; y < foot - top; ++y) {
    const float* g = even.grey.ptr<float>(y);
    const uchar* rule = rules.ptr<uchar>(y);
    for (int x = 0; x < x1 - x0; ++x) p[static_cast<size_t>(y)] += !rule[x] && _is_ink(g[x], paper_l, contrast);
  }
  // The rows of the box itself run from 3 to the third from the end; the
  // row next to each edge may hold the soft rim of strokes that end there.
  const double typical = median_of(std::vector<double>(p.begin() + 3, p.end() - 3));
  constexpr double SHARE = 0.02;
  return typical > 0 && std::max(p[1], p[p.size() - 2]) >= SHARE * typical;
}

}  // namespace orvanta::inkpatch
