#include "page_ink.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include <opencv2/imgproc.hpp>

namespace orvanta::textpass {

namespace {

// The steepest tilt of a line against the layout's level that is looked for.
constexpr double MAX_TILT_DEG = 4.0;

cv::Mat grey8(const cv::Mat& image) {
  cv::Mat m = image;
  if (m.depth() == CV_16U) m.convertTo(m, CV_8U, 1.0 / 257.0);
  else if (m.depth() != CV_8U) m.convertTo(m, CV_8U);
  cv::Mat grey;
  if (m.channels() == 3) cv::cvtColor(m, grey, cv::COLOR_RGB2GRAY);
  else if (m.channels() == 4) cv::cvtColor(m, grey, cv::COLOR_RGBA2GRAY);
  else grey = m;
  return grey;
}

// How many pixels of a grey crop have each tone.
std::array<size_t, 256> tone_counts(const cv::Mat& grey) {
  std::array<size_t, 256> count{};
  for (int y = 0; y < grey.rows; ++y) {
    const uchar* row = grey.ptr<uchar>(y);
    for (int x = 0; x < grey.cols; ++x) ++count[row[x]];
  }
  return count;
}

// The tone that stands `k`-th (from 0) among the pixels sorted from dark to
// light.
int nth_tone(const std::array<size_t, 256>& count, size_t k) {
  size_t upto = 0;
  for (int v = 0; v < 256; ++v) {
    upto += count[size_t(v)];
    if (upto > k) return v;
  }
  return 255;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

struct Band {
  int y1 = 0, y2 = 0;  // rows y1..y2-1
  int height() const { return y2 - y1; }
};

// Rows of a mask that hold ink, as bands; gaps of up to `bridge` rows close.
std::vector<Band> ink_bands(const std::vector<int>& profile, int min_count, int bridge) {
  std::vector<Band> bands;
  int start = -1, last = -1;
  for (int y = 0; y < int(profile.size()); ++y) {
    if (profile[size_t(y)] < min_count) continue;
    if (start >= 0 && y - last - 1 <= bridge) {
      last = y;
      continue;
    }
    if (start >= 0) bands.push_back({start, last + 1});
    start = last = y;
  }
  if (start >= 0) bands.push_back({start, last + 1});
  return bands;
}

// A band taller than two lines' type is lines touching one another: cut at
// the emptiest row of its middle part, again and again.
void split_tall(std::vector<Band>& bands, const std::vector<int>& profile, double ref_h) {
  for (size_t i = 0; i < bands.size();) {
    const Band b = bands[i];
    if (ref_h <= 0 || b.height() < 1.7 * ref_h) {
      ++i;
      continue;
    }
    const int lo = b.y1 + int(0.6 * ref_h), hi = b.y2 - int(0.6 * ref_h);
    int cut = -1;
    for (int y = lo; y < hi; ++y)
      if (cut < 0 || profile[size_t(y)] < profile[size_t(cut)]) cut = y;
    if (cut < 0) {
      ++i;
      continue;
    }
    bands[i] = {b.y1, cut};
    bands.insert(bands.begin() + long(i) + 1, Band{cut + 1, b.y2});
  }
}

// Rows added above and below a sheared profile so that every tilt looked for
// stays inside it.
int shear_margin(int cols) {
  return int(std::ceil(std::tan(MAX_TILT_DEG * std::numbers::pi / 180.0) * cols)) + 1;
}

// A mask's ink as runs down its columns: column x holds runs[first[x]] up
// to runs[first[x + 1]], each the rows [y1, y2) of one stroke.
struct ColumnRuns {
  std::vector<int> first;
  std::vector<std::pair<int, int>> runs;
  int cols() const { return int(first.size()) - 1; }
};

ColumnRuns column_runs(const cv::Mat& mask) {
  cv::Mat down;
  cv::transpose(mask, down);
  ColumnRuns out;
  out.first.reserve(size_t(down.rows) + 1);
  for (int x = 0; x < down.rows; ++x) {
    out.first.push_back(int(out.runs.size()));
    const uchar* col = down.ptr<uchar>(x);
    for (int y = 0; y < down.cols;) {
      if (!col[y]) {
        ++y;
        continue;
      }
      const int start = y;
      while (y < down.cols && col[y]) ++y;
      out.runs.push_back({start, y});
    }
  }
  out.first.push_back(int(out.runs.size()));
  return out;
}

// The row, before the margin, that pixel (x, y) falls in when rows slant by
// `t`: y - x t rounded as std::lround rounds.
int sheared_row(int x, int y, double t) { return int(std::lround(y - x * t)); }

// Ink counted along rows that slant by `t` (dy per dx), shifted by `margin`.
// Every pixel of a column moves by the same whole number of rows, -x t
// rounded; a column whose -x t lies within a hair of a half, where the
// rounding of y - x t itself decides, is counted pixel by pixel.
std::vector<int> sheared_profile(const ColumnRuns& ink, int rows, double t, int margin) {
  const int size = rows + 2 * margin;
  std::vector<int> step(size_t(size) + 1, 0);
  // Far below a million rows the sum y - x t is off by less than 1e-10.
  const bool by_column = double(rows) + ink.cols() * std::fabs(t) < 1e6;
  for (int x = 0; x < ink.cols(); ++x) {
    const double a = -(x * t), f = a - std::floor(a);
    const bool whole = by_column && std::fabs(f - 0.5) > 1e-9;
    const int shift = int(std::floor(a)) + (f > 0.5 ? 1 : 0) + margin;
    for (int k = ink.first[size_t(x)]; k < ink.first[size_t(x) + 1]; ++k) {
      const auto [y1, y2] = ink.runs[size_t(k)];
      if (whole) {
        const int lo = std::max(0, y1 + shift), hi = std::min(size, y2 + shift);
        if (lo < hi) ++step[size_t(lo)], --step[size_t(hi)];
        continue;
      }
      for (int y = y1; y < y2; ++y) {
        const int row = sheared_row(x, y, t) + margin;
        if (row >= 0 && row < size) ++step[size_t(row)], --step[size_t(row) + 1];
      }
    }
  }
  std::vector<int> profile(size_t(size), 0);
  int run = 0;
  for (int r = 0; r < size; ++r) profile[size_t(r)] = run += step[size_t(r)];
  return profile;
}

// The tilt (degrees, clockwise as seen) at which the ink, summed along rows,
// piles up highest: the text's rows then stack on one another instead of
// smearing over the box. 0 when no tilt piles it plainly higher than level.
double best_tilt(const ColumnRuns& ink) {
  const int margin = shear_margin(ink.cols());
  int rows = 0;
  for (const auto& r : ink.runs) rows = std::max(rows, r.second);
  auto score = [&](double deg) {
    double s = 0;
    for (int v : sheared_profile(ink, rows, std::tan(deg * std::numbers::pi / 180.0), margin))
      s += double(v) * double(v);
    return s;
  };
  const double level = score(0.0);
  double best = 0, best_score = level;
  for (double d = -MAX_TILT_DEG; d <= MAX_TILT_DEG + 1e-9; d += 0.1) {
    const double s = score(d);
    if (s > best_score) best_score = s, best = d;
  }
  for (double d = best - 0.08; d <= best + 0.08 + 1e-9; d += 0.02) {
    const double s = score(d);
    if (s > best_score) best_score = s, best = d;
  }
  return best_score < 1.02 * level ? 0.0 : best;
}

// Takes out of a cell's ink the rules drawn along and across it: strokes
// straighter and longer than any letter's, level ones longer than a few
// letters, upright ones taller than a line of type.
void drop_rules(cv::Mat& mask, double line_h) {
  const int w = mask.cols, h = mask.rows;
  const double type_h = line_h > 0 ? line_h : 0.5 * h;
  cv::Mat rules = cv::Mat::zeros(mask.size(), CV_8U), found;
  const int across = std::max(int(3.0 * type_h), int(0.35 * w));
  if (across < w) {
    cv::morphologyEx(mask, found, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(across, 1)));
    rules |= found;
  }
  const int upright = std::max(int(1.3 * type_h), int(0.6 * h));
  if (upright < h) {
    cv::morphologyEx(mask, found, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, upright)));
    rules |= found;
  }
  if (cv::countNonZero(rules) == 0) return;
  // The blurred edge of a rule goes with it.
  cv::dilate(rules, rules, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
  mask &= ~rules;
}

// Takes out specks of dust and noise: blobs far smaller than a letter.
void drop_specks(cv::Mat& mask, double type_h) {
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
  const int least = std::max(3, int(0.012 * type_h * type_h));
  std::vector<uchar> keep(size_t(n), 1);
  bool any = false;
  for (int i = 1; i < n; ++i)
    if (stats.at<int>(i, cv::CC_STAT_AREA) < least) keep[size_t(i)] = 0, any = true;
  if (!any) return;
  for (int y = 0; y < mask.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    uchar* m = mask.ptr<uchar>(y);
    for (int x = 0; x < mask.cols; ++x)
      if (!keep[size_t(l[x])]) m[x] = 0;
  }
}

}  // namespace

