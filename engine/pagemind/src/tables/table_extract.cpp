/*
 * Finds the tables on a page image and returns their boxes, grids and, where text was read, their
 * cell texts. The two entry points that may use OCR, one taking PNG bytes and one a page picture,
 * get a BGR image and hand it to extract. That runs the geometry pass first unless words, forced
 * OCR or the environment switch rule it out, and goes on to detection with a text source when
 * geometry finds no table. The scan made by the first pass is handed to the second, so a page
 * scanned with success is not scanned again.
 */
#include "tables/table_extract.hpp"

#include <cmath>
#include <set>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "grids/merge_close.hpp"
#include "orvanta/layout/env.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

constexpr int GRID_MERGE_TOL = 10;
constexpr int DETECT_MIN_CONFIDENCE = 50;

int trunc_i(double v) { return static_cast<int>(std::trunc(v)); }

// Truncates the detector's box to whole pixels. A NaN or infinite side is refused first, because
// converting one to int is undefined behaviour. geometry_pass catches the exception for each table
// by itself.
BoxI box_of(const tabdet::DetTable& t) {
  for (double v : t.box) {
    if (!std::isfinite(v)) throw std::invalid_argument("table box is not a number");
  }
  return {trunc_i(t.box[0]), trunc_i(t.box[1]), trunc_i(t.box[2]), trunc_i(t.box[3])};
}

// Rebuilds row and column edges from the cell boxes alone. The sets sort the coordinates and drop
// repeats, so cells may come in any order. One coordinate that is not finite gives up the whole
// grid, not just its cell.
std::optional<GridEdges> grid_from_cells(const tabdet::DetTable& t) {
  std::set<int> xs, ys;
  for (const auto& row : t.rows) {
    for (const auto& cell : row) {
      for (double v : cell.box) {
        if (!std::isfinite(v)) return std::nullopt;
      }
      xs.insert(trunc_i(cell.box[0])), xs.insert(trunc_i(cell.box[2]));
      ys.insert(trunc_i(cell.box[1])), ys.insert(trunc_i(cell.box[3]));
    }
  }
  if (xs.empty()) return std::nullopt;
  GridEdges g;
  g.col_edges = _merge_close({xs.begin(), xs.end()}, GRID_MERGE_TOL);
  g.row_edges = _merge_close({ys.begin(), ys.end()}, GRID_MERGE_TOL);
  // Counted after merging, since edges a few pixels apart may have become one. Two edges bound a
  // single band, the least a grid needs each way.
  if (g.col_edges.size() < 2 || g.row_edges.size() < 2) return std::nullopt;
  return g;
}

// The boxes of one ruled column among the page's rules, as grids.
std::vector<GridEdges> ruled_columns(const tabdet::PageScan& scan) {
  std::vector<GridEdges> out;
  for (const auto& t : scan.ruled_columns) out.push_back({t.ys, t.xs});
  return out;
}

// Both passes use these same settings, so they differ only in the text source they pass to the
// detector.
tabdet::DetectorSettings detector_settings() {
  tabdet::DetectorSettings s;
  s.min_confidence = DETECT_MIN_CONFIDENCE;
  s.borderless_tables = true;
  return s;
}

cv::Mat decode(const std::vector<std::uint8_t>& png_bytes) {
  // An empty result stands for no bytes as well as for bytes imdecode cannot read, so callers test
  // only for an empty image.
  if (png_bytes.empty()) return {};
  return cv::imdecode(png_bytes, cv::IMREAD_COLOR);
}

}  // namespace

std::vector<std::string> _dedup_spanned(const std::vector<std::string>& row) {
  std::vector<std::string> out = row;
  for (size_t i = 1; i < out.size(); ++i) {
    const std::string cur = text::strip(out[i]);
    // Short repeats stay, since neighbouring cells may rightly hold the same value, such as "12"
    // beside "12". Blanks around either text do not count in the comparison.
    if (!cur.empty() && text::length(cur) >= static_cast<size_t>(detail::SPAN_DUP_MIN) &&
        cur == text::strip(out[i - 1])) {
      out[i].clear();
    }
  }
  return out;
}

std::optional<GridEdges> _grid_of_internal_table(const tabdet::DetTable& tbl) { return grid_from_cells(tbl); }
std::optional<GridEdges> _table_grid(const tabdet::DetTable& extracted) { return grid_from_cells(extracted); }

