/*
 * Serves words that were read beforehand as the table detector's OCR data, ignoring the image, and
 * names their lines with `ocr_line_parent`, the helper the Tesseract source also uses.
 */
#include <cmath>

#include "orvanta/layout/text.hpp"
#include "tables/ocr_source.hpp"

namespace orvanta::pagemind {

std::string ocr_line_parent(int block, int par, int line) {
  return "l_(" + std::to_string(block) + ", " + std::to_string(par) + ", " + std::to_string(line) + ")";
}

namespace detail {

std::optional<OcrData> WordsOCR::of(const cv::Mat& /*document*/) {
  OcrData rows;
  const auto& words = *words_;
  for (size_t i = 0; i < words.size(); ++i) {
    const auto& w = words[i];
    std::string value = text::strip(w.text);
    if (value.empty()) continue;
    OcrWord row;
    row.id = "w" + std::to_string(i);
    row.parent = ocr_line_parent(w.key[0], w.key[1], w.key[2]);
    row.value = std::move(value);
    // Must come before the cast below: turning NaN or infinity into an int is undefined.
    if (!std::isfinite(w.score)) throw std::invalid_argument("word score is not a number");
    // A score is a share of 1 and becomes a percentage: 0.42 gives 42.
    row.confidence = static_cast<int>(std::nearbyint(w.score * 100.0));
    row.x1 = w.box[0], row.y1 = w.box[1], row.x2 = w.box[2], row.y2 = w.box[3];
    rows.push_back(std::move(row));
  }
  if (rows.empty()) return std::nullopt;
  return rows;
}

}  // namespace detail
}  // namespace orvanta::pagemind
