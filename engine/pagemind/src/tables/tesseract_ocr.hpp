// The table detector's Tesseract-backed word source: one run of the
// `tesseract` program per page image, words read from its TSV output.
#pragma once

#include <chrono>
#include <string>

#include "tables/ocr_source.hpp"

namespace orvanta::pagemind {

class TesseractTableOcr : public TableOcrSource {
 public:
  // `lang` is a Tesseract language list such as "rus" or "rus+eng"; anything
  // else is refused with std::invalid_argument.
  explicit TesseractTableOcr(std::string lang, int dpi = PDF_RENDER_DPI,
                             std::chrono::seconds timeout = std::chrono::seconds(180));
  const std::string& lang() const { return lang_; }
  std::optional<OcrData> of(const cv::Mat& document) override;

 private:
  std::string lang_;
  int dpi_;
  std::chrono::seconds timeout_;
};

// The calling thread's own Tesseract-backed source for `lang`, made anew when
// the language list differs from the one it was made for.
TableOcrSource& _thread_local_ocr(const std::string& lang);

// True for "eng", "rus+eng", "chi_sim": names of letters, digits and "_"
// joined by "+", none starting with "-".
bool valid_tess_lang(const std::string& lang);

// Words (level 5 rows with text and a confidence of 0 or more) of Tesseract's
// TSV output as OCR data; ids count the word rows from 0.
OcrData parse_tesseract_tsv(const std::string& tsv);

}  // namespace orvanta::pagemind
