/*
 * Turns a page image into the table detector's words: `of` puts colour channels in RGB order, runs
 * Tesseract once and hands its TSV rows to `ocr_words_from_tsv`, which keeps the usable words; a
 * page that yields none gives nullopt.
 */
#include "tables/tesseract_ocr.hpp"

#include <cmath>
#include <memory>
#include <string_view>

#include <opencv2/imgproc.hpp>

#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"
#include "tesseract/runner.hpp"

namespace orvanta::pagemind {

namespace {
constexpr std::string_view STEP_TABLE_WORDS = "Tesseract, слова для таблиц";
}

TesseractTableOcr::TesseractTableOcr(std::string lang, int dpi) : lang_(std::move(lang)), dpi_(dpi) {
  check_tess_lang(lang_);
  if (dpi_ < 1) dpi_ = PDF_RENDER_DPI;
}

OcrData ocr_words_from_tsv(const std::vector<TsvRow>& rows) {
  OcrData out;
  int index = 0;
  for (const auto& r : rows) {
    if (r.level != 5) continue;
    // Counted before the blank and confidence checks, so an id keeps the word's place among the
    // level 5 rows: if the first is blank, the next is still "w1".
    const int i = index++;
    std::string value = text::strip(r.text);
    if (value.empty() || !r.conf || *r.conf < 0) continue;
    OcrWord w;
    w.id = "w" + std::to_string(i);
    w.parent = ocr_line_parent(r.block_num, r.par_num, r.line_num);
    w.value = std::move(value);
    w.confidence = static_cast<int>(std::nearbyint(*r.conf));
    w.x1 = r.left, w.y1 = r.top, w.x2 = r.left + r.width, w.y2 = r.top + r.height;
    out.push_back(std::move(w));
  }
  return out;
}

std::optional<OcrData> TesseractTableOcr::of(const cv::Mat& document) {
  if (document.empty()) return std::nullopt;
  cv::Mat rgb;
  switch (document.channels()) {
    case 3: cv::cvtColor(document, rgb, cv::COLOR_BGR2RGB); break;
    case 4: cv::cvtColor(document, rgb, cv::COLOR_BGRA2RGBA); break;
    default: rgb = document; break;
  }
  OcrData words = ocr_words_from_tsv(tesseract_tsv(rgb, lang_, tess_config_args(dpi_), STEP_TABLE_WORDS));
  if (words.empty()) return std::nullopt;
  return words;
}

TableOcrSource& _thread_local_ocr(const std::string& lang) {
  // One source per thread, so threads share none; a returned reference stops being valid once the
  // same thread asks for another language.
  thread_local std::unique_ptr<TesseractTableOcr> source;
  if (!source || source->lang() != lang) source = std::make_unique<TesseractTableOcr>(lang);
  return *source;
}

}  // namespace orvanta::pagemind
