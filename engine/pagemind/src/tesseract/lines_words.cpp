#include "tesseract/lines_words.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string_view>

#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"
#include "lines/alnum.hpp"
#include "tesseract/blank_marks.hpp"
#include "tesseract/digit_groups.hpp"
#include "tesseract/runner.hpp"
#include "tesseract/stats.hpp"
#include "tesseract/stroke_rules.hpp"
#include "tesseract/type_height.hpp"

namespace orvanta::pagemind {

namespace {

struct LineWord {
  int left, top, width, height;
  std::string text;
  int type_top, type_height;  // the box its type is measured by
  int word = -1;              // its place in the words handed out, if any
};

struct LineGroup {
  std::vector<LineWord> words;
  std::vector<double> confs;  // of the words at or above the floor only
};

using Key = std::array<int, 3>;

// Where a line's sure words begin: the left edge of the first one.
std::map<Key, int> sure_starts(const std::vector<TsvRow>& rows) {
  std::map<Key, int> out;
  for (const auto& r : rows) {
    if (r.conf.value_or(-1.0) < WORD_CONF_FLOOR || text::strip(r.text).empty()) continue;
    const Key key{r.block_num, r.par_num, r.line_num};
    auto [it, fresh] = out.emplace(key, r.left);
    if (!fresh) it->second = std::min(it->second, r.left);
  }
  return out;
}

// Readings that name a stroke or a dot, not a mark: a blot Tesseract read as
// "_" or "." is dirt on the baseline, however its box came out.
constexpr std::u32string_view STROKE_READINGS = U"_.,:;|!-–—~'`";

// A list bullet that Tesseract read without a letter and without confidence
// ("*" at 6 %, "=" or "#" for a square one): one glyph, not a stroke, about
// square, a quarter to 0.6 of the line's height (a full stop or a speck of
// dust is smaller), inside the line, and within two line heights before the
// line's first sure word.
bool opens_as_bullet(const TsvRow& r, std::string_view t, int sure_left, std::pair<int, int> row) {
  const int row_h = row.second - row.first;
  const std::u32string cps = text::to_u32(t);
  if (cps.size() != 1 || STROKE_READINGS.find(cps[0]) != std::u32string_view::npos) return false;
  if (r.width <= 0 || r.height <= 0 || row_h <= 0) return false;
  const double aspect = static_cast<double>(r.width) / r.height;
  const double size = static_cast<double>(r.height) / row_h;
  const double middle = (r.top + r.height / 2.0 - row.first) / row_h;
  const int gap = sure_left - (r.left + r.width);
  return aspect >= 0.6 && aspect <= 1.6 && size >= 0.25 && size <= 0.6 && middle >= 0.2 && middle <= 0.75 &&
         gap >= 0 && gap <= 2 * row_h;
}

// Tesseract reads a short and a long dash alike, whether it opens a line (the
// mark of a list) or stands between words ("Исполнителя – генеральный
// директор"); their ink tells them apart: a long dash is about as wide as the
// type is high, a short one half that. Any other word stays.
constexpr double LONG_DASH_MIN_WIDTH = 0.7;  // of the type's full line height

void dash_by_width(std::string& first, int width, double type_h) {
  if (type_h <= 0 || width <= 0 || (first != "—" && first != "–")) return;
  first = width >= LONG_DASH_MIN_WIDTH * type_h ? "—" : "–";
}

// A speck Tesseract read as a one-glyph word ("+", "я" from a blot 8 px
// high) at an end of a line whose other words stand far off: as flat as a
// few pixels of dirt and a wide white away from the line's text. It is no
// glyph of the line (a dash or bullet opening an item stands a space from
// its first word). A dash is never taken for one: alone in a form's cell it
// is the value "none", and it is as flat as dirt.
constexpr double SPECK_MAX_H = 0.4;    // of the line's median word height
constexpr double SPECK_APART_H = 3.0;  // the white to the next word, in those heights

bool speck_at_end(const std::vector<LineWord>& ws, size_t i, double word_h) {
  const LineWord& w = ws[i];
  if (ws.size() < 2 || text::length(w.text) != 1 || word_h <= 0 || w.height > SPECK_MAX_H * word_h) return false;
  if (w.text == "-" || w.text == "–" || w.text == "—") return false;
  const LineWord& next = ws[i == 0 ? 1 : i - 1];
  const int gap = i == 0 ? next.left - (w.left + w.width) : w.left - (next.left + next.width);
  return gap >= SPECK_APART_H * word_h;
}

}  // namespace

TessLinesWords lines_words_from_rows(const std::vector<TsvRow>& rows, bool with_words,
                                     const std::vector<TsvRow>* inked) {
  if (inked && inked->size() != rows.size()) inked = nullptr;
  TessLinesWords out;
  auto& [lines, words] = out;
  std::map<Key, size_t> index;  // key -> position in `groups`
  std::vector<LineGroup> groups;
  // A word under the floor inside a line Tesseract is sure of is a misread
  // word of the sentence ("tming" for "timing"): one wrong letter costs less
  // than the whole word lost. A line with no sure word at all is noise or a
  // picture, and goes whole. An unsure word without a letter or digit is
  // kept only as the bullet that opens a sure line.
  const std::map<Key, int> sure_left = sure_starts(rows);
  // Tesseract's own row for each line. On a slightly warped page it gives
  // every word of some lines one box taller than the line itself (65 px words
  // on a 57 px line); a line is never taller than its row.
  std::map<Key, std::pair<int, int>> line_rows;  // key -> top, bottom
  for (const auto& r : rows)
    if (r.level == 4 && r.height > 0) line_rows[Key{r.block_num, r.par_num, r.line_num}] = {r.top, r.top + r.height};
  for (size_t i = 0; i < rows.size(); ++i) {
    const TsvRow& r = rows[i];
    std::string t = text::strip(r.text);
    const double conf = r.conf.value_or(-1.0);
    const Key key{r.block_num, r.par_num, r.line_num};
    const bool sure = conf >= WORD_CONF_FLOOR;
    if (t.empty() || conf < 0) continue;
    if (!sure) {
      const auto starts = sure_left.find(key);
      if (starts == sure_left.end()) continue;
      if (detail::count_alnum_chars(t) == 0) {
        const auto row = line_rows.find(key);
        if (row == line_rows.end() || !opens_as_bullet(r, t, starts->second, row->second)) continue;
        // Its shape is sure, its reading is not: it is written as a bullet.
        t = "•";
      }
    }
    const int word = with_words ? static_cast<int>(words.size()) : -1;
    if (with_words)
      words.push_back(TessWord{{r.left, r.top, r.left + r.width, r.top + r.height}, t, conf / 100.0, key});
    auto [it, fresh] = index.emplace(key, groups.size());
    if (fresh) groups.emplace_back();
    auto& g = groups[it->second];
    int top = r.top, height = r.height;
    if (auto row = line_rows.find(key); row != line_rows.end()) {
      const int bottom = std::min(r.top + r.height, row->second.second);
      top = std::max(r.top, row->second.first);
      if (bottom > top) height = bottom - top;
      else top = r.top;
    }
    int type_top = top, type_height = height;
    if (inked && (*inked)[i].height < height) {
      type_top = (*inked)[i].top, type_height = (*inked)[i].height;
      // (the word keeps the rows too: a part of its line cut off later is
      // measured by them)
      if (word >= 0) words[static_cast<size_t>(word)].type_top = type_top, words[static_cast<size_t>(word)].type_height = type_height;
    }
    g.words.push_back(LineWord{r.left, top, r.width, height, std::move(t), type_top, type_height, word});
    // The line's confidence stays that of its sure words, so the unsure ones
    // it carries never push a line under the floors of later steps.
    if (sure) g.confs.push_back(conf);
  }
  int seq = 0;
  std::vector<bool> specks(words.size(), false);
  for (auto& g : groups) {
    std::stable_sort(g.words.begin(), g.words.end(),
                     [](const LineWord& a, const LineWord& b) { return a.left < b.left; });
    std::vector<double> word_hs;
    for (const auto& w : g.words) word_hs.push_back(w.height);
    const double word_h = median_of(std::move(word_hs));
    for (bool dropped = true; dropped;) {
      dropped = false;
      for (size_t i : {size_t{0}, g.words.size() - 1}) {
        if (!speck_at_end(g.words, i, word_h)) continue;
        if (g.words[i].word >= 0) specks[static_cast<size_t>(g.words[i].word)] = true;
        g.words.erase(g.words.begin() + static_cast<long>(i));
        dropped = true;
        break;
      }
    }
    TessLine line;
    line.bbox = {g.words[0].left, g.words[0].top, g.words[0].left + g.words[0].width,
                 g.words[0].top + g.words[0].height};
    std::vector<std::string> texts;
    std::vector<double> heights;
    std::vector<LineWordBox> sized;
    for (const auto& w : g.words) {
      line.bbox[0] = std::min(line.bbox[0], w.left);
      line.bbox[1] = std::min(line.bbox[1], w.top);
      line.bbox[2] = std::max(line.bbox[2], w.left + w.width);
      line.bbox[3] = std::max(line.bbox[3], w.top + w.height);
      texts.push_back(w.text);
      heights.push_back(w.height);
      sized.push_back({w.text, w.type_top, w.type_height});
    }
    line.conf = median_of(g.confs);
    line.h = median_of(std::move(heights));
    line.type_h = line_type_height(sized);
    for (size_t k = 0; k < g.words.size(); ++k) {
      dash_by_width(texts[k], g.words[k].width, line.type_h);
      // The word says what its line says: later steps find a line's words by
      // its text, and a line whose words read otherwise is left unsplit.
      if (g.words[k].word >= 0) words[static_cast<size_t>(g.words[k].word)].text = texts[k];
    }
    line.text = text::join(texts, " ");
    line.seq = seq++;
    lines.push_back(std::move(line));
  }
  for (size_t i = specks.size(); i-- > 0;)
    if (specks[i]) words.erase(words.begin() + static_cast<long>(i));
  return out;
}

namespace {

std::vector<TsvRow> page_rows(const cv::Mat& image, const std::string& lang, int dpi, std::vector<BoxI>* rules,
                              const cv::Mat& ink = {}, const cv::Mat& given = {}, double angle = 0.0) {
  // Marks are judged on the page's ink without its specks where it is given.
  cv::Mat marks_on = image;
  if (!ink.empty() && ink.size() == image.size()) marks_on = 255 - ink;
  const bool read_given = angle != 0.0 && std::fabs(angle) <= FLOOR_GIVEN_MAX_DEG && !given.empty() &&
                          given.size() == image.size();
  std::vector<TsvRow> rows =
      read_given ? _turned_rows(tesseract_tsv(given, lang, tess_config_args(dpi), STEP_LINES_WORDS), angle, marks_on)
                 : tesseract_tsv(image, lang, tess_config_args(dpi), STEP_LINES_WORDS);
  if (rules) *rules = _rules_of_rows(rows);
  return split_digit_groups(drop_marks_on_blank(std::move(rows), marks_on), image);
}

}  // namespace

std::vector<TsvRow> _turned_rows(std::vector<TsvRow> rows, double angle, const cv::Mat& marks) {
  // The turn that straightened the page, about its centre.
  const cv::Mat m =
      cv::getRotationMatrix2D(cv::Point2f(marks.cols / 2.0f, marks.rows / 2.0f), angle, 1.0);
  for (TsvRow& r : rows) {
    if (r.level < 2 || r.width <= 0 || r.height <= 0) continue;
    const double cx = r.left + r.width / 2.0, cy = r.top + r.height / 2.0;
    const double x = m.at<double>(0, 0) * cx + m.at<double>(0, 1) * cy + m.at<double>(0, 2);
    const double y = m.at<double>(1, 0) * cx + m.at<double>(1, 1) * cy + m.at<double>(1, 2);
    r.left = static_cast<int>(std::lround(x - r.width / 2.0));
    r.top = static_cast<int>(std::lround(y - r.height / 2.0));
  }
  // A slanted word's box is taller than its letters by the slant over its
  // width: once straight, its letters' ink tells their height.
  rows = fit_words_to_ink(std::move(rows), marks, true);
  // Lines, paragraphs and blocks enclose their words.
  using Id = std::array<int, 4>;
  std::map<Id, cv::Rect> span;
  auto grow = [&](const Id& id, const cv::Rect& box) {
    auto [it, added] = span.emplace(id, box);
    if (!added) it->second |= box;
  };
  for (const TsvRow& r : rows)
    if (r.level == 5 && r.width > 0 && r.height > 0) {
      const cv::Rect box(r.left, r.top, r.width, r.height);
      grow({2, r.block_num, 0, 0}, box);
      grow({3, r.block_num, r.par_num, 0}, box);
      grow({4, r.block_num, r.par_num, r.line_num}, box);
    }
  for (TsvRow& r : rows) {
    if (r.level < 2 || r.level > 4) continue;
    const Id id = r.level == 2 ? Id{2, r.block_num, 0, 0}
                  : r.level == 3 ? Id{3, r.block_num, r.par_num, 0}
                                 : Id{4, r.block_num, r.par_num, r.line_num};
    if (const auto it = span.find(id); it != span.end())
      r.left = it->second.x, r.top = it->second.y, r.width = it->second.width, r.height = it->second.height;
  }
  return rows;
}

FloorReading _floor_pass(const cv::Mat& image, const std::string& lang, int dpi, const cv::Mat& ink,
                         const cv::Mat& given, double angle) {
  check_tess_lang(lang);
  FloorReading out;
  const std::vector<TsvRow> rows = page_rows(image, lang, dpi, &out.rules, ink, given, angle);
  // Words are fitted to the page's ink without its specks: a grain of the
  // scan within a word's box is no part of its letters.
  const bool have_ink = !ink.empty() && ink.size() == image.size();
  const std::vector<TsvRow> inked = fit_words_to_ink(rows, have_ink ? cv::Mat(255 - ink) : image);
  out.reading = lines_words_from_rows(rows, true, &inked);
  return out;
}

TessLinesWords _tesseract_page_lines_words(const cv::Mat& image, const std::string& lang, int dpi) {
  return _floor_pass(image, lang, dpi).reading;
}

std::vector<TessLine> _tesseract_page_lines(const cv::Mat& image, const std::string& lang, int dpi) {
  check_tess_lang(lang);
  return lines_words_from_rows(page_rows(image, lang, dpi, nullptr), false).first;
}

}  // namespace orvanta::pagemind
