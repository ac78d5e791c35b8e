// The recognition driver: a PDF or picture file in, one page record per
// recognised page out, pages recognised inline or on the page pool.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/pagemind/pagemind.hpp"
#include "tables/ocr_source.hpp"

namespace orvanta::pagemind {

// Recognises the file at `path` (a PDF, or a PNG, JPEG, TIFF or BMP picture
// read as one page). Callback exceptions, of any type, leave the call
// unchanged; so do the engine's own failures, a page's included.
std::vector<LayoutPage> recognize_layout(const std::string& path, const RecognizeOptions& options = {});

// One page image recognised into its record: turned upright (gate or
// Tesseract's orientation detection), then through the image pipeline.
// `told_dpi`: the resolution Tesseract is told for a camera's photo
// (tesseract/told_dpi.hpp); none: the page's own.
LayoutPage _ocr_page(const cv::Mat& image, int dpi, int index, TableOcrSource* ocr, const RecognizeOptions& options,
                     std::optional<int> told_dpi = std::nullopt);

}  // namespace orvanta::pagemind
