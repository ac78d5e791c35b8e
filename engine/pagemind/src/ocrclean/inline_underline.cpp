// Fill-in strokes inside recognised text lines («выдан ____, дата»): OCR reads
// nothing there, so the run of underscores is written into the line's text.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "grids/page_image.hpp"
#include "ocrclean/ocrclean.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

bool no_box(const BoxI& b) { return b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0; }

std::vector<std::string> split_spaces(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= s.size()) {
    const size_t j = s.find(' ', i);
    const size_t end = j == std::string::npos ? s.size() : j;
    if (end > i) out.push_back(s.substr(i, end - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return out;
}

// White space standing directly before closing punctuation, or between an
// opening guillemet and a run of underscores, is removed.
std::string tighten_punctuation(const std::string& s) {
  UErrorCode status = U_ZERO_ERROR;
  static const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8("\\s+([,.;:!?)»])|(?<=«)\\s+(?=_)");
  std::unique_ptr<icu::RegexPattern> re(icu::RegexPattern::compile(pattern, 0, status));
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(s);  // the matcher reads it in place
  std::unique_ptr<icu::RegexMatcher> m(re ? re->matcher(input, status) : nullptr);
  if (U_FAILURE(status) || !m) throw std::logic_error("punctuation pattern does not compile");
  const icu::UnicodeString out = m->replaceAll(icu::UnicodeString(u"$1"), status);
  if (U_FAILURE(status)) throw std::runtime_error("punctuation replacement failed");
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

// The paper's grey around a stroke: the light end (nine tenths) of the
// greys of the rows above and beside it.
int paper_around(const cv::Mat& gray, const StrokeSegment& s, int band) {
  const cv::Rect r = cv::Rect(s[1] - 2 * band, s[0] - 3 * band, s[2] - s[1] + 4 * band, 4 * band) &
                     cv::Rect(0, 0, gray.cols, gray.rows);
  return detail::grey_at_share(gray(r), 0.9);
}

// Share of paper in the band just above the stroke; a fill-in field leaves
// room to write above it, a cell border has text over it. Paper is lighter
// than 200, or, where the light leaves the paper itself about that grey (a
// photo's dim corner), within 40 of the paper around.
bool clear_above(const cv::Mat& gray, const StrokeSegment& s, int band) {
  const int W = gray.cols, H = gray.rows;
  const int y1 = std::max(0, static_cast<int>(s[0] - band));
  const int y2 = std::min(H, std::max(y1 + 1, static_cast<int>(s[0] - 2)));
  const int c0 = std::max(0, s[1]), c1 = std::min(W, s[2]);
  if (y2 <= y1 || c1 <= c0 || y1 >= H) return false;
  const cv::Mat roi = gray(cv::Range(y1, y2), cv::Range(c0, c1));
  const int light_from = std::min(200, paper_around(gray, s, band) - 40);
  const double light = cv::countNonZero(roi > light_from);
  return light / double(roi.total()) >= detail::INLINE_UND_CLEAR;
}

}  // namespace

int _inline_underline_fields(const cv::Mat& page_color, std::vector<TextLine>& lines, double char_h,
                             const std::vector<TessWord>* words, const std::vector<StrokeSegment>* given) {
  if (lines.empty()) return 0;
  const cv::Mat gray = detail::to_gray8(page_color);
  if (gray.empty()) return 0;
  const std::vector<StrokeSegment> strokes =
      given ? *given : _underline_segments(gray, gray.cols, gray.rows, detail::short_blank_min(char_h));
  if (strokes.empty()) return 0;
  const int band = std::max(3, static_cast<int>(0.8 * char_h));
  int made = 0;
  // Left edges of the runs already written into each line: the page's words
  // do not contain them, so they are counted separately when placing a later
  // run in the same line.
  std::map<size_t, std::vector<int>> runs_at;
  std::map<size_t, std::string> raw_text;

  for (const StrokeSegment& s : strokes) {
    const int y = s[0], x0 = s[1], x1 = s[2];
    if (!detail::short_blank(s, char_h, words)) continue;
    size_t host = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
      const TextLine& l = lines[i];
      if (no_box(l.box)) continue;
      if (text::strip(l.text).find(' ') == std::string::npos) continue;
      const BoxI& b = l.box;
      if (b[0] - char_h <= x0 && x1 <= b[2] + char_h && b[1] <= y && y <= b[3] + 0.5 * char_h) {
        host = i;
        break;
      }
    }
    if (host == lines.size()) continue;
    if (!clear_above(gray, s, band)) continue;

    const BoxI box = lines[host].box;
    // The line's words as they stood before any tightening: a run placed
    // later counts them, and "« »" tightened to "«»" is still two words.
    const auto raw = raw_text.try_emplace(host, lines[host].text).first;
    std::vector<std::string> tokens = split_spaces(text::strip(raw->second));
    long long index = -1;
    if (words && !words->empty()) {
      long long collected = 0, left = 0;
      for (const TessWord& w : *words) {
        const int wt = w.box[1], wr = w.box[2], wb = w.box[3];
        const double ov = std::min(wb, box[3]) - std::max(wt, box[1]);
        if (!(ov > 0.4 * (wb - wt))) continue;
        // Only the host line's own words: another line may stand on the row
        // beside it (the other half of a signature block).
        if (w.box[0] < box[0] - char_h || wr > box[2] + char_h) continue;
        if (text::strip(w.text).empty()) continue;
        ++collected;
        if (wr <= x0 + 0.3 * char_h) ++left;
      }
      if (collected > 0) {
        index = left;
        for (int rx : runs_at[host])
          if (rx < x0) ++index;
      }
    }
    if (index < 0) {
      const double L = box[0], R = box[2];
      double frac = R <= L ? 0.0 : (x0 - L) / (R - L);
      frac = std::clamp(frac, 0.0, 1.0);
      index = static_cast<long long>(std::nearbyint(frac * double(tokens.size())));
    }
    index = std::clamp<long long>(index, 0, static_cast<long long>(tokens.size()));
    // The words standing on the blank (its entry) are written after the run.
    std::vector<std::pair<double, double>> inked;
    if (words)
      for (const TessWord& w : *words)
        if (!detail::only_underscores(w.text))
          if (auto span = detail::on_stroke(w.box[0], w.box[1], w.box[2], w.box[3], s, char_h)) inked.push_back(*span);
    const int n = detail::blank_underscores(s, char_h, std::move(inked), 60);
    tokens.insert(tokens.begin() + index, std::string(static_cast<size_t>(n), '_'));

    raw->second = text::join(tokens, " ");
    TextLine replaced;
    replaced.box = box;
    replaced.text = tighten_punctuation(raw->second);
    replaced.score = lines[host].score;
    lines[host] = std::move(replaced);
    runs_at[host].push_back(x0);
    ++made;
  }
  return made;
}

}  // namespace orvanta::pagemind
