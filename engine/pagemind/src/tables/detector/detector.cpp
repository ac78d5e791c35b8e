/*
 * Turns a page image into a sorted list of tables, with cell texts when an OCR source is given.
 * scan_page builds the masks and ruled finds once and holds them in a PageScan. detect_tables
 * starts from a copy of the ruled tables, adds borderless ones built from OCR words or, without
 * OCR, from ink boxes, and sorts the result. read_cell_texts then assigns OCR words to cells by
 * their centres. A scan can be passed in again, which reuses its masks and cached ink boxes.
 */
#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "lines/stats.hpp"
#include "tables/detector/table_detector.hpp"

namespace orvanta::pagemind::tabdet {

CellTexts read_cell_texts(const DetTable& table, const OcrData& words) {
  if (table.ys.size() < 2 || table.xs.size() < 2) return {};
  const size_t nrow = table.ys.size() - 1, ncol = table.xs.size() - 1;
  CellTexts texts(nrow, std::vector<std::optional<std::string>>(ncol));
  std::vector<double> hs;
  for (const auto& w : words) hs.push_back(w.y2 - w.y1);
  const double tol = 0.5 * std::max(1.0, detail::median(hs));
  for (const auto& row : table.rows) {
    for (const auto& cell : row) {
      if (cell.r0 < 0 || cell.c0 < 0 || static_cast<size_t>(cell.r0) >= nrow ||
          static_cast<size_t>(cell.c0) >= ncol) {
        continue;
      }
      std::vector<const OcrWord*> in;
      for (const auto& w : words) {
        const double cx = (w.x1 + w.x2) / 2.0, cy = (w.y1 + w.y2) / 2.0;
        // Half-open bounds: a word centred on a line shared by two cells goes to the right-hand or
        // lower one, not to both.
        if (cell.box[0] <= cx && cx < cell.box[2] && cell.box[1] <= cy && cy < cell.box[3]) in.push_back(&w);
      }
      if (in.empty()) continue;
      // Lines of the cell top to bottom, words left to right.
      std::stable_sort(in.begin(), in.end(), [](const OcrWord* a, const OcrWord* b) {
        return a->y1 + a->y2 < b->y1 + b->y2;
      });
      std::vector<std::vector<const OcrWord*>> lines;
      double line_cy = 0;
      for (const auto* w : in) {
        const double c = (w->y1 + w->y2) / 2.0;
        // line_cy stays at the centre of the line's first word, so a line can't drift downwards:
        // with words 20 high tol is 10, and centres 100, 108 and 112 put the first two on one line
        // and 112 on the next.
        if (lines.empty() || c - line_cy > tol) lines.emplace_back(), line_cy = c;
        lines.back().push_back(w);
      }
      std::string text;
      for (auto& l : lines) {
        std::stable_sort(l.begin(), l.end(), [](const OcrWord* a, const OcrWord* b) { return a->x1 < b->x1; });
        for (const auto* w : l) text += (text.empty() ? "" : " ") + w->value;
      }
      texts[static_cast<size_t>(cell.r0)][static_cast<size_t>(cell.c0)] = text;
    }
  }
  return texts;
}

namespace {

// Strict comparisons: boxes that merely share an edge, such as x 10..50 and 50..90, don't overlap.
bool overlaps(const BoxF& a, const BoxF& b) {
  return std::min(a[2], b[2]) > std::max(a[0], b[0]) && std::min(a[3], b[3]) > std::max(a[1], b[1]);
}

}  // namespace

PageScan scan_page(const cv::Mat& page) {
  if (page.empty()) throw std::invalid_argument("table detection needs an image");
  cv::Mat grey;
  if (page.channels() == 3) {
    cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
  } else if (page.channels() == 4) {
    cv::cvtColor(page, grey, cv::COLOR_BGRA2GRAY);
  } else {
    grey = page;
  }
  // Colour conversion keeps the depth, so a 16-bit colour page gets as far as this check.
  if (grey.depth() != CV_8U) throw std::invalid_argument("table detection needs an 8-bit image");
  PageScan scan;
  // Shares the caller's pixels instead of copying them; OCR reads them later, so they must stay
  // unchanged while the scan is in use.
  scan.page = page;
  scan.masks = page_masks(grey);
  RuledFinds ruled = find_ruled(scan.masks);
  scan.ruled = std::move(ruled.tables);
  scan.ruled_columns = std::move(ruled.columns);
  return scan;
}

std::vector<DetTable> detect_tables(PageScan& scan, const DetectorSettings& settings, TableOcrSource* ocr) {
  std::vector<DetTable> tables = scan.ruled;
  std::optional<OcrData> words;
  if (ocr) words = ocr->of(scan.page);
  if (settings.borderless_tables) {
    std::vector<BoxF> ruled;
    for (const auto& t : tables) ruled.push_back(t.box);
    std::vector<PageWordBox> boxes;
    if (words) {
      for (const auto& w : *words) {
        const double cx = (w.x1 + w.x2) / 2.0, cy = (w.y1 + w.y2) / 2.0;
        bool in_ruled = false;
        for (const auto& r : ruled) in_ruled |= r[0] <= cx && cx <= r[2] && r[1] <= cy && cy <= r[3];
        if (!in_ruled) boxes.push_back({{w.x1, w.y1, w.x2, w.y2}, w.value});
      }
    } else {
      // The cached boxes leave out the areas of scan.ruled, so they fit later runs as long as that
      // list is unchanged.
      if (!scan.ink_words) scan.ink_words = ink_words(scan.masks, ruled);
      // Copied, so the typed blanks appended below stay out of the cache and don't pile up over
      // repeated runs.
      boxes = *scan.ink_words;
    }
    // A typed blank is no white gap between columns.
    for (auto& b : typed_blanks(scan.masks.h_pieces, boxes, ruled)) boxes.push_back(std::move(b));
    for (auto& t : find_borderless_tables(boxes, settings)) {
      const bool clash = std::any_of(ruled.begin(), ruled.end(), [&](const BoxF& r) { return overlaps(r, t.box); });
      if (!clash) tables.push_back(std::move(t));
    }
  }
  std::stable_sort(tables.begin(), tables.end(), [](const DetTable& a, const DetTable& b) {
    if (a.box[1] != b.box[1]) return a.box[1] < b.box[1];
    return a.box[0] < b.box[0];
  });
  if (words) {
    // A table none of whose cells holds a word reports no cell texts at all,
    // so its cells can still be filled from other text later.
    for (auto& t : tables) {
      CellTexts texts = read_cell_texts(t, *words);
      const bool any = std::any_of(texts.begin(), texts.end(), [](const auto& row) {
        return std::any_of(row.begin(), row.end(), [](const auto& v) { return v.has_value(); });
      });
      if (any) t.cell_texts = std::move(texts);
    }
  }
  return tables;
}

std::vector<DetTable> detect_tables(const cv::Mat& page, const DetectorSettings& settings,
                                    TableOcrSource* ocr) {
  // An empty page gives no tables here, whereas scan_page throws on one.
  if (page.empty()) return {};
  PageScan scan = scan_page(page);
  return detect_tables(scan, settings, ocr);
}

}  // namespace orvanta::pagemind::tabdet
