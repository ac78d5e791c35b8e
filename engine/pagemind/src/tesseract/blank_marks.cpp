#include "tesseract/blank_marks.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "grids/page_image.hpp"
#include "lines/alnum.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

// How much darker than the paper a pixel must be to count as ink, and how
// many such pixels make a mark (a full stop at 300 dpi has dozens; one dark
// pixel is noise).
constexpr int INK_CONTRAST = 64;
constexpr int MIN_INK_PIXELS = 4;
// A word box whose ink fills less of its height than this is cut to its ink.
constexpr double FIT_SHARE = 0.8;
// A word is levelled when it is at least this many half-heights wide, and
// only on a slope a straightened page can keep (some three degrees).
constexpr int LEVEL_MIN_SLICES = 6;
constexpr double LEVEL_MAX_SLOPE = 0.05;
// Less than this is the rounding of a level word's slices.
constexpr int LEVEL_MIN_GAIN_PX = 2;

// The paper's grey around a box: a light percentile of the box grown by its
// height on every side, so a box filled by its own stroke still sees paper.
int paper_around(const cv::Mat& gray, const cv::Rect& box) {
  const int m = std::max(4, box.height);
  const cv::Rect around = cv::Rect(box.x - m, box.y - m, box.width + 2 * m, box.height + 2 * m) &
                          cv::Rect(0, 0, gray.cols, gray.rows);
  return detail::grey_at_share(gray(around), 0.8);
}

// The first and one past the last row of `box` that hold ink. A speck above
// or below the letters, set off from them by paper and too little ink to be
// a mark (a scan's grain caught in the box), holds none.
std::pair<int, int> ink_rows(const cv::Mat& gray, const cv::Rect& box, int ink) {
  // Runs of rows with ink, and the ink each holds.
  struct Run {
    int first, last, dark;
  };
  std::vector<Run> runs;
  for (int y = box.y; y < box.y + box.height; ++y) {
    const uchar* row = gray.ptr<uchar>(y);
    int dark = 0;
    for (int x = box.x; x < box.x + box.width; ++x) dark += row[x] < ink;
    if (dark < 2) continue;
    if (!runs.empty() && runs.back().last == y - 1) {
      runs.back().last = y;
      runs.back().dark += dark;
    } else {
      runs.push_back({y, y, dark});
    }
  }
  size_t a = 0, b = runs.size();
  while (b - a > 1 && runs[a].dark < MIN_INK_PIXELS) ++a;
  while (b - a > 1 && runs[b - 1].dark < MIN_INK_PIXELS) --b;
  if (a == b) return {-1, 0};
  return {runs[a].first, runs[b - 1].last + 1};
}

bool shows_ink(const cv::Mat& gray, const TsvRow& r) {
  const cv::Rect box = cv::Rect(r.left, r.top, r.width, r.height) & cv::Rect(0, 0, gray.cols, gray.rows);
  if (box.empty()) return true;  // nothing to judge by: the word stays
  const int ink = paper_around(gray, box) - INK_CONTRAST;
  if (ink <= 0) return true;
  int dark = 0;
  for (int y = box.y; y < box.y + box.height; ++y) {
    const uchar* row = gray.ptr<uchar>(y);
    for (int x = box.x; x < box.x + box.width; ++x) dark += row[x] < ink;
  }
  return dark >= MIN_INK_PIXELS;
}

// The top and one past the bottom of a word's ink with the slope of its line
// taken out, at the word's middle. A photographed page is never quite level
// after it is straightened: the ink of a long word of capitals on a line
// sloping by half a degree stands a few pixels taller than its letters,
// enough to make a letterhead a size smaller than the letter read as large
// as it. The slope is the median of the slopes between the feet of the
// word's slices (a descender or a comma is outvoted); none where the word is
// too short to tell it or lies level.
std::optional<std::pair<int, int>> level_ink_rows(const cv::Mat& gray, const cv::Rect& box, int ink) {
  const int slice = std::max(4, box.height / 2);
  if (box.width < LEVEL_MIN_SLICES * slice) return std::nullopt;
  struct Slice {
    double x;
    int top, bottom;
  };
  std::vector<Slice> slices;
  // (the last slice is what is left: a comma at the word's end is no less
  // of its ink)
  for (int x0 = box.x; x0 < box.x + box.width; x0 += slice) {
    const int x1 = std::min(x0 + slice, box.x + box.width);
    int top = -1, bottom = -1;
    for (int y = box.y; y < box.y + box.height; ++y) {
      const uchar* row = gray.ptr<uchar>(y);
      int dark = 0;
      for (int x = x0; x < x1; ++x) dark += row[x] < ink;
      if (dark < 2) continue;
      if (top < 0) top = y;
      bottom = y + 1;
    }
    if (top >= 0) slices.push_back({(x0 + x1) / 2.0, top, bottom});
  }
  if (static_cast<int>(slices.size()) < LEVEL_MIN_SLICES) return std::nullopt;
  std::vector<double> slopes;
  for (size_t i = 0; i < slices.size(); ++i)
    for (size_t j = i + 1; j < slices.size(); ++j)
      if (slices[j].x - slices[i].x >= 2.0 * slice)
        slopes.push_back((slices[j].bottom - slices[i].bottom) / (slices[j].x - slices[i].x));
  if (slopes.empty()) return std::nullopt;
  std::nth_element(slopes.begin(), slopes.begin() + static_cast<long>(slopes.size() / 2), slopes.end());
  const double slope = slopes[slopes.size() / 2];
  if (std::fabs(slope) > LEVEL_MAX_SLOPE) return std::nullopt;
  const double mid = box.x + box.width / 2.0;
  double top = 1e9, bottom = -1e9;
  for (const Slice& sl : slices) {
    const double shift = slope * (sl.x - mid);
    top = std::min(top, sl.top - shift);
    bottom = std::max(bottom, sl.bottom - shift);
  }
  return std::pair<int, int>{static_cast<int>(std::lround(top)), static_cast<int>(std::lround(bottom))};
}

}  // namespace

