// Ink the page's pass read no word on: a line lost in a shadow of a photo, a
// name after a blank, a legend entry beside a chart whose curves Tesseract
// drew into one line with it. Each such row of ink is read again on its own.
#include <algorithm>
#include <map>

#include <opencv2/imgproc.hpp>

#include "grids/line_morph.hpp"
#include "orvanta/layout/components.hpp"
#include "orvanta/layout/text.hpp"
#include "reread/reread.hpp"

namespace orvanta::pagemind {

namespace {

// A row of unread ink holds at least this many letter-sized marks.
constexpr int MIN_MARKS = 3;
// The least confidence of a word it adds, and the least letters and digits
// of each line it adds.
constexpr double MIN_SCORE = 0.6;
constexpr size_t MIN_LINE_ALNUM = 3;
// The widest gap, in letter heights, between a line's end and ink beside it
// that counts as the line's, and between marks of that ink.
constexpr double BESIDE_LETTERS = 4.0;

bool centre_in(const BoxF& b, const std::vector<BoxF>& boxes) {
  const double cx = (b[0] + b[2]) / 2.0, cy = (b[1] + b[3]) / 2.0;
  return std::any_of(boxes.begin(), boxes.end(),
                     [&](const BoxF& l) { return l[0] <= cx && cx <= l[2] && l[1] <= cy && cy <= l[3]; });
}

cv::Rect rect_of(const BoxF& b, const cv::Size& page) {
  return cv::Rect(cv::Point(static_cast<int>(b[0]), static_cast<int>(b[1])),
                  cv::Point(static_cast<int>(b[2]) + 1, static_cast<int>(b[3]) + 1)) &
         cv::Rect(0, 0, page.width, page.height);
}

bool overlaps(const BoxI& a, const BoxI& b) {
  return std::min(a[2], b[2]) > std::max(a[0], b[0]) && std::min(a[3], b[3]) > std::max(a[1], b[1]);
}

// The rules of `ink`: runs across or down longer than any letter (a blank's
// stroke, a table's or an underline's rule).
cv::Mat rules_of(const cv::Mat& ink, double char_h) {
  const int run = std::max(3, static_cast<int>(2 * char_h));
  using detail::LineOp;
  return detail::line_morph(ink, true, {{LineOp::open, run}}) | detail::line_morph(ink, false, {{LineOp::open, run}});
}

// Share of ink above and below a stroke at most which it is a blank's, with
// paper over it to write on and none of its own letters under it: the tops
// and the bottoms of a blurred word's letters run together into strokes
// beside their own ink.
constexpr double BLANK_BARE_INK = 0.1;

// The strokes of blanks in `ink`, a little wider than their ink: rules across
// with bare paper above and below them.
cv::Mat blank_strokes(const cv::Mat& ink, double char_h) {
  const int run = std::max(3, static_cast<int>(2 * char_h));
  const cv::Mat across = detail::line_morph(ink, true, {{detail::LineOp::open, run}});
  cv::Mat out = cv::Mat::zeros(ink.size(), CV_8UC1);
  const cv::Rect page(0, 0, ink.cols, ink.rows);
  for (const MaskComponent& c : mask_components(across, 8)) {
    const cv::Rect r(c.x, c.y, c.w, c.h);
    const int high = std::max(2, static_cast<int>(0.5 * char_h));
    const cv::Rect above = cv::Rect(r.x, r.y - high - 2, r.width, high) & page;
    const cv::Rect below = cv::Rect(r.x, r.y + r.height + 2, r.width, high) & page;
    const auto bare = [&](const cv::Rect& b) { return !b.empty() && cv::countNonZero(ink(b)) <= BLANK_BARE_INK * b.area(); };
    if (!bare(above) || !bare(below)) continue;
    out(cv::Rect(r.x - 2, r.y - 2, r.width + 4, r.height + 4) & page).setTo(255);
  }
  return out;
}

// The ink of the page's text: figures and the rules of blanks and tables
// aside.
cv::Mat text_ink(const cv::Mat& ink, double char_h, const std::vector<BoxF>& figures) {
  cv::Mat out = ink.clone();
  for (const BoxF& f : figures)
    if (const cv::Rect r = rect_of(f, ink.size()); !r.empty()) out(r).setTo(0);
  out.setTo(0, rules_of(out, char_h));
  return out;
}

// Marks a fresh reading keeps without a letter or digit: the quotes and
// brackets a blank is written between ("«____»"). Any other mark alone is
// as likely a stroke, a grain or a chart's line sample read as one.
bool kept_mark(const std::string& t) {
  static constexpr std::u32string_view enclosing = U"«»“”„\"()[]";
  const std::u32string cps = text::to_u32(text::strip(t));
  return !cps.empty() && std::any_of(cps.begin(), cps.end(), [](char32_t c) {
    return enclosing.find(c) != std::u32string_view::npos;
  });
}

// `ink` with every word's box (and a little round it) taken out.
cv::Mat without_words(cv::Mat ink, const std::vector<TessWord>& words) {
  for (const TessWord& w : words) {
    const cv::Rect r = cv::Rect(cv::Point(w.box[0] - 2, w.box[1] - 2), cv::Point(w.box[2] + 3, w.box[3] + 3)) &
                       cv::Rect(0, 0, ink.cols, ink.rows);
    if (!r.empty()) ink(r).setTo(0);
  }
  return ink;
}

// The letter-sized marks of `ink` within `area`, in page pixels.
// (Labelled band by band of rows: the paper between the lines of a page
// costs nothing.)
std::vector<cv::Rect> letter_marks(const cv::Mat& ink, const cv::Rect& area, double char_h) {
  std::vector<cv::Rect> marks;
  for (const MaskComponent& c : mask_components(ink(area), 8))
    if (c.h >= 0.4 * char_h && c.h <= 1.6 * char_h && c.w <= 3 * char_h)
      marks.emplace_back(area.x + c.x, area.y + c.y, c.w, c.h);
  return marks;
}

// The leaves of text: not a table's, not too small. A figure's ink is no
// text ink, but a leaf that holds a figure may hold its legend beside it.
std::vector<cv::Rect> text_leaves(const std::vector<BoxF>& leaves, const std::vector<BoxF>& claimed,
                                  const cv::Size& page, double char_h) {
  std::vector<cv::Rect> out;
  for (const BoxF& leaf : leaves) {
    if (centre_in(leaf, claimed)) continue;
    const cv::Rect lr = rect_of(leaf, page);
    if (lr.width >= 2 * char_h && lr.height >= 0.5 * char_h) out.push_back(lr);
  }
  return out;
}

}  // namespace

double _ink_read_share(const std::vector<TessWord>& words, const cv::Mat& ink, double char_h) {
  if (ink.empty() || char_h < 4) return 1.0;
  const cv::Mat all = text_ink(ink, char_h, {});
  // Only where the text's ink stands: the margins hold no mark, and each
  // labelling pass costs as much as the pixels it is given.
  const cv::Rect inked = cv::boundingRect(all);
  if (inked.empty()) return 1.0;
  const cv::Mat loose = without_words(all.clone(), words);
  const size_t marks = letter_marks(all, inked, char_h).size(), unread = letter_marks(loose, inked, char_h).size();
  return marks == 0 ? 1.0 : 1.0 - double(unread) / double(marks);
}

std::vector<RereadRequest> _unread_ink_requests(const std::vector<TessWord>& words, const cv::Mat& ink,
                                                const cv::Mat& cleaned_grey, double char_h,
                                                const std::vector<BoxF>& leaves, const std::vector<BoxF>& claimed,
                                                const std::vector<BoxF>& figures) {
  std::vector<RereadRequest> out;
  if (ink.empty() || cleaned_grey.empty() || ink.size() != cleaned_grey.size() || char_h < 4) return out;
  // The ink that no word of the page covers, rules and figures aside.
  const cv::Mat loose = without_words(text_ink(ink, char_h, figures), words);
  cv::Mat painted = cleaned_grey.clone();
  for (const BoxF& f : figures)
    if (const cv::Rect r = rect_of(f, ink.size()); !r.empty()) painted(r).setTo(255);
  // The blanks' strokes painted out too: read among other crops, a stroke
  // runs into the marks beside it ("«____»" read as one letter), and the
  // blanks are written from the strokes themselves, never from a reading.
  painted.setTo(255, blank_strokes(ink, char_h));

  const int pad = std::max(4, static_cast<int>(0.4 * char_h));
  for (const cv::Rect& lr : text_leaves(leaves, claimed, ink.size(), char_h)) {
    std::vector<cv::Rect> marks = letter_marks(loose, lr, char_h);
    if (static_cast<int>(marks.size()) < MIN_MARKS) continue;
    // Rows: marks whose middles lie within half a letter of one another.
    std::sort(marks.begin(), marks.end(), [](const cv::Rect& a, const cv::Rect& b) {
      return a.y + a.height / 2 < b.y + b.height / 2;
    });
    std::vector<std::vector<cv::Rect>> rows;
    for (const cv::Rect& m : marks) {
      const double cy = m.y + m.height / 2.0;
      if (!rows.empty()) {
        const cv::Rect& last = rows.back().back();
        if (cy - (last.y + last.height / 2.0) <= 0.5 * char_h) {
          rows.back().push_back(m);
          continue;
        }
      }
      rows.push_back({m});
    }
    for (const auto& row : rows) {
      if (static_cast<int>(row.size()) < MIN_MARKS) continue;
      cv::Rect box = row.front();
      for (const cv::Rect& m : row) box |= m;
      box = cv::Rect(box.x - pad, box.y - pad, box.width + 2 * pad, box.height + 2 * pad) & lr;
      if (!box.empty()) out.push_back({RereadKind::unread, box, painted(box), 1.0});
    }
  }

  // Marks beside the ends of a line, too few to be a row of their own or
  // set apart as a leaf of their own (a clause number "1.1." before its
  // text): read with the line's end word beside them, whose letters give
  // Tesseract their size.
  const cv::Rect page(0, 0, ink.cols, ink.rows);
  const int beside = static_cast<int>(BESIDE_LETTERS * char_h);
  std::map<std::array<int, 3>, std::vector<const TessWord*>> lines;
  for (const TessWord& w : words) lines[w.key].push_back(&w);
  for (auto& [key, ws] : lines) {
    std::sort(ws.begin(), ws.end(), [](const TessWord* a, const TessWord* b) { return a->box[0] < b->box[0]; });
    int top = ws.front()->box[1], bottom = ws.front()->box[3];
    for (const TessWord* w : ws) top = std::min(top, w->box[1]), bottom = std::max(bottom, w->box[3]);
    for (const TessWord* end : {ws.front(), ws.back()}) {
      const bool left = end == ws.front();
      // Marks are taken one gap at a time outwards from the end word, so a
      // number of several marks is taken whole.
      std::vector<cv::Rect> marks;
      int edge = left ? end->box[0] : end->box[2];
      for (;;) {
        const cv::Rect side =
            cv::Rect(cv::Point(left ? edge - beside : edge, top), cv::Point(left ? edge : edge + beside, bottom)) & page;
        if (side.empty()) break;
        std::vector<cv::Rect> found = letter_marks(loose, side, char_h);
        std::erase_if(found, [&](const cv::Rect& m) {
          const double cy = m.y + m.height / 2.0;
          const BoxF mb{double(m.x), double(m.y), double(m.x + m.width), double(m.y + m.height)};
          return cy < top || cy > bottom || centre_in(mb, claimed) || centre_in(mb, figures) ||
                 (left ? m.x + m.width > edge : m.x < edge) ||
                 std::any_of(marks.begin(), marks.end(), [&](const cv::Rect& k) { return (k & m).area() > 0; });
        });
        if (found.empty()) break;
        for (const cv::Rect& m : found) {
          marks.push_back(m);
          edge = left ? std::min(edge, m.x) : std::max(edge, m.x + m.width);
        }
      }
      if (marks.empty()) continue;
      cv::Rect box(cv::Point(end->box[0], end->box[1]), cv::Point(end->box[2], end->box[3]));
      for (const cv::Rect& m : marks) box |= m;
      box = cv::Rect(box.x - pad, box.y - pad, box.width + 2 * pad, box.height + 2 * pad) & page;
      if (!box.empty()) out.push_back({RereadKind::unread, box, painted(box), 1.0});
    }
  }
  return out;
}

bool _unread_beside_line(const RereadRequest& earlier, const cv::Rect& unread) {
  if (earlier.kind != RereadKind::unsure_line && earlier.kind != RereadKind::stroke_line) return false;
  const auto holds_middle = [](const cv::Rect& r, const cv::Rect& of) {
    const int middle = of.y + of.height / 2;
    return r.y <= middle && middle < r.y + r.height;
  };
  return !holds_middle(earlier.region, unread) && !holds_middle(unread, earlier.region);
}

std::vector<TessWord> _unread_ink_verdict(const std::vector<TessWord>& floor, const std::vector<TessWord>& fresh) {
  // The words clear of the page's own, by line; a line's letters are counted
  // with the words it read over the page's own too: a clause number read
  // with the words after it is no speck.
  std::map<std::array<int, 3>, std::vector<const TessWord*>> lines;
  std::map<std::array<int, 3>, size_t> letters;
  for (const TessWord& w : fresh) {
    const bool known = std::any_of(floor.begin(), floor.end(), [&](const TessWord& f) { return overlaps(f.box, w.box); });
    if (known || w.score >= MIN_SCORE) letters[w.key] += text::count_alnum(w.text);
    if (!known && w.score >= MIN_SCORE && (text::count_alnum(w.text) > 0 || kept_mark(w.text)))
      lines[w.key].push_back(&w);
  }
  std::vector<TessWord> out = floor;
  for (const auto& [key, ws] : lines) {
    if (letters[key] < MIN_LINE_ALNUM) continue;
    for (const TessWord* w : ws) out.push_back(*w);
  }
  return out;
}

}  // namespace orvanta::pagemind
