// The table-structure detector: finds tables on a page image and their cell
// grids. Ruled tables come from the page's drawn rules and their crossings;
// borderless tables from words standing in aligned columns with white gutters
// between them. With an OCR source it also reads every cell's text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/components.hpp"
#include "orvanta/layout/records.hpp"
#include "tables/ocr_source.hpp"

namespace orvanta::pagemind::tabdet {

// A cell: its box in page pixels and the lattice rows and columns it covers
// (inclusive); a merged cell covers more than one.
struct DetCell {
  BoxF box{};
  int r0 = 0, c0 = 0, r1 = 0, c1 = 0;
};

using CellTexts = std::vector<std::vector<std::optional<std::string>>>;

struct DetTable {
  BoxF box{};                               // (x1, y1, x2, y2)
  std::vector<int> xs, ys;                  // lattice lines, ascending
  std::vector<std::vector<DetCell>> rows;   // cells by lattice row of their top
  bool ruled = false;
  int confidence = 100;                     // 0..100
  // One row per lattice row, one entry per lattice column, when an OCR source
  // gave words and some of them lie in the table. A merged cell's text stands in its first row and column; the
  // other positions it covers stay empty, so a short merged heading is not
  // read as one text repeated across a row.
  std::optional<CellTexts> cell_texts;
};

struct DetectorSettings {
  int min_confidence = 50;        // least confidence of a reported borderless table
  bool borderless_tables = true;  // also look for tables without rules
};

// Tables in reading order (top, then left). `page` is an 8-bit image, BGR or
// grey. Errors of the OCR source pass through.
std::vector<DetTable> detect_tables(const cv::Mat& page, const DetectorSettings& settings = {},
                                    TableOcrSource* ocr = nullptr);

// Ink of the page (255) and its long horizontal and vertical rules, with
// the rules' connected pieces (8-connected), which every search among the
// rules reads.
struct PageMasks {
  cv::Mat ink;
  cv::Mat h_rules;
  cv::Mat v_rules;
  std::vector<MaskComponent> h_pieces, v_pieces;
};

// A word-sized box of the page, with its text when it came from OCR.
struct PageWordBox {
  BoxI box{};
  std::string text;
};

// What one page gives every detection run on it: its masks, its ruled tables
// and ruled columns, and (once asked for) its word boxes from the ink. A
// second run on the same page, with an OCR source, reuses them.
struct PageScan {
  cv::Mat page;
  PageMasks masks;
  std::vector<DetTable> ruled;
  std::vector<DetTable> ruled_columns;
  std::optional<std::vector<PageWordBox>> ink_words;
};
PageScan scan_page(const cv::Mat& page);
std::vector<DetTable> detect_tables(PageScan& scan, const DetectorSettings& settings,
                                    TableOcrSource* ocr = nullptr);

// ---- stages, exposed for tests and the benchmark ----

PageMasks page_masks(const cv::Mat& grey);

std::vector<DetTable> find_ruled_tables(const PageMasks& masks);
// Boxes of one ruled column: two vertical rules and three or more horizontal
// ones, each running from one of the others to the opposite one and none on
// beyond them, no other rule touching (a form's box of codes, one cell to a
// row). find_ruled_tables leaves them out: one column alone is no table.
std::vector<DetTable> find_ruled_columns(const PageMasks& masks);
// Both of the above from one reading of the places where the rules touch.
struct RuledFinds {
  std::vector<DetTable> tables, columns;
};
RuledFinds find_ruled(const PageMasks& masks);
// Word boxes cut from the ink (rules and the given regions left out).
std::vector<PageWordBox> ink_words(const PageMasks& masks, const std::vector<BoxF>& skip);

// Typed blanks (runs of underscores among the pieces of the horizontal
// rules, on the baseline of a word beside them, outside `skip`) as word
// boxes of the line's height.
std::vector<PageWordBox> typed_blanks(const std::vector<MaskComponent>& h_pieces, const std::vector<PageWordBox>& words,
                                      const std::vector<BoxF>& skip);

std::vector<DetTable> find_borderless_tables(const std::vector<PageWordBox>& words,
                                             const DetectorSettings& settings);

// The texts of every cell from OCR words, by lattice row and column.
CellTexts read_cell_texts(const DetTable& table, const OcrData& words);

}  // namespace orvanta::pagemind::tabdet