namespace {

// The small marks a grain of the scan beside a word is read as: a dot at
// the height of the type, or one on its baseline read as a stroke ("_С"
// for grains before "С приказом").
bool speck_mark(char32_t c) { return std::u32string_view(U".,'`:;‘’‚_").find(c) != std::u32string_view::npos; }

// A word of letters or digits without the small marks at its ends that stand
// on bare paper beyond its letters' ink ("ключей." for a speck after the
// word), its box cut to that ink.
void trim_end_marks(TsvRow& r, const cv::Mat& gray) {
  std::u32string t = text::to_u32(text::strip(r.text));
  size_t lead = 0, tail = 0;
  while (lead < t.size() && speck_mark(t[lead])) ++lead;
  while (tail < t.size() - lead && speck_mark(t[t.size() - 1 - tail])) ++tail;
  if (lead == 0 && tail == 0) return;
  const cv::Rect box = cv::Rect(r.left, r.top, r.width, r.height) & cv::Rect(0, 0, gray.cols, gray.rows);
  if (box.empty() || box != cv::Rect(r.left, r.top, r.width, r.height)) return;
  const int ink = paper_around(gray, box) - INK_CONTRAST;
  if (ink <= 0) return;
  int first = -1, last = -1;
  for (int x = box.x; x < box.x + box.width; ++x) {
    int dark = 0;
    for (int y = box.y; y < box.y + box.height; ++y) dark += gray.at<uchar>(y, x) < ink;
    if (dark == 0) continue;
    if (first < 0) first = x;
    last = x;
  }
  if (first < 0) return;
  // Bare paper of a fifth of the word's height at least: more than the
  // white between a letter and a stop set after it.
  const int bare = std::max(3, box.height / 5);
  const bool drop_lead = lead > 0 && first - box.x >= bare, drop_tail = tail > 0 && box.x + box.width - 1 - last >= bare;
  if (!drop_lead && !drop_tail) return;
  const size_t b = drop_lead ? lead : 0, e = t.size() - (drop_tail ? tail : 0);
  if (b >= e) return;
  r.text = text::to_utf8(t.substr(b, e - b));
  const int left = drop_lead ? first : box.x, right = drop_tail ? last + 1 : box.x + box.width;
  r.left = left;
  r.width = right - left;
}

}  // namespace

std::vector<TsvRow> drop_marks_on_blank(std::vector<TsvRow> rows, const cv::Mat& image) {
  const cv::Mat gray = detail::to_gray8(image);
  if (gray.empty()) return rows;
  std::erase_if(rows, [&](const TsvRow& r) {
    if (r.level != 5) return false;
    const std::string t = text::strip(r.text);
    return !t.empty() && detail::count_alnum_chars(t) == 0 && !shows_ink(gray, r);
  });
  for (TsvRow& r : rows)
    if (r.level == 5 && detail::count_alnum_chars(r.text) > 0) trim_end_marks(r, gray);
  return rows;
}

std::vector<TsvRow> fit_words_to_ink(std::vector<TsvRow> rows, const cv::Mat& image, bool every_word) {
  const cv::Mat gray = detail::to_gray8(image);
  if (gray.empty()) return rows;
  for (TsvRow& r : rows) {
    if (r.level != 5 || detail::count_alnum_chars(r.text) == 0) continue;
    const cv::Rect box = cv::Rect(r.left, r.top, r.width, r.height) & cv::Rect(0, 0, gray.cols, gray.rows);
    if (box.height < 8 || box != cv::Rect(r.left, r.top, r.width, r.height)) continue;
    const int ink = paper_around(gray, box) - INK_CONTRAST;
    if (ink <= 0) continue;
    auto [first, end] = ink_rows(gray, box, ink);
    if (first < 0) continue;
    // A word's ink taller than its letters by its line's slope is measured
    // level, however nearly it fills its box.
    if (const auto level = level_ink_rows(gray, box, ink);
        level && level->second - level->first <= end - first - LEVEL_MIN_GAIN_PX) {
      std::tie(first, end) = *level;
    } else if (!every_word && end - first >= FIT_SHARE * box.height) {
      continue;
    }
    r.top = first;
    r.height = end - first;
  }
  return rows;
}

}  // namespace orvanta::pagemind