namespace {

// The geometry pass on a decoded page; leaves the page's scan in `scan` for
// an OCR pass that may follow.
DetectedTables geometry_pass(const cv::Mat& image, std::optional<tabdet::PageScan>& scan) {
  DetectedTables out;
  std::vector<tabdet::DetTable> found;
  try {
    if (image.empty()) return out;
    // Stored in the caller's optional before detection starts, so the scan is still there for the
    // OCR pass if detect_tables throws.
    scan = tabdet::scan_page(image);
    found = tabdet::detect_tables(*scan, detector_settings(), nullptr);
  } catch (const std::exception&) {
    return {};
  }
  for (const auto& t : found) {
    BoxI box;
    try {
      box = box_of(t);
    } catch (const std::invalid_argument&) {
      // Only the table with the bad box is left out. Nothing has been added for it yet, so the
      // parallel lists keep equal length.
      continue;
    }
    auto table = std::make_shared<Table>();
    table->top = box[1];
    table->bbox = box;
    out.tables.push_back(table);
    out.boxes.push_back(box);
    // Added even when it holds no grid, to keep entry i of the lists on the same table.
    out.grids.push_back(_grid_of_internal_table(t));
  }
  out.ruled_columns = ruled_columns(*scan);
  return out;
}

cv::Mat decode_or_empty(const std::vector<std::uint8_t>& png_bytes) {
  try {
    return decode(png_bytes);
  } catch (const cv::Exception&) {
    return {};
  }
}

}  // namespace

DetectedTables _extract_tables_geometry(const std::vector<std::uint8_t>& png_bytes) {
  std::optional<tabdet::PageScan> scan;
  return geometry_pass(decode_or_empty(png_bytes), scan);
}

namespace {

bool geometry_first(const std::optional<std::vector<TessWord>>& words, bool force_ocr) {
  // A word list that is present but empty still counts as words given and skips geometry.
  return !words && !force_ocr && !switch_set("ORVANTA_NOI2TGEO");
}

// The detector's input as decoding the picture's PNG would give it (3-channel
// BGR, alpha dropped, grey repeated), made without the PNG round trip.
cv::Mat detector_image(const cv::Mat& page) {
  if (page.empty()) return {};
  cv::Mat bgr;
  switch (page.type()) {
    case CV_8UC1: cv::cvtColor(page, bgr, cv::COLOR_GRAY2BGR); break;
    case CV_8UC3: cv::cvtColor(page, bgr, cv::COLOR_RGB2BGR); break;
    case CV_8UC4: cv::cvtColor(page, bgr, cv::COLOR_RGBA2BGR); break;
    default: bgr = decode_or_empty(_pil_to_png_bytes(page)); break;
  }
  return bgr;
}

DetectedTables extract(const cv::Mat& image, bool geo_first, TableOcrSource* ocr,
                       const std::optional<std::vector<TessWord>>& words) {
  // The page is scanned once; the OCR pass reuses the geometry pass's scan
  // when there was one.
  std::optional<tabdet::PageScan> scan;
  if (geo_first) {
    DetectedTables geo = geometry_pass(image, scan);
    // A result without tables is dropped here together with its ruled columns; these are built
    // again from the scan below.
    if (!geo.tables.empty()) return geo;
  }
  // Also reached after the geometry pass, which returns empty lists for an empty image. This is
  // where such an image becomes an error for the caller.
  if (image.empty()) throw std::invalid_argument("page image bytes do not decode");

  std::vector<tabdet::DetTable> found;
  try {
    // Declared outside the branch below because source may point into it, and it must live until
    // detect_tables returns.
    std::optional<detail::WordsOCR> own;
    TableOcrSource* source = ocr;
    if (words) {
      own.emplace(&*words);
      source = &*own;
    }
    if (!scan) scan = tabdet::scan_page(image);
    found = tabdet::detect_tables(*scan, detector_settings(), source);
  } catch (const std::exception&) {
    // A failed detection or OCR run means no table on this page.
    return {};
  }
  DetectedTables out;
  for (const auto& t : found) {
    const BoxI box = box_of(t);
    auto table = std::make_shared<Table>();
    // A table for which the detector gives no cell texts keeps empty rows but is still reported
    // with its box and grid.
    if (t.cell_texts && !t.cell_texts->empty()) {
      for (const auto& row : *t.cell_texts) {
        std::vector<std::string> cells;
        // A cell without a text becomes an empty string, so the row keeps its number of columns.
        for (const auto& v : row) cells.push_back(v ? text::strip(*v) : std::string());
        table->rows.push_back(_dedup_spanned(cells));
      }
    }
    table->top = box[1];
    table->bbox = box;
    out.tables.push_back(table);
    out.boxes.push_back(box);
    out.grids.push_back(_table_grid(t));
  }
  out.ruled_columns = ruled_columns(*scan);
  return out;
}

}  // namespace

DetectedTables _extract_tables_and_boxes(const std::vector<std::uint8_t>& png_bytes, TableOcrSource* ocr,
                                         const std::optional<std::vector<TessWord>>& words, bool force_ocr) {
  const bool geo_first = geometry_first(words, force_ocr);
  // With geometry first, an OpenCV decoding exception becomes an empty image and ends as
  // invalid_argument in extract. Without it, the exception passes straight to the caller.
  return extract(geo_first ? decode_or_empty(png_bytes) : decode(png_bytes), geo_first, ocr, words);
}

DetectedTables _extract_tables_from_page(const cv::Mat& page, TableOcrSource* ocr,
                                         const std::optional<std::vector<TessWord>>& words, bool force_ocr) {
  return extract(detector_image(page), geometry_first(words, force_ocr), ocr, words);
}

}  // namespace orvanta::pagemind
