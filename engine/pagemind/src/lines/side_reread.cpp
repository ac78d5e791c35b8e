#include "lines/side_reread.hpp"

#include <algorithm>
#include <set>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "lines/leaves.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"
#include "tesseract/crop_stack.hpp"
#include "tesseract/cyrillic_reread.hpp"
#include "tesseract/latin_reread.hpp"
#include "tesseract/line_parts.hpp"
#include "tesseract/runner.hpp"
#include "tesseract/slashed_label.hpp"
#include "tesseract/word_blanks.hpp"
#include "tesseract/stats.hpp"

namespace orvanta::pagemind {

namespace {

// A line this many times as tall as the page's usual one holds two rows.
constexpr double TWO_ROWS = 1.5;
// Words whose middles lie this many usual lines apart stand in two rows.
constexpr double TWO_ROWS_APART = 0.5;
// White round each block in the stack, and between two blocks, in pixels.
constexpr int BLOCK_MARGIN = 8;
constexpr int BLOCK_GAP = 60;
// Keys of the blocks' words, clear of the page's own.
constexpr int BLOCK_KEY_BASE = 1000000;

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

// A word that is nothing but bars: a rule, not text.
bool is_bar(const std::string& text) {
  const std::string t = text::strip(text);
  return !t.empty() && t.find_first_not_of('|') == std::string::npos;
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

TessLinesWords _splice_block_reading(const TessLinesWords& page, const std::vector<BoxF>& blocks,
                                     const TessLinesWords& reread) {
  const LineWords page_words(page.second), block_words(reread.second);
  TessLinesWords out;
  auto& [lines, words] = out;
  auto add = [&](TessLine ln, const std::vector<const TessWord*>& ws) {
    ln.seq = static_cast<int>(lines.size());
    lines.push_back(std::move(ln));
    for (const TessWord* w : ws) words.push_back(*w);
  };
  for (const TessLine& ln : page.first) {
    const auto own = page_words.of(ln);
    if (!own) return page;
    std::vector<const TessWord*> kept;
    for (const TessWord* w : *own)
      if (!centre_in(w->box, blocks)) kept.push_back(w);
    if (kept.empty()) continue;
    add(kept.size() == own->size() ? ln : line_of_words(ln, kept), kept);
  }
  for (const TessLine& ln : reread.first) {
    const auto own = block_words.of(ln);
    if (!own) return page;
    add(ln, *own);
  }
  return out;
}

std::optional<TessLinesWords> _read_blocks(const cv::Mat& image, const std::vector<BoxF>& blocks,
                                           const std::string& lang, int dpi) {
  if (image.empty() || blocks.empty()) return std::nullopt;
  const cv::Rect page(0, 0, image.cols, image.rows);
  std::vector<cv::Rect> crops;
  std::vector<cv::Mat> pieces;
  for (const BoxF& b : blocks) {
    const cv::Rect r = cv::Rect(cv::Point(static_cast<int>(b[0]) - BLOCK_MARGIN, static_cast<int>(b[1]) - BLOCK_MARGIN),
                                cv::Point(static_cast<int>(b[2]) + BLOCK_MARGIN + 1,
                                          static_cast<int>(b[3]) + BLOCK_MARGIN + 1)) &
                       page;
    crops.push_back(r);
    pieces.push_back(r.empty() ? cv::Mat() : image(r));
  }
  const CropStack stacked = stack_crops(pieces, BLOCK_GAP, BLOCK_GAP, image.type());
  const cv::Mat& stack = stacked.image;
  const std::vector<int>& tops = stacked.tops;
  std::vector<TsvRow> rows;
  try {
    rows = tesseract_tsv(stack, lang, tess_config_args(dpi), STEP_LINES_WORDS);
  } catch (const TesseractError&) {
    return std::nullopt;
  }
  // Each row back onto its block; a row between blocks (none should be) goes,
  // and so does a bar read from a rule at the crop's edge.
  std::vector<TsvRow> placed;
  for (TsvRow r : rows) {
    if (r.level < 4) continue;
    if (r.level == 5 && is_bar(r.text)) continue;
    const double cy = r.top + r.height / 2.0;
    for (size_t k = 0; k < crops.size(); ++k) {
      if (cy < tops[k] || cy >= tops[k] + crops[k].height) continue;
      r.left += crops[k].x - BLOCK_GAP;
      r.top += crops[k].y - tops[k];
      r.block_num += BLOCK_KEY_BASE;
      placed.push_back(std::move(r));
      break;
    }
  }
  return lines_words_from_rows(placed);
}

TessLinesWords _reread_misread_blocks(const TessLinesWords& page, const cv::Mat& image, const cv::Mat& ink,
                                      double char_h, const std::vector<BoxF>& leaves,
                                      const std::vector<BoxF>& claimed, const std::string& lang, int dpi) {
  std::set<size_t> which;
  for (size_t k : _blocks_read_across(page.first, page.second, leaves, claimed)) which.insert(k);
  for (size_t k : _blocks_with_unread_ends(page.first, page.second, leaves, ink, char_h)) which.insert(k);
  // Tables and figures keep the page's reading: their cells are read apart.
  std::vector<BoxF> blocks;
  for (size_t k : which) {
    const BoxF& leaf = leaves[k];
    const bool taken = std::any_of(claimed.begin(), claimed.end(), [&](const BoxF& c) {
      return std::min(c[2], leaf[2]) > std::max(c[0], leaf[0]) && std::min(c[3], leaf[3]) > std::max(c[1], leaf[1]);
    });
    if (!taken) blocks.push_back(leaf);
  }
  if (blocks.empty()) return page;
  const auto reread = _read_blocks(image, blocks, lang, dpi);
  if (!reread || reread->first.empty()) return page;
  TessLinesWords out = _splice_block_reading(page, blocks, *reread);
  // The blocks' reading gives back what the page's reading had already been
  // cleared of, a word read across the blank after a point ("д.2") and the
  // look-alike letters of the other script ("np." for "пр."): it is cleared
  // the same way.
  _split_words_at_blanks(out.first, out.second, image);
  _reread_cyrillic_on_latin_page(out.first, out.second, image, char_h, lang, dpi);
  _reread_latin_on_cyrillic_page(out.first, out.second, image, char_h, lang, dpi);
  _mend_slashed_tax_label(out.first, out.second, image);
  return out;
}

}  // namespace orvanta::pagemind
