/*
 * Reads the turn and its confidence out of a textual orientation report, line by line. The key
 * before the first colon must match exactly, and other lines are skipped; if a key comes twice,
 * the last value stands. A malformed value, or a report with neither key, throws.
 */
#include "tesseract/osd.hpp"

#include <cmath>
#include <string>

#include "tesseract/tsv.hpp"

namespace orvanta::pagemind {

OsdReport parse_osd(std::string_view report) {
  OsdReport out;
  bool seen = false;
  size_t pos = 0;
  while (pos < report.size()) {
    size_t nl = report.find('\n', pos);
    if (nl == std::string_view::npos) nl = report.size();
    const std::string_view line = report.substr(pos, nl - pos);
    pos = nl + 1;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1);
    const bool is_rotate = key == "Rotate";
    const bool is_conf = key == "Orientation confidence";
    if (!is_rotate && !is_conf) continue;
    // Set before the value is parsed: a known key with a blank value still counts as a report and
    // leaves that field's default.
    seen = true;
    const auto v = parse_decimal(value);
    if (!v) {
      if (value.find_first_not_of(" \t\r") == std::string_view::npos) continue;  // empty
      throw TesseractError("непонятное значение в отчёте об ориентации: " + std::string(line));
    }
    if (is_rotate) {
      // Checked before the cast so that it cannot overflow: 90.5 throws, while -90 passes and is
      // left to the caller to judge.
      if (*v != std::trunc(*v) || std::abs(*v) > 100000.0)
        throw TesseractError("непонятное значение в отчёте об ориентации: " + std::string(line));
      out.rotate = static_cast<int>(*v);
    } else {
      out.orientation_conf = *v;
    }
  }
  if (!seen) throw TesseractError("в выводе нет отчёта об ориентации");
  return out;
}

}  // namespace orvanta::pagemind
