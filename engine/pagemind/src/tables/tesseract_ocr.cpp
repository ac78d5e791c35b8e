#include "tables/tesseract_ocr.hpp"

#include <charconv>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>

#include "orvanta/docbase/process.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

bool valid_tess_lang(const std::string& lang) {
  if (lang.empty() || lang.size() > 200) return false;
  bool at_start = true;
  for (char ch : lang) {
    if (ch == '+') {
      if (at_start) return false;
      at_start = true;
      continue;
    }
    const bool ascii_alnum =
        (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (!(ascii_alnum || ch == '_')) return false;
    at_start = false;
  }
  return !at_start;
}

TesseractTableOcr::TesseractTableOcr(std::string lang, int dpi, std::chrono::seconds timeout)
    : lang_(std::move(lang)), dpi_(dpi), timeout_(timeout) {
  if (!valid_tess_lang(lang_)) throw std::invalid_argument("invalid Tesseract language list: " + lang_);
  if (dpi_ < 1) dpi_ = PDF_RENDER_DPI;
}

namespace {

bool parse_int(const std::string& s, int& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool parse_double(const std::string& s, double& out) {
  // std::from_chars for double keeps the C locale whatever the process sets.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (true) {
    size_t tab = line.find('\t', pos);
    out.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
    if (tab == std::string::npos) break;
    pos = tab + 1;
  }
  return out;
}

}  // namespace

OcrData parse_tesseract_tsv(const std::string& tsv) {
  OcrData out;
  std::istringstream in(tsv);
  std::string line;
  int index = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto f = split_tabs(line);
    if (f.size() < 12) continue;
    int level = 0, block = 0, par = 0, ln = 0, left = 0, top = 0, w = 0, h = 0;
    double conf = -1;
    if (!parse_int(f[0], level) || level != 5) continue;  // also skips the header row
    if (!parse_int(f[2], block) || !parse_int(f[3], par) || !parse_int(f[4], ln) ||
        !parse_int(f[6], left) || !parse_int(f[7], top) || !parse_int(f[8], w) ||
        !parse_int(f[9], h) || !parse_double(f[10], conf)) {
      continue;
    }
    const int i = index++;
    std::string value = text::strip(f[11]);
    if (value.empty() || conf < 0) continue;
    OcrWord word;
    word.id = "w" + std::to_string(i);
    word.parent = ocr_line_parent(block, par, ln);
    word.value = std::move(value);
    word.confidence = static_cast<int>(std::nearbyint(conf));
    word.x1 = left, word.y1 = top, word.x2 = left + w, word.y2 = top + h;
    out.push_back(std::move(word));
  }
  return out;
}

std::optional<OcrData> TesseractTableOcr::of(const cv::Mat& document) {
  if (document.empty()) return std::nullopt;
  docbase::TempDir dir("orvanta-tables");
  const auto png = dir.path() / "page.png";
  if (!cv::imwrite(png.string(), document)) throw std::runtime_error("cannot write the page for OCR");
  std::vector<std::string> argv{docbase::tesseract_cmd(), png.string(), "stdout", "-l", lang_};
  for (auto& a : tess_config_args(dpi_)) argv.push_back(std::move(a));
  argv.push_back("tsv");
  docbase::RunOptions opt;
  opt.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(timeout_);
  const auto res = docbase::run_process(argv, opt);
  if (res.timed_out) throw std::runtime_error("Tesseract did not finish in time");
  if (res.exit_code != 0) {
    throw std::runtime_error("Tesseract failed (" + std::to_string(res.exit_code) + "): " + res.err);
  }
  OcrData words = parse_tesseract_tsv(res.out);
  if (words.empty()) return std::nullopt;
  return words;
}

TableOcrSource& _thread_local_ocr(const std::string& lang) {
  thread_local std::unique_ptr<TesseractTableOcr> source;
  if (!source || source->lang() != lang) source = std::make_unique<TesseractTableOcr>(lang);
  return *source;
}

}  // namespace orvanta::pagemind
