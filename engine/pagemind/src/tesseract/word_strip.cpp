#include "tesseract/word_strip.hpp"

#include <algorithm>

#include "grids/page_image.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

std::optional<WordStrip> read_word_strip(const cv::Mat& image, const std::vector<BoxI>& boxes, double char_h,
                                         const std::string& lang, int dpi, std::string_view step) {
  WordStrip out;
  const cv::Mat grey = detail::to_gray8(image);
  std::vector<cv::Mat> pieces;
  for (const BoxI& b : boxes) {
    out.crops.push_back(detail::box_inside(b, image));
    pieces.push_back(out.crops.back().empty() ? cv::Mat() : grey(out.crops.back()));
  }
  out.margin = std::max(16, static_cast<int>(char_h));
  const CropStack strip = stack_crops(pieces, out.margin, out.margin, CV_8UC1);
  out.bands = strip.bands;
  std::vector<TsvRow> rows;
  try {
    rows = tesseract_tsv(strip.image, lang, {"--psm", "6", "--dpi", std::to_string(dpi > 0 ? dpi : 300)}, step);
  } catch (const TesseractError&) {
    return std::nullopt;
  }
  for (TsvRow& r : rows)
    if (r.level == 5 && !text::strip(r.text).empty() && r.conf && *r.conf >= 0) out.words.push_back(std::move(r));
  return out;
}

}  // namespace orvanta::pagemind
