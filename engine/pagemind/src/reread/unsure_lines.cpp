// Lines the page's pass read unsurely, read again on the cleaned page: the
// page as its preparation leaves it (its light levelled where a shadow or a
// lamp lies across it, its grain smoothed). On a photo the floor's pass
// reads the shaded half of a letter as junk where the levelled page reads it
// plainly; on a clean print the cleaned page is no better and nothing is
// asked.
#include <algorithm>
#include <map>
#include <set>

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

double common_area(const BoxI& a, const BoxI& b) {
  const double ix = std::max(0, std::min(a[2], b[2]) - std::max(a[0], b[0]));
  const double iy = std::max(0, std::min(a[3], b[3]) - std::max(a[1], b[1]));
  return ix * iy;
}

double overlap(const BoxI& a, const BoxI& b) {
  const double both = common_area(a, b);
  const double all = double(a[2] - a[0]) * (a[3] - a[1]) + double(b[2] - b[0]) * (b[3] - b[1]) - both;
  return all > 0 ? both / all : 0.0;
}

double area(const BoxI& b) { return std::max(0.0, double(b[2]) - b[0]) * std::max(0.0, double(b[3]) - b[1]); }

// A fresh line stands on the floor's line where at least half of its words'
// ink, over the floor words' width, lies on floor words.
constexpr double ON_FLOOR_SHARE = 0.5;

// The fresh reading line for line against the floor's: the padding round an
// unsure line catches the feet of the line above or the heads of the one
// below, which come back as lines of their own ("И" over a whole line, the
// line's last word again a line lower). A fresh line whose words lie mostly
// off the floor's words is none of the floor's lines and is not taken; one
// beyond the floor words' ends counts where it runs on their row. A reading
// of one line is left whole.
std::vector<TessWord> on_floor_lines(const std::vector<TessWord>& floor, const std::vector<TessWord>& fresh) {
  std::map<std::array<int, 3>, std::vector<const TessWord*>> lines;
  for (const TessWord& w : fresh) lines[w.key].push_back(&w);
  if (lines.size() < 2 || floor.empty()) return fresh;
  BoxI row = floor.front().box;
  for (const TessWord& w : floor)
    row = {std::min(row[0], w.box[0]), std::min(row[1], w.box[1]), std::max(row[2], w.box[2]),
           std::max(row[3], w.box[3])};
  auto stands = [&](const std::vector<const TessWord*>& line) {
    double over = 0, on = 0, beside = 0;
    for (const TessWord* f : line) {
      bool above_floor = false;
      for (const TessWord& w : floor) {
        if (std::min(f->box[2], w.box[2]) <= std::max(f->box[0], w.box[0])) continue;
        above_floor = true;
        on += common_area(f->box, w.box);
      }
      if (above_floor) {
        over += area(f->box);
      } else {
        const double down = std::min(f->box[3], row[3]) - std::max(f->box[1], row[1]);
        beside += down >= ON_FLOOR_SHARE * (f->box[3] - f->box[1]) ? 1 : -1;
      }
    }
    return over > 0 ? on >= ON_FLOOR_SHARE * over : beside > 0;
  };
  std::set<std::array<int, 3>> kept;
  for (const auto& [key, line] : lines)
    if (stands(line)) kept.insert(key);
  if (kept.empty()) return fresh;
  std::vector<TessWord> out;
  for (const TessWord& w : fresh)
    if (kept.count(w.key)) out.push_back(w);
  return out;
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
                                                          const std::vector<TessWord>& read) {
  const std::vector<TessWord> fresh = on_floor_lines(floor, read);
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
