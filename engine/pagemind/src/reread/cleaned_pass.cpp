// The cleaned page read whole beside the floor, where the floor's pass left
// much of the page's ink unread: a photo in uneven light, its corners dark,
// whose page as given Tesseract's one threshold cannot part into ink and
// paper. The regions to ask for one by one would be most of the page.
#include <algorithm>
#include <map>

#include "reread/reread.hpp"
#include "tesseract/line_parts.hpp"

namespace orvanta::pagemind {

namespace {

// Words of one line further apart than this many character heights stand in
// two blocks side by side (the halves of a signature block), read as one
// line by a pass that does not see the gutter between them.
constexpr double GUTTER_CHARS = 2.5;

}  // namespace

TessLinesWords _with_cleaned_reading(const TessLinesWords& floor, const TessLinesWords& cleaned, double char_h) {
  const LineWords words_of(cleaned.second);
  const double gutter = GUTTER_CHARS * std::max(char_h, 8.0);
  std::vector<RegionWords> verdicts;
  int piece_key = 0;
  for (const TessLine& ln : cleaned.first) {
    const auto own = words_of.of(ln);
    if (!own) continue;
    // The line in pieces parted by gutters.
    std::vector<std::vector<TessWord>> pieces(1);
    for (const TessWord* w : *own) {
      if (!pieces.back().empty() && w->box[0] - pieces.back().back().box[2] > gutter) pieces.emplace_back();
      TessWord fresh = *w;
      fresh.key = {FRESH_KEY_BASE - 1 - piece_key, 0, 0};  // clear of the floor's keys
      pieces.back().push_back(std::move(fresh));
    }
    for (std::vector<TessWord>& piece : pieces) {
      ++piece_key;
      for (TessWord& w : piece) w.key[0] = FRESH_KEY_BASE - 1 - piece_key;
      BoxI b = piece.front().box;
      for (const TessWord& w : piece)
        b = {std::min(b[0], w.box[0]), std::min(b[1], w.box[1]), std::max(b[2], w.box[2]), std::max(b[3], w.box[3])};
      const cv::Rect region(b[0], b[1], b[2] - b[0], b[3] - b[1]);
      const std::vector<TessWord> here = _words_in(floor.second, region);
      if (here.empty()) {
        std::vector<TessWord> added = _unread_ink_verdict(here, piece);
        if (!added.empty()) verdicts.push_back({region, std::move(added)});
      } else if (auto kept = _unsure_line_verdict(here, piece)) {
        verdicts.push_back({region, std::move(*kept)});
      }
    }
  }
  return _splice_regions(floor, verdicts);
}

}  // namespace orvanta::pagemind
