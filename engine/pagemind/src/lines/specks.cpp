/*
 * Checks the line's own text, confidence and height first, and only then scans the other non-blank
 * lines for an overlapping box.
 */
#include "lines/specks.hpp"

#include <algorithm>

#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

bool _speck_line(const TessLine& line, const std::vector<TessLine>& lines, double usual_h) {
  const std::string t = text::strip(line.text);
  if (t.empty() || text::length(t) > SPECK_MAX_CHARS || t.find(' ') != std::string::npos) return false;
  if (line.conf >= SPECK_MAX_CONF || usual_h <= 0) return false;
  const BoxI& b = line.bbox;
  if (b[3] - b[1] < SPECK_MIN_TALL * usual_h) return false;
  return std::any_of(lines.begin(), lines.end(), [&](const TessLine& o) {
    // Told apart by address, so `line` must be an element of `lines`: a copy would overlap its own
    // original.
    if (&o == &line || text::strip(o.text).empty()) return false;
    const BoxI& c = o.bbox;
    return std::min(b[2], c[2]) > std::max(b[0], c[0]) && std::min(b[3], c[3]) > std::max(b[1], c[1]);
  });
}

}  // namespace orvanta::pagemind
