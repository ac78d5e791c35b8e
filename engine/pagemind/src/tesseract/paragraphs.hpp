// Positioned paragraphs straight from Tesseract's own paragraph structure.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"
#include "tesseract/tsv.hpp"

namespace orvanta::pagemind {

// One Tesseract run on the page; words whose centre lies in a table box are
// left out; paragraphs 1.3 times the most frequent size or larger are headings.
std::vector<std::shared_ptr<Paragraph>> _extract_paragraphs(const cv::Mat& image,
                                                            const std::string& lang, int dpi,
                                                            const std::vector<BoxI>& table_boxes);

// The same from a word table already read, for a page of the given width.
std::vector<std::shared_ptr<Paragraph>> paragraphs_from_rows(const std::vector<TsvRow>& rows,
                                                             int page_width, int dpi,
                                                             const std::vector<BoxI>& table_boxes);

}  // namespace orvanta::pagemind
