// The image page pipeline: one page picture in, the page's layout elements out,
// in four announced stages (preparation, table and text search, text
// recognition, layout assembly).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"
#include "tables/ocr_source.hpp"

namespace orvanta::pagemind {

using StageCallback = std::function<void(const std::string&)>;

// The stage texts, in the order they are announced.
inline constexpr const char* STAGE_PREPARE = "подготовка страницы";
inline constexpr const char* STAGE_SEARCH = "поиск таблиц и текста";
inline constexpr const char* STAGE_RECOGNIZE = "распознавание текста";
inline constexpr const char* STAGE_ASSEMBLE = "сборка макета";

// The page's elements in reading order and whether they were rebuilt as flow
// paragraphs.
using PageResult = std::pair<std::vector<Element>, bool>;

// Recognises one upright page picture (RGB, RGBA or grey) at `dpi`. `ocr` is
// handed to the table search only. `engine` is "tesseract", "onnx" or
// "hybrid"; any other text reads as "tesseract", and "onnx" without a usable
// neural engine is read by Tesseract. `meta` (may be null) carries the
// driver's "osd_pending" in and "rotation"/"skew_deg" out. An ordinary
// exception of `stage_cb` is ignored; anything else it throws (a job's cancel
// signal) leaves the call. Every other failure leaves the call too.
PageResult _process_image(const cv::Mat& image, const std::string& lang, int dpi, TableOcrSource* ocr,
                          bool do_preprocess = true, const std::string& engine = "tesseract",
                          PageMeta* meta = nullptr, const StageCallback& stage_cb = {});

// The text of a drawn-grid cell without the bars and brackets OCR reads off
// its rules: tokens of only "|" and "[" dropped, those characters stripped
// from the front of the others, lines kept, the whole trimmed.
std::string _clean_grid_cell(const std::string& text);

}  // namespace orvanta::pagemind
