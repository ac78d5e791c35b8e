#include "grids/line_morph.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <opencv2/core.hpp>

namespace orvanta::pagemind::detail {

namespace {

// The set pixels of one row as runs [start, end), left to right, each as
// long as it goes.
using Runs = std::vector<std::pair<int, int>>;

// The offsets the line covers from its anchor: lo..hi.
struct Reach {
  int lo, hi;
  explicit Reach(int len) : lo(-(len / 2)), hi(len - 1 - len / 2) {}
};

// Erosion: a pixel stays where the whole line about it lies on the run, the
// part of the line beyond the row's ends counting as set.
void erode(Runs& runs, int len, int w) {
  const Reach r(len);
  size_t k = 0;
  for (const auto& [a, b] : runs) {
    const int s = a == 0 ? 0 : a - r.lo, e = b == w ? w : b - r.hi;
    if (s < e) runs[k++] = {s, e};
  }
  runs.resize(k);
}

// Dilation: every pixel the line about a set pixel reaches, within the row;
// runs that come to touch become one.
void dilate(Runs& runs, int len, int w) {
  const Reach r(len);
  size_t k = 0;
  for (const auto& [a, b] : runs) {
    const int s = std::max(0, a - r.hi), e = std::min(w, b - r.lo);
    if (k > 0 && s <= runs[k - 1].second) runs[k - 1].second = std::max(runs[k - 1].second, e);
    else runs[k++] = {s, e};
  }
  runs.resize(k);
}

void apply(Runs& runs, const LineStep& step, int w) {
  switch (step.op) {
    case LineOp::erode: erode(runs, step.len, w); break;
    case LineOp::dilate: dilate(runs, step.len, w); break;
    case LineOp::open:
      erode(runs, step.len, w);
      dilate(runs, step.len, w);
      break;
    case LineOp::close:
      dilate(runs, step.len, w);
      erode(runs, step.len, w);
      break;
  }
}

// One bit a pixel, set where the pixel is: bit i of word k stands for pixel
// 64 k + i. Eight pixels are read as one word: a byte's top bit is set where
// the byte is not nought, and one product gathers the eight top bits.
using Bits = std::vector<std::uint64_t>;
static_assert(std::endian::native == std::endian::little, "pixels are read eight to a word, the first lowest");

std::uint64_t set_of_eight(const uchar* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL, top = 0x8080808080808080ULL;
  const std::uint64_t nz = (((w & low7) + low7) | w) & top;
  return ((nz >> 7) * 0x0102040810204080ULL) >> 56;
}

void row_bits(const uchar* in, int w, Bits& bits) {
  bits.assign(static_cast<size_t>((w + 63) / 64), 0);
  int x = 0;
  for (; x + 8 <= w; x += 8) bits[static_cast<size_t>(x >> 6)] |= set_of_eight(in + x) << (x & 63);
  for (; x < w; ++x)
    if (in[x]) bits[static_cast<size_t>(x >> 6)] |= std::uint64_t(1) << (x & 63);
}

// The first pixel at or after `from` that is set (or, with `set` false,
// clear), `n` when none before the end is.
int next_bit(const Bits& bits, int from, bool set, int n) {
  if (from >= n) return n;
  size_t k = static_cast<size_t>(from >> 6);
  std::uint64_t word = (set ? bits[k] : ~bits[k]) & (~std::uint64_t(0) << (from & 63));
  while (word == 0) {
    if (++k == bits.size()) return n;
    word = set ? bits[k] : ~bits[k];
  }
  return std::min(n, static_cast<int>(k * 64) + std::countr_zero(word));
}

// The runs of one row of `w` pixels.
void row_runs(const uchar* in, int w, Bits& bits, Runs& runs) {
  runs.clear();
  row_bits(in, w, bits);
  for (int x = next_bit(bits, 0, true, w); x < w;) {
    const int end = next_bit(bits, x, false, w);
    runs.push_back({x, end});
    x = next_bit(bits, end, true, w);
  }
}

cv::Mat along_rows_of(const cv::Mat& mask, const std::vector<LineStep>& steps) {
  cv::Mat out = cv::Mat::zeros(mask.size(), CV_8U);
  const int w = mask.cols;
  Bits bits;
  Runs runs;
  for (int y = 0; y < mask.rows; ++y) {
    row_runs(mask.ptr<uchar>(y), w, bits, runs);
    if (runs.empty()) continue;  // every step keeps an empty row empty
    for (const LineStep& step : steps) apply(runs, step, w);
    uchar* o = out.ptr<uchar>(y);
    for (const auto& [a, b] : runs) std::fill(o + a, o + b, uchar(255));
  }
  return out;
}

// Down the columns without turning the mask: the runs of every column are
// gathered in one pass over the rows (a run starts where a pixel is set and
// the one above is not, and ends where it is the other way round), worked
// on, and written back in one more pass that carries each column's state
// from row to row.
cv::Mat along_cols_of(const cv::Mat& mask, const std::vector<LineStep>& steps) {
  const int h = mask.rows, w = mask.cols;
  std::vector<Runs> cols(static_cast<size_t>(w));
  std::vector<int> start(static_cast<size_t>(w), 0);
  Bits prev(static_cast<size_t>((w + 63) / 64), 0), cur;
  for (int y = 0; y <= h; ++y) {
    if (y < h) row_bits(mask.ptr<uchar>(y), w, cur);
    else cur.assign(prev.size(), 0);
    for (size_t k = 0; k < cur.size(); ++k)
      for (std::uint64_t change = cur[k] ^ prev[k]; change; change &= change - 1) {
        const int bit = std::countr_zero(change);
        const size_t x = k * 64 + static_cast<size_t>(bit);
        if ((cur[k] >> bit) & 1) start[x] = y;
        else cols[x].push_back({start[x], y});
      }
    std::swap(prev, cur);
  }
  // Each run written back as two changes of its column's state.
  std::vector<int> changes_at(static_cast<size_t>(h) + 2, 0);
  for (Runs& runs : cols) {
    for (const LineStep& step : steps) apply(runs, step, h);
    for (const auto& [a, b] : runs) ++changes_at[static_cast<size_t>(a) + 1], ++changes_at[static_cast<size_t>(b) + 1];
  }
  for (size_t y = 1; y < changes_at.size(); ++y) changes_at[y] += changes_at[y - 1];
  std::vector<int> change_x(static_cast<size_t>(changes_at.back()));
  std::vector<int> fill = changes_at;
  for (int x = 0; x < w; ++x)
    for (const auto& [a, b] : cols[static_cast<size_t>(x)]) {
      change_x[static_cast<size_t>(fill[static_cast<size_t>(a)]++)] = x;
      change_x[static_cast<size_t>(fill[static_cast<size_t>(b)]++)] = x;
    }
  cv::Mat out(mask.size(), CV_8U);
  std::vector<uchar> state(static_cast<size_t>(w), 0);
  for (int y = 0; y < h; ++y) {
    for (int k = changes_at[static_cast<size_t>(y)]; k < changes_at[static_cast<size_t>(y) + 1]; ++k)
      state[static_cast<size_t>(change_x[static_cast<size_t>(k)])] ^= 255;
    std::memcpy(out.ptr<uchar>(y), state.data(), static_cast<size_t>(w));
  }
  return out;
}

}  // namespace

cv::Mat line_morph(const cv::Mat& mask, bool along_rows, const std::vector<LineStep>& steps) {
  if (mask.type() != CV_8UC1) throw std::invalid_argument("line_morph: the mask must be 8-bit, one channel");
  for (const LineStep& s : steps)
    if (s.len < 1) throw std::invalid_argument("line_morph: a line is at least one pixel long");
  if (mask.empty()) return cv::Mat(mask.size(), CV_8U);
  return along_rows ? along_rows_of(mask, steps) : along_cols_of(mask, steps);
}

}  // namespace orvanta::pagemind::detail
