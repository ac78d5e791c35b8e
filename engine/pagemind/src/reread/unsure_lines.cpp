// Lines the page's pass read unsurely, read again on the cleaned page: the
// page as its preparation leaves it (its light levelled where a shadow or a
// lamp lies across it, its grain smoothed). On a photo the floor's pass
// reads the shaded half of a letter as junk where the levelled page reads it
// plainly; on a clean print the cleaned page is no better and nothing is
// asked.
#include <algorithm>
#include <map>

#include "orvanta/layout/text.hpp"
#include "reread/reread.hpp"
#include "tesseract/line_parts.hpp"
#include "tesseract/stats.hpp"

namespace orvanta::pagemind {

namespace {

// Which of the two alphabets a text's letters are in: 1 Latin, 2 Cyrillic.
int alphabets(const std::string& s) {
  int out = 0;
  for (char32_t c : text::to_u32(s)) {
    const text::Script script = text::script_of(c);
    if (script == text::Script::cyrillic) out |= 2;
    else if (script == text::Script::latin) out |= 1;
  }
  return out;
}

double overlap(const BoxI& a, const BoxI& b) {
  const double ix = std::max(0, std::min(a[2], b[2]) - std::max(a[0], b[0]));
  const double iy = std::max(0, std::min(a[3], b[3]) - std::max(a[1], b[1]));
  const double both = ix * iy;
  const double all = double(a[2] - a[0]) * (a[3] - a[1]) + double(b[2] - b[0]) * (b[3] - b[1]) - both;
  return all > 0 ? both / all : 0.0;
}



bool centre_in(const BoxI& b, const std::vector<BoxF>& boxes) {
  const double cx = (b[0] + b[2]) / 2.0, cy = (b[1] + b[3]) / 2.0;
  return std::any_of(boxes.begin(), boxes.end(),
                     [&](const BoxF& l) { return l[0] <= cx && cx <= l[2] && l[1] <= cy && cy <= l[3]; });
}

}  // namespace

std::vector<RereadRequest> _unsure_line_requests(const TessLinesWords& page, const cv::Mat& cleaned_grey,
                                                 const std::vector<BoxF>& claimed) {
  std::vector<RereadRequest> out;
  if (cleaned_grey.empty()) return out;
  const LineWords line_words(page.second);
  const cv::Rect whole(0, 0, cleaned_grey.cols, cleaned_grey.rows);
  for (const TessLine& ln : page.first) {
    const auto own = line_words.of(ln);
    if (!own || centre_in(ln.bbox, claimed)) continue;
    const bool unsure = std::any_of(own->begin(), own->end(), [](const TessWord* w) {
      return w->score < UNSURE_WORD_SCORE && text::count_alnum(w->text) > 0;
    });
    if (!unsure) continue;
    // A little of the paper round the line: Tesseract finds a line's edges
    // by the white about it.
    const int pad = std::max(4, (ln.bbox[3] - ln.bbox[1]) / 4);
    const cv::Rect r =
        cv::Rect(cv::Point(ln.bbox[0] - pad, ln.bbox[1] - pad), cv::Point(ln.bbox[2] + pad, ln.bbox[3] + pad)) & whole;
    if (!r.empty()) out.push_back({RereadKind::unsure_line, r, cleaned_grey(r), 1.0});
  }
  return out;
}

std::optional<std::vector<TessWord>> _unsure_line_verdict(const std::vector<TessWord>& floor,
                                                          const std::vector<TessWord>& fresh) {
  if (fresh.empty()) return std::nullopt;
  // A line the cleaned page reads clearly surer, and with no fewer letters,
  // takes that reading whole.
  const double f = _median_score(fresh), p = _median_score(floor);
  if (f >= FRESH_OVER_UNSURE_SCORE && f >= p + FRESH_OVER_UNSURE_GAIN && _alnum_count(fresh) >= _alnum_count(floor))
    return _guarded_words(floor, fresh, false);
  // A line the floor read in part (its ends lost in a shadow) takes a fresh
  // reading that shows every sure word of it and adds more.
  const bool holds = std::all_of(floor.begin(), floor.end(), [&](const TessWord& w) {
    return w.score < UNSURE_WORD_SCORE || _fresh_shows(w, fresh);
  });
  if (holds && f >= UNSURE_WORD_SCORE && _alnum_count(fresh) > _alnum_count(floor)) return _guarded_words(floor, fresh, false);
  // Else word by word: an unsure word whose place the cleaned page gives as
  // one word of another text, surer by far, in letters of the same alphabets
  // (a Latin word never turns Cyrillic nor back).
  std::vector<TessWord> out = floor;
  bool changed = false;
  for (TessWord& w : out) {
    if (w.score >= UNSURE_WORD_SCORE) continue;
    const TessWord* found = nullptr;
    int n = 0;
    for (const TessWord& a : fresh)
      if (overlap(a.box, w.box) >= 0.5) found = &a, ++n;
    if (n != 1 || found->text == w.text) continue;
    if (found->score < FRESH_OVER_UNSURE_SCORE || found->score < w.score + FRESH_OVER_UNSURE_GAIN) continue;
    if (alphabets(found->text) != alphabets(w.text)) continue;
    w.text = found->text;
    w.score = found->score;
    changed = true;
  }
  if (!changed) return std::nullopt;
  return _guarded_words(floor, std::move(out), false);
}

}  // namespace orvanta::pagemind
