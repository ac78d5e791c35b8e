// What the table detector asks for when it reads cell texts: the words of the
// page as an OCR data table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// One word of OCR data, with the columns page, class, id, parent, value,
// confidence, x1, y1, x2, y2. Words of one text line share `parent`.
struct OcrWord {
  int page = 0;
  std::string cls = "ocrx_word";
  std::string id;
  std::string parent;
  std::string value;
  int confidence = 0;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
using OcrData = std::vector<OcrWord>;

// A source of words for a page image. `document` is the page image the
// detector works on (BGR, as decoded); nothing when there is no word.
struct TableOcrSource {
  virtual ~TableOcrSource() = default;
  virtual std::optional<OcrData> of(const cv::Mat& document) = 0;
};

namespace detail {

// Hands the detector words the page's own Tesseract pass already read, so
// the page is not recognised a second time. Keeps a reference to the list,
// which must outlive the source and stay unchanged while the detector runs.
class WordsOCR : public TableOcrSource {
 public:
  explicit WordsOCR(const std::vector<TessWord>* words) : words_(words ? words : &empty_) {}
  const std::vector<TessWord>& words() const { return *words_; }
  std::optional<OcrData> of(const cv::Mat& document) override;

 private:
  static inline const std::vector<TessWord> empty_{};
  const std::vector<TessWord>* words_;
};

}  // namespace detail

// "l_(b, p, l)": the parent name of the words of one Tesseract line.
std::string ocr_line_parent(int block, int par, int line);

}  // namespace orvanta::pagemind
