// The table detector's Tesseract-backed word source: one full-page run of the
// `tesseract` program per page image, words read from its TSV table.
#pragma once

#include <string>
#include <vector>

#include "tables/ocr_source.hpp"
#include "tesseract/tsv.hpp"

namespace orvanta::pagemind {

class TesseractTableOcr : public TableOcrSource {
 public:
  // `lang` is a Tesseract language list such as "rus" or "rus+eng"; anything
  // else is refused with std::invalid_argument.
  explicit TesseractTableOcr(std::string lang, int dpi = PDF_RENDER_DPI);
  const std::string& lang() const { return lang_; }
  // `document` is BGR (as decoded) or grey. A failed run is a TesseractError.
  std::optional<OcrData> of(const cv::Mat& document) override;

 private:
  std::string lang_;
  int dpi_;
};

// The calling thread's own Tesseract-backed source for `lang`, made anew when
// the language list differs from the one it was made for.
TableOcrSource& _thread_local_ocr(const std::string& lang);

// The word rows (level 5, with text and a confidence of 0 or more) as OCR
// data; ids count the word rows of the table from 0.
OcrData ocr_words_from_tsv(const std::vector<TsvRow>& rows);

}  // namespace orvanta::pagemind
