// A digital PDF page rebuilt from its own text layer: paragraphs with the
// PDF's fonts, tables found on a rendering (cells read by Tesseract) or the
// whole ruled form as one exact table, and the page's pictures, in reading
// order. Also the choice of that path for a page, and its page record.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "orvanta/docbase/pdf.hpp"
#include "orvanta/layout/records.hpp"
#include "tables/ocr_source.hpp"

namespace orvanta::pagemind {

// The whole page as an opaque RGB image at `dpi`, annotations drawn.
cv::Mat _render_pdf_page(docbase::Page& page, int dpi = PDF_RENDER_DPI);

// The page's raster placements in points, as the access layer lists them.
std::vector<docbase::detail::Rect> _raster_image_rects(docbase::Page& page);

// The elements of one page whose text layer is trusted. `ocr` reads the cells
// of the tables found on the page's 300-dpi rendering; the ruled-form road
// does not use it. Failures of the steps reach the caller.
std::vector<Element> _process_pdf_page_textlayer(docbase::Page& page, TableOcrSource* ocr);

namespace detail {

// Drops every raster picture when at least 0.6 of the paragraphs have their
// centre on a raster placement (points x `scale`): the rasters are then the
// page's background (a scan under a text layer).
std::vector<PicturePtr> drop_background_rasters(const std::vector<ParagraphPtr>& paragraphs,
                                                std::vector<PicturePtr> rasters,
                                                const std::vector<docbase::detail::Rect>& placements, double scale);

// Drops the vector pictures that cover at least 0.4 of the page and hold at
// least 0.6 of the paragraph centres.
std::vector<PicturePtr> drop_background_vectors(const std::vector<ParagraphPtr>& paragraphs,
                                                std::vector<PicturePtr> vectors, double page_w_pt, double page_h_pt,
                                                double scale);

// A borderless table whose filled cells hold RUNNING_TEXT_WORDS words or more
// on average: the lines of text columns, not a table.
inline constexpr double RUNNING_TEXT_WORDS = 4.0;
bool reads_as_running_text(const Table& table);

// Whether a page goes down the text-layer path: the layer is in use, the
// document vote did not condemn it, its text is not blank, and neither the
// garbled, the outlined nor the stamp-only test objects (in this order).
// `text` is the page's get_text, read when the layer is in use.
bool textlayer_page_trusted(docbase::Page& page, const std::string& text, bool doc_garbled);

// The page record of a text-layer page: 300 dpi, page size in points x 300 / 72
// truncated, not flow, `text_layer` set, page number = index + 1.
LayoutPage textlayer_page_record(docbase::Page& page, std::vector<Element> elements);

}  // namespace detail

}  // namespace orvanta::pagemind
