// Paper and ink colours, the paper reference beside a line, and stroke
// thickness with the bold decision.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "detail.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::inkpatch {

double median_of(std::vector<double> v) { return percentile_of(std::move(v), 50.0); }

double percentile_of(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const double q = p / 100.0 * static_cast<double>(v.size() - 1);
  const size_t k = static_cast<size_t>(q);
  if (k + 1 >= v.size()) return v.back();
  return v[k] + (q - static_cast<double>(k)) * (v[k + 1] - v[k]);
}

std::string hex_colour(int r, int g, int b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r & 0xff, g & 0xff, b & 0xff);
  return buf;
}

namespace {

cv::Rect clip_rect(const cv::Mat& arr, int x0, int y0, int x1, int y1) {
  x0 = std::max(0, x0), y0 = std::max(0, y0);
  x1 = std::min(arr.cols, x1), y1 = std::min(arr.rows, y1);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<double> brightness_of(const cv::Mat& win) {
  std::vector<double> out;
  out.reserve(win.total());
  for (int y = 0; y < win.rows; ++y) {
    const auto* row = win.ptr<cv::Vec3b>(y);
    for (int x = 0; x < win.cols; ++x) out.push_back((row[x][0] + row[x][1] + row[x][2]) / 3.0);
  }
  return out;
}

// Per-channel medians of the window pixels whose brightness passes `keep`.
template <class Keep>
std::array<double, 3> channel_medians(const cv::Mat& win, const std::vector<double>& bright, Keep keep,
                                      bool* empty) {
  std::array<std::vector<double>, 3> ch;
  size_t k = 0;
  for (int y = 0; y < win.rows; ++y) {
    const auto* row = win.ptr<cv::Vec3b>(y);
    for (int x = 0; x < win.cols; ++x, ++k)
      if (keep(bright[k]))
        for (int c = 0; c < 3; ++c) ch[size_t(c)].push_back(row[x][c]);
  }
  *empty = ch[0].empty();
  return {median_of(ch[0]), median_of(ch[1]), median_of(ch[2])};
}

// The p-th percentile of values sorted ascending (linear interpolation).
double sorted_percentile(const std::vector<double>& v, double p) {
  const double q = p / 100.0 * static_cast<double>(v.size() - 1);
  const size_t k = static_cast<size_t>(q);
  return k + 1 >= v.size() ? v.back() : v[k] + (q - double(k)) * (v[k + 1] - v[k]);
}

std::vector<double> sorted_copy(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Light print on dark ground (white text on a black or coloured bar): most
// of the window sits near its dark end, and its light end lies far above.
// Dark print on paper gives the opposite picture, and a window without clear
// contrast counts as paper.
bool dark_ground(const std::vector<double>& sorted) {
  const double lo = sorted_percentile(sorted, 2.0), mid = sorted_percentile(sorted, 50.0),
               hi = sorted_percentile(sorted, 98.0);
  return hi - lo >= 64.0 && hi - mid > 2.0 * (mid - lo);
}

}  // namespace

Rgb _paper_color(const cv::Mat& arr, const Box& box, int pad) {
  const cv::Rect r = clip_rect(arr, box[0] - 3 * pad, box[1] - 3 * pad, box[2] + 3 * pad, box[3] + 3 * pad);
  if (r.empty()) return {255, 255, 255};
  const cv::Mat win = arr(r);
  const auto bright = brightness_of(win);
  const auto sorted = sorted_copy(bright);
  bool empty = false;
  std::array<double, 3> m;
  if (dark_ground(sorted)) {
    // The ground is the darkest 40 %, the mirror of the paper rule below.
    const double thr = sorted_percentile(sorted, 40.0);
    m = channel_medians(win, bright, [thr](double b) { return b <= thr; }, &empty);
  } else {
    const double thr = sorted_percentile(sorted, 60.0);
    m = channel_medians(win, bright, [thr](double b) { return b >= thr; }, &empty);
  }
  if (empty) return {255, 255, 255};
  return {int(m[0]), int(m[1]), int(m[2])};
}

namespace {
// How much of the paper's lightness the darkest pixels of a box may keep and
// still be print.
constexpr double FAINT_SHARE = 0.8;
// The share of a box's pixels, in per cent, that lies in the cores of its
// strokes: the darkest fiftieth, well inside the ink of any line of text.
constexpr double STROKE_CORE_SHARE = 2.0;
}  // namespace

Rgb _ink_color(const cv::Mat& arr, const Box& box, const Rgb& paper) {
  const cv::Rect r = clip_rect(arr, box[0], box[1], box[2], box[3]);
  if (r.empty()) return {0, 0, 0};
  const cv::Mat win = arr(r);
  const auto bright = brightness_of(win);
  const auto sorted = sorted_copy(bright);
  const double lo = sorted_percentile(sorted, 8.0), hi = sorted_percentile(sorted, 92.0);
  bool empty = false;
  const auto m = channel_medians(win, bright, [lo](double b) { return b <= lo; }, &empty);
  if (empty) return {0, 0, 0};
  const double paper_l = lightness(paper), dark_l = (m[0] + m[1] + m[2]) / 3.0;
  // The ink is the extreme of the box that lies farther from the paper: the
  // darkest pixels as a rule, the lightest ones for light print on dark ground.
  bool light_empty = false;
  const auto l = channel_medians(win, bright, [hi](double b) { return b >= hi; }, &light_empty);
  const double light_l = (l[0] + l[1] + l[2]) / 3.0;
  if (!light_empty && light_l - paper_l > paper_l - dark_l) {
    // Faint light print: less than 40 % of the way from the ground to white.
    if (light_l < paper_l + 0.4 * (255.0 - paper_l)) return {255, 255, 255};
    return {int(l[0]), int(l[1]), int(l[2])};
  }
  // A box whose darkest pixels stay near the paper holds no print: black
  // stands in. Print faded by age or by the light of a photographed sheet
  // keeps well under that, and is measured as it is: taken for black, it
  // would be repainted black and its letters, read against black, would
  // not be found at all.
  if (dark_l > FAINT_SHARE * paper_l) return {0, 0, 0};
  return {int(m[0]), int(m[1]), int(m[2])};
}

Rgb _stroke_ink(const cv::Mat& arr, const Box& box, const Rgb& paper, const Rgb& ink) {
  // Black or white stand in for a box without print: nothing to sharpen.
  if (ink == Rgb{0, 0, 0} || ink == Rgb{255, 255, 255}) return ink;
  const cv::Rect r = clip_rect(arr, box[0], box[1], box[2], box[3]);
  if (r.empty()) return ink;
  const cv::Mat win = arr(r);
  const auto bright = brightness_of(win);
  const auto sorted = sorted_copy(bright);
  bool empty = false;
  std::array<double, 3> m;
  if (lightness(ink) > lightness(paper)) {
    const double hi = sorted_percentile(sorted, 100.0 - STROKE_CORE_SHARE);
    m = channel_medians(win, bright, [hi](double b) { return b >= hi; }, &empty);
  } else {
    const double lo = sorted_percentile(sorted, STROKE_CORE_SHARE);
    m = channel_medians(win, bright, [lo](double b) { return b <= lo; }, &empty);
  }
  if (empty) return ink;
  return {int(m[0]), int(m[1]), int(m[2])};
}

double _ink_mass(const cv::Mat& gray, double paper_l, double ink_l) {
  if (gray.empty()) return 0.0;
  const double contrast = std::max(paper_l - ink_l, 1.0);
  cv::Mat g;
  gray.convertTo(g, CV_64F);
  double sum = 0;
  for (int y = 0; y < g.rows; ++y) {
    const double* row = g.ptr<double>(y);
    for (int x = 0; x < g.cols; ++x) sum += std::clamp((paper_l - row[x]) / contrast, 0.0, 1.0);
  }
  return sum;
}

std::array<cv::Mat, 4> _paper_bands(const cv::Mat& arr, const Box& box, int pad) {
  const int H = arr.rows, W = arr.cols;
  const int x1 = box[0], y1 = box[1], x2 = box[2], y2 = box[3];
  const int h = y2 - y1;
  const int rx1 = std::max(0, x1 - pad - 3), rx2 = std::min(W, x2 + pad + 3);
  const int side = std::max(10, 3 * h);
  auto band = [&](int r0, int r1, int c0, int c1) {
    r1 = std::min(r1, H), c1 = std::min(c1, W);
    r0 = std::max(r0, 0), c0 = std::max(c0, 0);
    if (r0 >= r1 || c0 >= c1) return cv::Mat(0, 0, arr.type());
    return arr(cv::Range(r0, r1), cv::Range(c0, c1));
  };
  return {band(std::max(0, y1 - pad - 4), std::max(0, y1 - pad), rx1, rx2),
          band(std::min(H, y2 + pad), std::min(H, y2 + pad + 4), rx1, rx2),
          band(y1, y2, std::max(0, x1 - pad - side), std::max(0, x1 - pad)),
          band(y1, y2, std::min(W, x2 + pad), std::min(W, x2 + pad + side))};
}

cv::Mat _light_of(const cv::Mat& band, double paper_l) {
  cv::Mat empty(0, 3, CV_32F);
  if (band.total() < 30) return empty;
  std::vector<cv::Vec3f> light;
  for (int y = 0; y < band.rows; ++y) {
    const auto* row = band.ptr<cv::Vec3b>(y);
    for (int x = 0; x < band.cols; ++x)
      if ((row[x][0] + row[x][1] + row[x][2]) / 3.0 >= paper_l - 12.0)
        light.emplace_back(row[x][0], row[x][1], row[x][2]);
  }
  if (light.size() < 30) return empty;
  return cv::Mat(static_cast<int>(light.size()), 3, CV_32F, light.data()).clone();
}

std::pair<std::optional<Tone>, double> _paper_ref(const cv::Mat& arr, const Box& box, int pad,
                                                  double paper_l) {
  std::vector<std::pair<double, Tone>> cands;
  for (const cv::Mat& band : _paper_bands(arr, box, pad)) {
    const cv::Mat px = _light_of(band, paper_l);
    if (px.rows == 0) continue;
    std::vector<double> g;
    std::array<std::vector<double>, 3> ch;
    for (int k = 0; k < px.rows; ++k) {
      const float* p = px.ptr<float>(k);
      g.push_back((double(p[0]) + p[1] + p[2]) / 3.0);
      for (int c = 0; c < 3; ++c) ch[size_t(c)].push_back(p[c]);
    }
    const double mg = median_of(g);
    for (auto& v : g) v = std::abs(v - mg);
    const double sigma = median_of(g) * 1.4826;
    cands.push_back({sigma, {median_of(ch[0]), median_of(ch[1]), median_of(ch[2])}});
  }
  if (cands.empty()) return {std::nullopt, 0.0};
  double sigma = cands[0].first;
  for (const auto& c : cands) sigma = std::min(sigma, c.first);
  std::array<std::vector<double>, 3> tones;
  for (const auto& c : cands)
    if (c.first <= sigma * 1.5 + 0.5)
      for (int k = 0; k < 3; ++k) tones[size_t(k)].push_back(c.second[size_t(k)]);
  return {Tone{median_of(tones[0]), median_of(tones[1]), median_of(tones[2])}, sigma};
}

// ----------------------------------------------------------- boldness --

double _thickness(const cv::Mat& gray, double paper_l, double ink_l) {
  if (gray.rows == 0 || gray.cols == 0) return 0.0;
  const double m = (paper_l + ink_l) * 0.5;
  cv::Mat g;
  gray.convertTo(g, CV_64F);
  long runs = 0;
  for (int y = 0; y < g.rows; ++y) {
    const double* row = g.ptr<double>(y);
    bool prev = false;
    for (int x = 0; x < g.cols; ++x) {
      const bool ink = row[x] <= m;
      if (ink && !prev) ++runs;
      prev = ink;
    }
  }
  if (runs == 0) return 0.0;
  return _ink_mass(g, paper_l, ink_l) / static_cast<double>(runs);
}

std::optional<std::pair<cv::Mat, int>> _render_probe(const std::string& text, int w, int h, bool bold,
                                                     bool italic, const std::string& family) {
  if (w < 2 || h < 2 || text.empty()) return std::nullopt;
  const auto [font, px] = _size_for_height(text, h, bold, italic, family);
  if (!font || !px) return std::nullopt;
  cv::Mat canvas(h, w, CV_32F, cv::Scalar(255.0));
  const InkBox b = font->text_box(text);
  font->draw(canvas, -b.left, -b.top, text, cv::Scalar(0.0));
  return std::make_pair(canvas, *px);
}

std::optional<double> _bold_position(const std::string& text, const cv::Mat& crop, double paper_l,
                                     double ink_l, const std::string& family, std::optional<int> letters_h) {
  const double t = _thickness(crop, paper_l, ink_l);
  if (t <= 0) return std::nullopt;
  const int h = letters_h && *letters_h > 1 ? *letters_h : crop.rows, w = crop.cols;
  const auto reg = _render_probe(text, w, h, false, false, family);
  const auto bld = _render_probe(text, w, h, true, false, family);
  if (!reg || !bld) return std::nullopt;
  const double t0 = _thickness(reg->first, 255.0, 0.0);
  const double t1 = _thickness(bld->first, 255.0, 0.0);
  if (t0 <= 0 || t1 - t0 <= 0.01) return std::nullopt;
  return (t - t0) / (t1 - t0);
}

double _bold_spread(const std::vector<double>& values) {
  if (values.empty()) return detail::BOLD_MIN_SPREAD;
  std::vector<float> v(values.begin(), values.end());
  auto fmedian = [](std::vector<float> a) {
    std::sort(a.begin(), a.end());
    const size_t n = a.size();
    return n % 2 ? a[n / 2] : static_cast<float>((a[n / 2 - 1] + a[n / 2]) / 2.0f);
  };
  const float m = fmedian(v);
  for (auto& x : v) x = std::abs(x - m);
  const double mad = fmedian(v);
  return std::max(detail::BOLD_MIN_SPREAD, std::min(detail::BOLD_MAX_SPREAD, detail::BOLD_SIGMAS * mad));
}

std::optional<double> _letter_stroke(const cv::Mat& crop, const cv::Mat& rules, double paper_l, double ink_l) {
  if (crop.empty() || rules.size() != crop.size()) return std::nullopt;
  const double contrast = std::max(paper_l - ink_l, 1.0);
  cv::Mat big, big_rules;
  cv::resize(crop, big, cv::Size(), 2, 2, cv::INTER_LINEAR);
  cv::resize(rules, big_rules, cv::Size(), 2, 2, cv::INTER_NEAREST);
  big.convertTo(big, CV_32F);
  const cv::Mat ink = _ink_mask(big, paper_l, contrast, big_rules);
  // A few letters' worth of ink at the least.
  constexpr int MIN_INK = 400;
  const int n = cv::countNonZero(ink);
  if (n < MIN_INK) return std::nullopt;
  cv::Mat dist;
  cv::distanceTransform(ink, dist, cv::DIST_L2, cv::DIST_MASK_PRECISE);
  double sum = 0;
  for (int y = 0; y < dist.rows; ++y) {
    const float* d = dist.ptr<float>(y);
    const uchar* m = ink.ptr<uchar>(y);
    for (int x = 0; x < dist.cols; ++x)
      if (m[x]) sum += d[x];
  }
  return sum / n / 2.0;
}

bool _is_bold(double pos, const std::string& text, double base, double spread, bool big) {
  const size_t letters = orvanta::text::count_letters(text);
  if (letters < static_cast<size_t>(detail::BOLD_MIN_LETTERS)) return false;
  if (letters >= 8) return pos > base + (big ? spread * 0.6 : spread);
  const double share = static_cast<double>(letters) / static_cast<double>(orvanta::text::length(text));
  if (share < 0.6) return false;
  return pos > base + 2 * spread;
}

}  // namespace orvanta::inkpatch
