// Finding a page's tables: by geometry first (no OCR), with an OCR source when
// geometry finds none or when words or forced OCR ask for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"
#include "tables/detector/table_detector.hpp"
#include "tables/ocr_source.hpp"

namespace orvanta::pagemind {

namespace detail {
inline constexpr int SPAN_DUP_MIN = 20;  // shortest text treated as a spanned cell's repeat
}

// Three lists of equal length; entry i of each describes the same table.
// Beside them, the page's boxes of one ruled column (a form's box of codes),
// each as its grid: no tables by themselves (tabdet::find_ruled_columns).
struct DetectedTables {
  std::vector<TablePtr> tables;
  std::vector<BoxI> boxes;
  std::vector<std::optional<GridEdges>> grids;
  std::vector<GridEdges> ruled_columns;
};

// Empties a long text (20 characters or more) that repeats the cell to its left.
std::vector<std::string> _dedup_spanned(const std::vector<std::string>& row);

// The grid (merged cell edges, tolerance 10) of a detected table, or nothing
// when it has no cells or fewer than two edges either way.
std::optional<GridEdges> _grid_of_internal_table(const tabdet::DetTable& tbl);
std::optional<GridEdges> _table_grid(const tabdet::DetTable& extracted);

// Tables found by geometry alone, with empty rows; empty lists when the bytes
// are no image or detection fails.
DetectedTables _extract_tables_geometry(const std::vector<std::uint8_t>& png_bytes);

// Reads ORVANTA_NOI2TGEO when the geometry pass would run (set: skip it).
// `ocr` is used only by the OCR pass and only without `words`. Bytes that do
// not decode are an error for the caller.
DetectedTables _extract_tables_and_boxes(const std::vector<std::uint8_t>& png_bytes,
                                         TableOcrSource* ocr,
                                         const std::optional<std::vector<TessWord>>& words = std::nullopt,
                                         bool force_ocr = false);

// The same on the page picture itself (RGB, RGBA or grey, as the page steps
// hold it): the detector sees what decoding the picture's PNG would give, and
// the page is neither encoded nor decoded. An empty picture is an error.
DetectedTables _extract_tables_from_page(const cv::Mat& page, TableOcrSource* ocr,
                                         const std::optional<std::vector<TessWord>>& words = std::nullopt,
                                         bool force_ocr = false);

}  // namespace orvanta::pagemind