PageInk::PageInk(const cv::Mat& raster, const LayoutPage& lp) : grey_(grey8(raster)) {
  const int lw = std::max(1, lp.width_px != 0 ? lp.width_px : raster.cols);
  const int lh = std::max(1, lp.height_px != 0 ? lp.height_px : raster.rows);
  kx_ = double(raster.cols) / lw;
  ky_ = double(raster.rows) / lh;
  skew_ = lp.skew_deg;
  cx_ = lw / 2.0;
  cy_ = lh / 2.0;
}

cv::Mat PageInk::ink(double x1, double y1, double x2, double y2, double tilt, bool ruled, double line_h) const {
  const int w = int(std::ceil(x2 - x1)), h = int(std::ceil(y2 - y1));
  if (grey_.empty() || w < 2 || h < 2 || double(w) * double(h) > 4e7) return {};
  // Layout point (x1 + u, y1 + v + u tan(tilt)) on the raster: turned back
  // by the skew about the frame's centre, then scaled per axis.
  const double a = -skew_ * std::numbers::pi / 180.0, ca = std::cos(a), sa = std::sin(a);
  const double t = std::tan(tilt * std::numbers::pi / 180.0);
  const double dx = x1 - cx_, dy = y1 - cy_;
  const cv::Matx23d m(kx_ * (ca + t * sa), kx_ * sa, kx_ * (cx_ + dx * ca + dy * sa),  //
                      ky_ * (-sa + t * ca), ky_ * ca, ky_ * (cy_ - dx * sa + dy * ca));
  cv::Mat crop;
  cv::warpAffine(grey_, crop, m, cv::Size(w, h), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                 cv::Scalar(255));
  // Ink is what stands well below the paper of the box; a box of one even
  // tone (paper, or a flat dark patch) holds none.
  const size_t n = crop.total();
  const auto tones = tone_counts(crop);
  const int dark = nth_tone(tones, n / 50), paper = nth_tone(tones, n - 1 - n / 50);
  if (paper - dark < 48) return {};
  cv::Mat mask;
  const double otsu = cv::threshold(crop, mask, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  if (otsu > paper - 16) cv::threshold(crop, mask, paper - 16, 255, cv::THRESH_BINARY_INV);
  if (ruled) drop_rules(mask, line_h);
  drop_specks(mask, line_h > 0 ? line_h : std::min(60.0, double(h)));
  return mask;
}

std::vector<InkRow> PageInk::rows(double x1, double y1, double x2, double y2, double line_h, bool ruled) const {
  const cv::Mat mask = ink(x1, y1, x2, y2, 0.0, ruled, line_h);
  if (mask.empty()) return {};
  std::vector<cv::Point> px;
  cv::findNonZero(mask, px);
  if (px.size() < 20) return {};
  // Rows are read along the tilt of the box's text, so that a line slanting
  // across its box is one row, not a smear over two.
  // A tilt is read only from text several times longer than tall; a word or
  // two in a cell lies as the page does.
  int from = mask.cols, to = 0;
  for (const auto& p : px) from = std::min(from, p.x), to = std::max(to, p.x);
  const double est_h = line_h > 0 ? line_h : std::min(double(mask.rows), 60.0);
  const ColumnRuns runs = column_runs(mask);
  const double deg = to - from >= 4.0 * est_h ? best_tilt(runs) : 0.0;
  const double t = std::tan(deg * std::numbers::pi / 180.0);
  const int margin = shear_margin(mask.cols);
  const std::vector<int> profile = sheared_profile(runs, mask.rows, t, margin);
  const int w = mask.cols;
  const int min_count = std::max(2, int(0.002 * w));
  std::vector<Band> bands = ink_bands(profile, min_count, std::max(1, int(0.08 * line_h)));
  // A drawn rule (a thin band inked across most of the box) is no text.
  std::erase_if(bands, [&](const Band& b) {
    int most = 0;
    for (int y = b.y1; y < b.y2; ++y) most = std::max(most, profile[size_t(y)]);
    return most > 0.6 * w && (line_h > 0 ? b.height() < 0.3 * line_h : b.height() <= 6);
  });
  std::vector<double> heights;
  for (const auto& b : bands)
    if (b.height() >= 4) heights.push_back(b.height());
  const double ref_h = line_h > 0 ? line_h : median(heights);
  if (ref_h <= 0) return {};
  split_tall(bands, profile, ref_h);
  // Dots, accents and specks apart from their letters join the nearest row
  // within reach, or go.
  for (size_t i = 0; i < bands.size();) {
    if (bands[i].height() >= 0.3 * ref_h) {
      ++i;
      continue;
    }
    const double reach = 0.35 * ref_h;
    const bool up = i > 0 && bands[i].y1 - bands[i - 1].y2 <= reach && bands[i - 1].height() >= 0.3 * ref_h;
    const bool down = i + 1 < bands.size() && bands[i + 1].y1 - bands[i].y2 <= reach &&
                      bands[i + 1].height() >= 0.3 * ref_h;
    if (up && (!down || bands[i].y1 - bands[i - 1].y2 <= bands[i + 1].y1 - bands[i].y2)) {
      bands[i - 1].y2 = bands[i].y2;
    } else if (down) {
      bands[i + 1].y1 = bands[i].y1;
    }
    bands.erase(bands.begin() + long(i));
  }
  std::vector<int> row_of(px.size());
  for (size_t i = 0; i < px.size(); ++i) row_of[i] = sheared_row(px[i].x, px[i].y, t) + margin;
  std::vector<InkRow> out;
  for (const auto& b : bands) {
    int left = w, right = -1, count = 0;
    for (size_t i = 0; i < px.size(); ++i) {
      const cv::Point& p = px[i];
      const int row = row_of[i];
      if (row < b.y1 || row >= b.y2) continue;
      left = std::min(left, p.x);
      right = std::max(right, p.x);
      ++count;
    }
    if (right < left) continue;
    // The band where the row begins, its baseline running on along the tilt.
    const double at = left * t - margin;
    out.push_back({x1 + left, y1 + b.y1 + at, x1 + right + 1, y1 + b.y2 + at, deg, double(count)});
  }
  return out;
}

std::optional<std::vector<WordSpan>> PageInk::words(double x1, double y1, double x2, double y2, double tilt,
                                                     const std::vector<size_t>& lengths, bool ruled) const {
  const size_t count = lengths.size();
  if (count == 0) return std::nullopt;
  const cv::Mat mask = ink(x1, y1, x2, y2, tilt, ruled, y2 - y1);
  if (mask.empty()) return std::nullopt;
  std::vector<bool> inked(size_t(mask.cols), false);
  int first = -1, last = -1;
  cv::Mat any;  // each column's most ink, in one pass over the rows
  cv::reduce(mask, any, 0, cv::REDUCE_MAX);
  for (int x = 0; x < mask.cols; ++x) {
    if (any.at<uchar>(0, x) == 0) continue;
    inked[size_t(x)] = true;
    if (first < 0) first = x;
    last = x;
  }
  if (first < 0) return std::nullopt;
  struct Gap {
    int x1, x2;  // empty columns x1..x2-1
    int width() const { return x2 - x1; }
    double middle() const { return (x1 + x2) / 2.0; }
  };
  std::vector<Gap> gaps;
  for (int x = first; x <= last;) {
    if (inked[size_t(x)]) {
      ++x;
      continue;
    }
    const int start = x;
    while (x <= last && !inked[size_t(x)]) ++x;
    gaps.push_back({start, x});
  }
  // No word begins with a point or a comma: a gap before a small mark that
  // stands on the baseline, in the lower half of the small letters' height,
  // parts a word from its punctuation, however wide a photograph shows it.
  // The baseline is where most of the line's ink ends, the small letters'
  // height how far most of it reaches above that.
  std::vector<double> bottoms, tops;
  for (int x = first; x <= last; ++x) {
    if (!inked[size_t(x)]) continue;
    int top = 0, bottom = mask.rows - 1;
    while (bottom > 0 && mask.at<uchar>(bottom, x) == 0) --bottom;
    while (top < bottom && mask.at<uchar>(top, x) == 0) ++top;
    bottoms.push_back(bottom);
    tops.push_back(top);
  }
  const double base = median(bottoms), small = base - median(tops);
  std::erase_if(gaps, [&](const Gap& g) {
    int end = g.x2;
    while (end <= last && inked[size_t(end)]) ++end;
    if (small <= 0 || end - g.x2 > 0.6 * small) return false;
    int top = mask.rows, bottom = -1;
    cv::Mat across;  // each row's most ink over the mark
    cv::reduce(mask.colRange(g.x2, end), across, 1, cv::REDUCE_MAX);
    for (int y = 0; y < mask.rows; ++y)
      if (across.at<uchar>(y, 0) > 0) top = std::min(top, y), bottom = y;
    return bottom >= base - 0.2 * small && top >= base - 0.5 * small;
  });
  if (gaps.size() + 1 < count) return std::nullopt;
  std::vector<Gap> cuts;
  if (count > 1) {
    std::vector<int> widths;
    for (const auto& g : gaps) widths.push_back(g.width());
    std::sort(widths.rbegin(), widths.rend());
    // Plainly: the word gaps are the count - 1 widest, and clearly wider than
    // any gap between letters.
    const int word_gap = widths[count - 2];
    const int letter_gap = count - 1 < widths.size() ? widths[count - 1] : 0;
    if (word_gap >= std::max(2.0, 0.1 * mask.rows) && word_gap >= letter_gap + 2 && word_gap >= 1.25 * letter_gap) {
      for (const auto& g : gaps)
        if (g.width() >= word_gap) cuts.push_back(g);
    }
    if (cuts.size() != count - 1) {
      // Otherwise the gaps that are wide and stand near where the words'
      // letters would put them: each word as long as its share of the
      // letters, the gap counting for more the wider it is.
      cuts.clear();
      std::vector<Gap> wide;
      for (const auto& g : gaps)
        if (g.width() >= std::max(2.0, 0.06 * mask.rows)) wide.push_back(g);
      if (wide.size() + 1 < count) return std::nullopt;
      double letters = double(count - 1);
      for (size_t n : lengths) letters += double(n);
      std::vector<double> expected;  // where cut k is looked for
      double at = 0;
      for (size_t k = 0; k + 1 < count; ++k) {
        at += double(lengths[k]) + 0.5;
        expected.push_back(first + (last + 1 - first) * at / letters);
        at += 0.5;
      }
      const size_t m = wide.size(), need = count - 1;
      constexpr double NONE = -std::numeric_limits<double>::infinity();
      // best[k][i]: the best score of cuts 0..k with cut k at wide gap i.
      std::vector<std::vector<double>> best(need, std::vector<double>(m, NONE));
      std::vector<std::vector<size_t>> from(need, std::vector<size_t>(m, 0));
      auto gain = [&](size_t k, size_t i) {
        return double(wide[i].width()) - 0.15 * std::fabs(wide[i].middle() - expected[k]);
      };
      for (size_t i = 0; i < m; ++i) best[0][i] = gain(0, i);
      for (size_t k = 1; k < need; ++k) {
        double run = NONE;
        size_t arg = 0;
        for (size_t i = k; i < m; ++i) {
          if (best[k - 1][i - 1] > run) run = best[k - 1][i - 1], arg = i - 1;
          if (run == NONE) continue;
          best[k][i] = run + gain(k, i);
          from[k][i] = arg;
        }
      }
      size_t i = size_t(std::max_element(best[need - 1].begin(), best[need - 1].end()) - best[need - 1].begin());
      if (best[need - 1][i] == NONE) return std::nullopt;
      cuts.resize(need, wide[0]);
      for (size_t k = need; k-- > 0;) {
        cuts[k] = wide[i];
        if (k > 0) i = from[k][i];
      }
    }
  }
  std::vector<WordSpan> spans;
  int start = first;
  for (const auto& g : cuts) {
    spans.push_back({double(start), double(g.x1)});
    start = g.x2;
  }
  spans.push_back({double(start), double(last + 1)});
  return spans;
}

}  // namespace orvanta::textpass
