#include "lines/side_reread.hpp"

#include <algorithm>
#include <set>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "lines/leaves.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"
#include "tesseract/line_parts.hpp"
#include "tesseract/stats.hpp"

namespace orvanta::pagemind {

namespace {

// A line this many times as tall as the page's usual one holds two rows.
constexpr double TWO_ROWS = 1.5;
// Words whose middles lie this many usual lines apart stand in two rows.
constexpr double TWO_ROWS_APART = 0.5;
// The white round a block that its picture takes in, in pixels.
constexpr int BLOCK_MARGIN = 8;

bool side_by_side(const BoxF& a, const BoxF& b) {
  const bool apart = a[2] <= b[0] || b[2] <= a[0];
  const bool level = std::min(a[3], b[3]) > std::max(a[1], b[1]);
  return apart && level;
}

bool centre_in(const BoxI& b, const std::vector<BoxF>& boxes) {
  const double cx = (b[0] + b[2]) / 2.0, cy = (b[1] + b[3]) / 2.0;
  return std::any_of(boxes.begin(), boxes.end(),
                     [&](const BoxF& l) { return l[0] <= cx && cx <= l[2] && l[1] <= cy && cy <= l[3]; });
}


}  // namespace

std::vector<size_t> _blocks_read_across(const std::vector<TessLine>& lines, const std::vector<TessWord>& words,
                                        const std::vector<BoxF>& leaves, const std::vector<BoxF>& claimed) {
  if (leaves.size() < 2 || lines.empty()) return {};
  // The lines of text, not the rows a table's cells make.
  std::vector<const TessLine*> text;
  std::vector<double> heights;
  for (const TessLine& ln : lines)
    if (!centre_in(ln.bbox, claimed)) text.push_back(&ln), heights.push_back(ln.bbox[3] - ln.bbox[1]);
  if (text.empty()) return {};
  const double usual = median_of(heights);
  const LineWords line_words(words);
  std::set<size_t> out;
  for (const TessLine* line : text) {
    const TessLine& ln = *line;
    if (ln.bbox[3] - ln.bbox[1] <= TWO_ROWS * usual) continue;
    const auto own = line_words.of(ln);
    if (!own) continue;
    std::set<size_t> held;
    double low = ln.bbox[3], high = ln.bbox[1];
    for (const TessWord* w : *own) {
      if (const int k = _leaf_holding(leaves, w->box); k >= 0) held.insert(static_cast<size_t>(k));
      const double cy = (w->box[1] + w->box[3]) / 2.0;
      low = std::min(low, cy), high = std::max(high, cy);
    }
    std::set<size_t> across;
    for (size_t a : held)
      for (size_t b : held)
        if (a < b && side_by_side(leaves[a], leaves[b])) across.insert({a, b});
    // Words of two rows in one block beside another: the pass took a word of
    // the next row into the line (a form's header cell beside its status box).
    if (high - low > TWO_ROWS_APART * usual)
      for (size_t a : held)
        for (size_t b = 0; b < leaves.size(); ++b)
          if (b != a && side_by_side(leaves[a], leaves[b])) across.insert(a);
    out.insert(across.begin(), across.end());
  }
  return {out.begin(), out.end()};
}

std::vector<size_t> _blocks_with_unread_ends(const std::vector<TessLine>& lines, const std::vector<TessWord>& words,
                                             const std::vector<BoxF>& leaves, const cv::Mat& ink, double char_h) {
  if (ink.empty() || char_h <= 0 || words.empty()) return {};
  const LineWords line_words(words);
  const cv::Rect page(0, 0, ink.cols, ink.rows);
  const int run = std::max(3, static_cast<int>(2 * char_h));
  std::set<size_t> out;
  for (const TessLine& ln : lines) {
    const auto own = line_words.of(ln);
    if (!own) continue;
    const TessWord& last = *own->back();
    const int k = _leaf_holding(leaves, last.box);
    if (k < 0 || out.count(static_cast<size_t>(k))) continue;
    const BoxF& leaf = leaves[static_cast<size_t>(k)];
    // The row right of the last word, up to the next word of the page on it.
    int right = static_cast<int>(leaf[2]);
    const int top = ln.bbox[1], bottom = ln.bbox[3];
    for (const TessWord& w : words)
      if (w.box[0] > last.box[2] && std::min(w.box[3], bottom) > std::max(w.box[1], top)) right = std::min(right, w.box[0]);
    const cv::Rect tail = cv::Rect(cv::Point(last.box[2] + 1, top), cv::Point(right, bottom + 1)) & page;
    if (tail.width < 2 * char_h || tail.height < 0.5 * char_h) continue;
    cv::Mat rules, letters = ink(tail).clone();
    cv::morphologyEx(letters, rules, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(run, 1)));
    letters.setTo(0, rules);
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(letters, labels, stats, centroids, 8, CV_32S);
    int found = 0;
    for (int i = 1; i < n; ++i) {
      const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
      if (h >= 0.5 * char_h && h <= 1.5 * char_h && w <= 2 * char_h) ++found;
    }
    if (found >= 2) out.insert(static_cast<size_t>(k));
  }
  return {out.begin(), out.end()};
}

std::vector<RereadRequest> _block_requests(const TessLinesWords& page, const cv::Mat& page_grey, const cv::Mat& ink,
                                           double char_h, const std::vector<BoxF>& leaves,
                                           const std::vector<BoxF>& claimed) {
  std::vector<RereadRequest> out;
  if (page_grey.empty()) return out;
  std::set<size_t> which;
  for (size_t k : _blocks_read_across(page.first, page.second, leaves, claimed)) which.insert(k);
  for (size_t k : _blocks_with_unread_ends(page.first, page.second, leaves, ink, char_h)) which.insert(k);
  // Tables and figures keep the page's reading: their cells are read apart.
  const cv::Rect whole(0, 0, page_grey.cols, page_grey.rows);
  for (size_t k : which) {
    const BoxF& leaf = leaves[k];
    const bool taken = std::any_of(claimed.begin(), claimed.end(), [&](const BoxF& c) {
      return std::min(c[2], leaf[2]) > std::max(c[0], leaf[0]) && std::min(c[3], leaf[3]) > std::max(c[1], leaf[1]);
    });
    if (taken) continue;
    const cv::Rect r = cv::Rect(cv::Point(static_cast<int>(leaf[0]) - BLOCK_MARGIN, static_cast<int>(leaf[1]) - BLOCK_MARGIN),
                                cv::Point(static_cast<int>(leaf[2]) + BLOCK_MARGIN + 1,
                                          static_cast<int>(leaf[3]) + BLOCK_MARGIN + 1)) &
                       whole;
    if (!r.empty()) out.push_back({RereadKind::block, r, page_grey(r), 1.0});
  }
  return out;
}

std::optional<std::vector<TessWord>> _block_verdict(const std::vector<TessWord>& floor,
                                                    const std::vector<TessWord>& fresh) {
  if (fresh.empty()) return std::nullopt;
  // The block read alone is taken unless it reads clearly worse: less surely,
  // or with a good part of the floor's letters missing.
  if (_median_score(fresh) < _median_score(floor) - BLOCK_POORER_BY ||
      double(_alnum_count(fresh)) < BLOCK_MIN_LETTERS_KEPT * double(_alnum_count(floor)))
    return std::nullopt;
  return _guarded_words(floor, fresh, false);
}

}  // namespace orvanta::pagemind
