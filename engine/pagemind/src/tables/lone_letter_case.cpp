#include "tables/lone_letter_case.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "lines/stats.hpp"
#include "orvanta/layout/text.hpp"
#include "tables/cell_reread.hpp"

namespace orvanta::pagemind {

namespace {

// Letters whose small form is their capital made smaller in the sans and
// serif types of forms; for the others (а and А, б and Б) the shape tells.
constexpr std::u32string_view SAME_SHAPE = U"вгжзиклмнопстхчшъыьэюяcosvwxz";

// A lone letter is a capital from this share of its row's digit height on and
// small up to the lower one: small letters reach about three quarters of a
// capital's height in the types of forms, a little more under the blur of a
// photo.
constexpr double CAPITAL_FROM = 0.9;
constexpr double SMALL_UP_TO = 0.84;

// A glyph's blob is at most this many times as long one way as the other; a
// longer one is a rule's leftover.
constexpr double GLYPH_MAX_STRETCH = 3.0;
// The marks of a number (a comma, a point) are shorter than this share of its
// tallest glyph.
constexpr double MARK_SHARE = 0.6;

struct Blob {
  int width = 0, height = 0;
};

std::vector<Blob> blobs_of(const cv::Mat& ink) {
  std::vector<Blob> out;
  if (ink.empty()) return out;
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
  for (int i = 1; i < n; ++i) {
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    if (w * GLYPH_MAX_STRETCH < h || h * GLYPH_MAX_STRETCH < w) continue;
    out.push_back({w, h});
  }
  return out;
}

// The one letter of a cell's text whose case its size decides, or 0.
char32_t lone_letter(const std::string& cell_text) {
  const std::u32string t = text::to_u32(text::strip(cell_text));
  if (t.size() != 1 || !text::is_letter(t[0])) return 0;
  const std::u32string small = text::to_u32(text::lower(text::to_utf8(t)));
  if (small.size() != 1 || SAME_SHAPE.find(small[0]) == std::u32string_view::npos) return 0;
  return t[0];
}

}  // namespace

std::optional<double> _digit_height(const cv::Mat& ink) {
  const std::vector<Blob> blobs = blobs_of(ink);
  if (blobs.empty()) return std::nullopt;
  int tallest = 0;
  for (const Blob& b : blobs) tallest = std::max(tallest, b.height);
  std::vector<double> heights;
  for (const Blob& b : blobs)
    if (b.height >= MARK_SHARE * tallest) heights.push_back(b.height);
  return detail::median(heights);
}

std::optional<double> _glyph_height(const cv::Mat& ink) {
  const std::vector<Blob> blobs = blobs_of(ink);
  if (blobs.empty()) return std::nullopt;
  int tallest = 0;
  for (const Blob& b : blobs) tallest = std::max(tallest, b.height);
  return tallest;
}

int _case_by_height(double letter_px, double digit_px) {
  if (!(digit_px > 0)) return 0;
  const double q = letter_px / digit_px;
  return q >= CAPITAL_FROM ? 1 : q <= SMALL_UP_TO ? -1 : 0;
}

void settle_lone_letter_case(GridCells& cells, const GridEdges& grid, const cv::Mat& ink_mask, int dpi) {
  if (ink_mask.empty()) return;
  const int nrow = std::min(static_cast<int>(grid.row_edges.size()) - 1, static_cast<int>(cells.size()));
  auto inside_ink = [&](int r, int c) {
    const cv::Rect in = _cell_inside(grid, r, c, ink_mask.size(), dpi);
    return in.empty() ? cv::Mat() : _ink_without_rules(ink_mask(in));
  };
  std::vector<std::pair<int, int>> letters;
  std::vector<std::vector<double>> row_digits(static_cast<size_t>(std::max(0, nrow)));
  std::vector<double> all_digits;
  for (int r = 0; r < nrow; ++r) {
    const auto& row = cells[static_cast<size_t>(r)];
    const int ncol = std::min(static_cast<int>(grid.col_edges.size()) - 1, static_cast<int>(row.size()));
    for (int c = 0; c < ncol; ++c) {
      const std::string& t = row[static_cast<size_t>(c)].text;
      if (lone_letter(t)) {
        letters.emplace_back(r, c);
      } else if (_numeric_cell(text::strip(t))) {
        if (const auto h = _digit_height(inside_ink(r, c))) {
          row_digits[static_cast<size_t>(r)].push_back(*h);
          all_digits.push_back(*h);
        }
      }
    }
  }
  for (const auto& [r, c] : letters) {
    const auto& digits = row_digits[static_cast<size_t>(r)].empty() ? all_digits : row_digits[static_cast<size_t>(r)];
    const auto h = _glyph_height(inside_ink(r, c));
    if (digits.empty() || !h) continue;
    std::string& t = cells[static_cast<size_t>(r)][static_cast<size_t>(c)].text;
    const int by = _case_by_height(*h, detail::median(digits));
    if (by > 0) t = text::upper(text::strip(t));
    else if (by < 0) t = text::lower(text::strip(t));
  }
}

}  // namespace orvanta::pagemind
