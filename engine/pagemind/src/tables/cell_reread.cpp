#include "tables/cell_reread.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "grids/grids.hpp"
#include "grids/page_image.hpp"
#include "lines/stats.hpp"
#include "orvanta/layout/text.hpp"
#include "tesseract/crop_stack.hpp"
#include "tesseract/runner.hpp"
#include "tables/lone_letter_case.hpp"

namespace orvanta::pagemind {

namespace {

constexpr std::string_view STEP_CELL_REREAD = "Tesseract, повторное чтение ячеек таблицы";

// A column reads as numbers when this share of its filled cells are numbers.
constexpr double NUMERIC_COLUMN_SHARE = 0.6;
// How far a cell's inside stays from its rules, in pixels at 300 dpi: clear
// of a rule of a point or so and of a grid edge a pixel or two off its rule.
constexpr double RULE_CLEARANCE_PX_300 = 6.0;
// A fresh reading of a cell the page left empty is taken from this confidence
// on (a number in a column of numbers from any).
constexpr double FRESH_OVER_EMPTY_CONF = 60.0;
// A fresh reading replaces a sure-enough page reading of the same kind only
// when it is this much surer.
constexpr double SURER_BY = 10.0;
// A crop read at least this surely shows how its column's numbers look.
constexpr double SURE_CROP_CONF = 90.0;
// A rule runs beside a column edge when ink lies within this share of the
// grid's height of the edge (at least 8 px) on this share of its pixel rows.
constexpr double RULE_LEAN = 0.015;
constexpr double RULE_COVER = 0.85;
// A row's rule is looked for up to this many pixels from its edge at the
// grid's middle.
constexpr int ROW_RULE_SHIFT_PX = 6;
// A rule left in a crop reaches within this many pixels of both its top and
// its bottom edge: it runs through the cell's edges, a letter stops short.
constexpr int RULE_END_REACH_PX = 2;
// A piece of ink one dimension of which is this many times the other is a
// run of a rule (or a dash), not a glyph a line's height is taken from.
constexpr double TEXT_LINE_RUN_ASPECT = 4.0;
// A glyph of the line stands out of its band by less than this share of the
// line's height (a comma's tail, a bracket's ends).
constexpr double TEXT_LINE_REACH = 0.5;
// A thousands blank between digits is at least this many times as wide as
// the widest gap the digits' side bearings leave.
constexpr double BLANK_OVER_BEARINGS = 1.3;
// The character height assumed when the page gives none.
constexpr double DEFAULT_CHAR_H = 30.0;
// A fresh reading that looks like its column beats an odd page reading from
// this confidence on.
constexpr double FRESH_OVER_ODD_CONF = 50.0;
// The crops are read enlarged towards this character height: Tesseract reads
// the small marks of numbers (a decimal comma) more steadily at that size.
constexpr double READ_CHAR_H = 45.0;
constexpr double MAX_READ_SCALE = 3.0;
// The tallest strip handed to one run, in pixels.
constexpr double MAX_STRIP_PX = 16000.0;
// A lone dash: a bar a third of the type's height long or more (up to one
// and a half: longer is a blank's rule), at most a third of it thick, at
// least one and a half times as long as thick, and filling most of its box.
constexpr double DASH_MIN_LEN = 0.3;
constexpr double DASH_MAX_LEN = 1.5;
constexpr double DASH_MAX_THICK = 0.3;
constexpr double DASH_MIN_ASPECT = 1.5;
constexpr double DASH_MIN_FILL = 0.6;
// A lone "1": a piece of ink half a type's height to one and a half, at most
// 0.8 of its height wide, its stem at most a quarter of its height thick and
// upright within half its thickness, its flag reaching out left of the stem
// by half the stem's thickness at least and its top not as far to the right.
constexpr double ONE_MIN_H = 0.5;
constexpr double ONE_MAX_H = 1.5;
constexpr double ONE_MAX_WIDTH = 0.8;
constexpr double ONE_MAX_STEM = 0.25;
constexpr double ONE_FLAG_SHARE = 0.5;
constexpr double ONE_MAX_LEAN = 0.5;


double usable_char_h(double char_h) { return char_h > 4.0 ? char_h : DEFAULT_CHAR_H; }

bool rule_mark(char32_t c) { return c == U'|' || c == U'[' || c == U']' || c == U'{' || c == U'}'; }

// Digit groups of three after a blank: "1 234,50", "44 442,00".
bool groups_thousands(std::string_view text) {
  const std::u32string t = text::to_u32(text);
  for (size_t i = 1; i + 3 < t.size(); ++i) {
    if (!text::is_space(t[i]) || !text::is_digit(t[i - 1])) continue;
    if (text::is_digit(t[i + 1]) && text::is_digit(t[i + 2]) && text::is_digit(t[i + 3]) &&
        (i + 4 == t.size() || !text::is_digit(t[i + 4])))
      return true;
  }
  return false;
}


int longest_digit_run(std::string_view text) {
  int best = 0, run = 0;
  for (char32_t c : text::to_u32(text)) {
    run = text::is_digit(c) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}


// Whether the cell's inside holds a line of ink that no item of its reading
// stands on: a word the page's pass skipped, such as the first line of a
// two-line cell ("без" over "акциза") read as the second line alone. A line
// is a band of rows with ink, at least half a character tall and with the
// ink of a small word.
bool ink_left_unread(const cv::Mat& ink_mask, const cv::Rect& inside, const GridCell& cell, double ch) {
  if (inside.empty() || cell.item_rows.empty()) return false;
  const cv::Mat ink = _ink_without_rules(ink_mask(inside));
  cv::Mat per_row;
  cv::reduce(cv::Mat(ink / 255), per_row, 1, cv::REDUCE_SUM, CV_32S);
  const double min_px = std::max(12.0, 0.06 * ch * ch);
  for (int y = 0; y < per_row.rows;) {
    if (per_row.at<int>(y) < 2) {
      ++y;
      continue;
    }
    int e = y, px = 0;
    for (; e < per_row.rows && per_row.at<int>(e) >= 2; ++e) px += per_row.at<int>(e);
    const double top = inside.y + y, bottom = inside.y + e;
    const bool line = e - y >= 0.5 * ch && px >= min_px;
    const bool read = std::any_of(cell.item_rows.begin(), cell.item_rows.end(), [&](const std::array<double, 2>& r) {
      return std::min(bottom, r[1]) - std::max(top, r[0]) > 0.3 * (bottom - top);
    });
    if (line && !read) return true;
    y = e;
  }
  return false;
}

// Whether a fresh reading holds the page's reading whole and more: each of the
// page's words in its order, and at least one word besides.
bool holds_and_adds(std::string_view page, std::string_view fresh) {
  const auto p = text::split_ws(page), f = text::split_ws(fresh);
  if (f.size() <= p.size()) return false;
  size_t i = 0;
  for (const std::string& w : f)
    if (i < p.size() && w == p[i]) ++i;
  return i == p.size();
}

}  // namespace

cv::Mat _ink_without_rules(const cv::Mat& ink) {
  cv::Mat out = ink.clone();
  if (ink.empty()) return out;
  cv::Mat h, v;
  const int hw = std::max(10, ink.cols / 2), vh = std::max(10, (ink.rows * 7) / 10);
  cv::morphologyEx(ink, h, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(hw, 1)));
  cv::morphologyEx(ink, v, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, vh)));
  // A rule left in a crop comes in through the cell's top edge and leaves
  // through its bottom one; in a cell of one line a letter's stem is nearly
  // as tall as the crop, but it stops short of both edges.
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(v, labels, stats, centroids, 8, CV_32S);
  const int reach = std::min(RULE_END_REACH_PX, ink.rows / 4);
  std::vector<uchar> rule(static_cast<size_t>(n), 0);
  for (int k = 1; k < n; ++k) {
    const int top = stats.at<int>(k, cv::CC_STAT_TOP), bottom = top + stats.at<int>(k, cv::CC_STAT_HEIGHT);
    rule[static_cast<size_t>(k)] = top <= reach && bottom >= ink.rows - reach;
  }
  for (int y = 0; y < v.rows; ++y)
    for (int x = 0; x < v.cols; ++x)
      if (!rule[static_cast<size_t>(labels.at<int>(y, x))]) v.at<uchar>(y, x) = 0;
  cv::Mat lines = h | v;
  cv::dilate(lines, lines, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
  out.setTo(0, lines);
  return out;
}

cv::Mat _line_glyphs(const cv::Mat& ink) {
  if (ink.empty()) return ink.clone();
  cv::Mat labels, stats, centroids;
  const int k = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
  // The line's height: that of its heaviest glyph, a piece of ink neither
  // dimension of which is many times the other (a rule's piece is a long thin
  // run, whatever the blur or scale).
  int heaviest = 0;
  for (int i = 1; i < k; ++i) {
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    if (std::max(w, h) >= TEXT_LINE_RUN_ASPECT * std::min(w, h)) continue;
    if (heaviest == 0 || stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(heaviest, cv::CC_STAT_AREA)) heaviest = i;
  }
  // The line's ink overlaps its band and stands out of it by less than a
  // comma's tail; a rule's piece above or below the line, or one running
  // past it up and down, is none of it. Without a glyph, all ink is the line's.
  std::vector<uchar> keep(static_cast<size_t>(k), 0);
  if (heaviest == 0) {
    std::fill(keep.begin() + 1, keep.end(), uchar(1));
  } else {
    const int top = stats.at<int>(heaviest, cv::CC_STAT_TOP), height = stats.at<int>(heaviest, cv::CC_STAT_HEIGHT);
    const int bottom = top + height;
    const double reach = TEXT_LINE_REACH * height;
    for (int i = 1; i < k; ++i) {
      const int t = stats.at<int>(i, cv::CC_STAT_TOP), b = t + stats.at<int>(i, cv::CC_STAT_HEIGHT);
      keep[static_cast<size_t>(i)] = t < bottom && b > top && t >= top - reach && b <= bottom + reach;
    }
  }
  // Specks of noise among them, measured against the line's tallest piece.
  int tallest = 0;
  for (int i = 1; i < k; ++i)
    if (keep[static_cast<size_t>(i)]) tallest = std::max(tallest, stats.at<int>(i, cv::CC_STAT_HEIGHT));
  const double most = SPECK_SHARE * tallest;
  for (int i = 1; i < k; ++i)
    if (stats.at<int>(i, cv::CC_STAT_WIDTH) <= most && stats.at<int>(i, cv::CC_STAT_HEIGHT) <= most)
      keep[static_cast<size_t>(i)] = 0;
  cv::Mat out = cv::Mat::zeros(ink.size(), CV_8U);
  for (int y = 0; y < ink.rows; ++y)
    for (int x = 0; x < ink.cols; ++x)
      if (keep[static_cast<size_t>(labels.at<int>(y, x))]) out.at<uchar>(y, x) = 255;
  return out;
}

// A cell's number is an amount, date or code: "№ 3" is a label, not one.
bool _numeric_cell(std::string_view text) {
  return text.find("\u2116") == std::string_view::npos && _number_word(std::string(text));
}

namespace {

// A text in brackets ("[1]", "{a}") is no rule on either side of it.
bool bracketed(const std::u32string& t) {
  return t.size() >= 2 && ((t.front() == U'[' && t.back() == U']') || (t.front() == U'{' && t.back() == U'}'));
}

}  // namespace

bool _rule_marked(std::string_view text) {
  const std::u32string t = text::to_u32(text::strip(text));
  return !t.empty() && !bracketed(t) && (rule_mark(t.front()) || rule_mark(t.back()));
}

std::string _without_rule_marks(std::string_view text) {
  std::u32string t = text::to_u32(text::strip(text));
  if (bracketed(t)) return text::to_utf8(t);
  size_t b = 0, e = t.size();
  while (b < e && (rule_mark(t[b]) || text::is_space(t[b]))) ++b;
  while (e > b && (rule_mark(t[e - 1]) || text::is_space(t[e - 1]))) --e;
  return text::to_utf8(t.substr(b, e - b));
}

namespace {

// Where a decimal mark of a number (`t`, stripped) stands: the character
// before its last one or two digits, with a digit before it.
std::optional<size_t> decimal_place(const std::u32string& t) {
  size_t tail = 0;
  while (tail < t.size() && text::is_digit(t[t.size() - 1 - tail])) ++tail;
  if (tail < 1 || tail > 2 || tail + 2 > t.size()) return std::nullopt;
  const size_t at = t.size() - 1 - tail;
  if (!text::is_digit(t[at - 1])) return std::nullopt;
  return at;
}

// Where a number without a point or comma (`t`, stripped) holds a blank in
// its decimal mark's place ("836 35", "1 595 79"): no thousands group is
// that short, and the blank is the mark whose tail and dot a photo lost.
std::optional<size_t> lost_mark_blank(const std::u32string& t) {
  if (t.find_first_of(U".,") != std::u32string::npos) return std::nullopt;
  const std::optional<size_t> at = decimal_place(t);
  if (!at || !text::is_space(t[*at])) return std::nullopt;
  return at;
}

}  // namespace

char32_t _decimal_mark(std::string_view number) {
  const std::u32string t = text::to_u32(text::strip(number));
  const std::optional<size_t> at = decimal_place(t);
  if (!at || (t[*at] != U',' && t[*at] != U'.')) return 0;
  return t[*at];
}

std::string _with_column_decimal_comma(std::string_view number, const ColumnKind& column) {
  std::u32string t = text::to_u32(text::strip(number));
  if (!column.numeric) return std::string(number);
  const bool commas = column.decimal == U',' || (column.decimal == 0 && column.table_decimal == U',' &&
                                                 column.marks.find(U'.') == std::u32string::npos);
  // A blank read after the comma before the number's last one or two digits.
  if (const size_t comma = t.rfind(U','); commas && comma != std::u32string::npos && comma > 0 &&
                                          comma + 3 <= t.size() && comma + 4 >= t.size() &&
                                          text::is_digit(t[comma - 1]) && text::is_space(t[comma + 1]) &&
                                          std::all_of(t.begin() + static_cast<long>(comma) + 2, t.end(),
                                                      [](char32_t c) { return text::is_digit(c); }))
    t.erase(comma + 1, 1);
  if (!_decimal_mark(text::to_utf8(t))) {
    const std::string as_read = text::to_utf8(t) == text::strip(number) ? std::string(number) : text::to_utf8(t);
    // A blank before the last one or two digits of a number without a mark
    // ("836 35", "1 595 79"): no thousands group is that short, and it is
    // the comma whose tail and dot the photo lost. Where too few of the
    // column's numbers kept theirs to show its decimal mark, the table's
    // other columns show it.
    const bool lost_commas = column.decimal == U',' ||
                             (column.decimal == 0 && column.marks.find(U',') != std::u32string::npos &&
                              column.marks.find(U'.') == std::u32string::npos);
    const std::optional<size_t> blank = lost_commas ? lost_mark_blank(t) : std::nullopt;
    if (!blank) return as_read;
    t[*blank] = U',';
    return text::to_utf8(t);
  }
  if (!commas) return std::string(number);
  size_t tail = 0;
  while (text::is_digit(t[t.size() - 1 - tail])) ++tail;
  const size_t mark = t.size() - 1 - tail;
  t[mark] = U',';
  // A point or comma where a thousands blank goes, a speck on the blank
  // ("4.001,86", "4. 001,86"): a blank.
  for (size_t i = 1; i + 3 < mark; ++i) {
    const bool gap = t[i] == U'.' || t[i] == U',';
    const size_t at = i + 1 + (text::is_space(t[i + 1]) ? 1 : 0);
    if (!gap || !text::is_digit(t[i - 1]) || at + 3 != mark) continue;
    if (!text::is_digit(t[at]) || !text::is_digit(t[at + 1]) || !text::is_digit(t[at + 2])) continue;
    t.replace(i, at - i, U" ");
    break;
  }
  return text::to_utf8(t);
}

namespace {

// Marks no number is printed with, which a speck of dust or the end of a rule
// beside a number reads as: low quotes, underscores, ticks.
bool speck_mark(char32_t c) {
  return std::u32string_view(U"_\u201a\u201e'`\"~^*").find(c) != std::u32string_view::npos;
}

// A word of a cell's reading that is a speck: no letter or digit, and no
// mark its column's numbers carry at their ends ("_", ".-", "‚", "-").
bool speck_word(std::string_view word, const ColumnKind& column) {
  const std::u32string w = text::to_u32(text::strip(word));
  if (w.empty()) return true;
  for (char32_t c : w)
    if (text::is_alnum(c) || c == U'%' || c == U'\u2116' || column.end_marks.find(c) != std::u32string::npos ||
        !(speck_mark(c) || _number_mark(c) || c == U'\u2014'))
      return false;
  return true;
}

}  // namespace

std::string _without_specks(std::string_view text, const ColumnKind& column) {
  const std::string original = text::strip(text);
  if (!column.numeric) return original;
  std::vector<std::string> words = text::split_ws(original);
  std::erase_if(words, [&](const std::string& w) { return speck_word(w, column); });
  std::u32string t = text::to_u32(text::join(words, " "));
  size_t b = 0, e = t.size();
  while (b < e && speck_mark(t[b])) ++b;
  while (e > b && speck_mark(t[e - 1])) --e;
  const std::string out = text::to_utf8(t.substr(b, e - b));
  return _numeric_cell(out) ? out : original;
}

namespace {

// The caption of a totals row ("Итого:", "В том числе НДС:"): set right in a
// cell merged over the columns before the amount, it stands in the column of
// prices, and is none of its values.
bool row_caption(std::string_view t) {
  const std::u32string u = text::to_u32(text::strip(t));
  return !u.empty() && u.back() == U':' && std::any_of(u.begin(), u.end(), [](char32_t c) { return text::is_letter(c); });
}

}  // namespace

std::vector<ColumnKind> _column_kinds(const GridCells& cells) {
  const size_t ncol = cells.empty() ? 0 : cells.front().size();
  std::vector<ColumnKind> out(ncol);
  for (size_t c = 0; c < ncol; ++c) {
    int filled = 0, numbers = 0, grouped = 0, joined = 0;
    std::map<char32_t, int> marks, decimals, ends;
    // A speck read beside a number hides no number from its column.
    ColumnKind any_number;
    any_number.numeric = true;
    for (const auto& row : cells) {
      if (c >= row.size()) continue;
      const std::string t = _without_specks(_without_rule_marks(row[c].text), any_number);
      if (t.empty() || row_caption(t)) continue;
      ++filled;
      if (!_numeric_cell(t)) continue;
      ++numbers;
      grouped += groups_thousands(t);
      joined += longest_digit_run(t) >= 4 && !groups_thousands(t);
      if (const char32_t d = _decimal_mark(t)) ++decimals[d];
      std::u32string seen;
      const std::u32string u = text::to_u32(t);
      for (char32_t m : u)
        if (_number_mark(m) && seen.find(m) == std::u32string::npos) seen.push_back(m), ++marks[m];
      if (_number_mark(u.front())) ++ends[u.front()];
      if (_number_mark(u.back()) && u.back() != u.front()) ++ends[u.back()];
    }
    ColumnKind& k = out[c];
    k.numeric = numbers >= 2 && numbers >= NUMERIC_COLUMN_SHARE * filled;
    k.grouped = grouped >= 2;
    k.joined = joined >= 2 && joined > grouped;
    for (const auto& [m, n] : marks)
      if (n >= 2) k.marks.push_back(m);
    // The mark of at least half the numbers; a comma whose tail the print
    // or the photo lost reads as a point, a point never grows a tail, so of
    // two marks as common the comma stands.
    int most = 0;
    for (const auto& [m, n] : decimals)
      if (n >= 2 && 2 * n >= numbers && (n > most || (n == most && m == U','))) k.decimal = m, most = n;
    for (const auto& [m, n] : ends)
      if (n >= 2) k.end_marks.push_back(m);
    for (const auto& [m, n] : marks)
      if (numbers >= 3 && n >= numbers - 1) k.shared_marks.push_back(m);
  }
  // The decimal mark of the table's other columns is no odd mark in a
  // column of numbers: its one decimal quantity among whole ones ("57,799"
  // among "46" and "39") shows no mark its column's numbers share.
  std::map<char32_t, int> decimals;
  for (const ColumnKind& k : out)
    if (k.decimal) ++decimals[k.decimal];
  if (decimals.size() == 1)
    for (ColumnKind& k : out) {
      k.table_decimal = decimals.begin()->first;
      if (k.numeric && k.marks.find(decimals.begin()->first) == std::u32string::npos)
        k.marks.push_back(decimals.begin()->first);
    }
  return out;
}

bool _lacks_column_marks(std::string_view text, const ColumnKind& column) {
  const std::u32string t = text::to_u32(text);
  for (char32_t m : column.shared_marks)
    if (t.find(m) == std::u32string::npos) return true;
  return false;
}



std::string _without_stray_end_marks(std::string_view text, const ColumnKind& column) {
  std::u32string t = text::to_u32(_without_specks(text, column));
  if (!column.numeric || !_numeric_cell(text::to_utf8(t))) return text::to_utf8(t);
  // A bracket without its pair is the rule beside the number ("2 858,86)").
  const bool opens = t.find(U'(') != std::u32string::npos, closes = t.find(U')') != std::u32string::npos;
  auto stray = [&](char32_t c) {
    return ((c == U'.' || c == U',' || c == U':') && column.end_marks.find(c) == std::u32string::npos) ||
           (c == U')' && !opens) || (c == U'(' && !closes);
  };
  size_t b = 0, e = t.size();
  while (b < e && (stray(t[b]) || text::is_space(t[b]))) ++b;
  while (e > b && (stray(t[e - 1]) || text::is_space(t[e - 1]))) --e;
  return text::to_utf8(t.substr(b, e - b));
}

namespace {

// Four digits or more run together where the column groups thousands.
bool ungrouped(std::string_view text, const ColumnKind& column) {
  return column.grouped && longest_digit_run(text) >= 4;
}

}  // namespace

bool _odd_number(std::string_view text, const ColumnKind& column) {
  const std::u32string t = text::to_u32(text);
  for (char32_t c : t)
    if (_number_mark(c) && column.marks.find(c) == std::u32string::npos) return true;
  // Thousands parted where the column's numbers run them together.
  if (column.joined && groups_thousands(text)) return true;
  // A blank after a point or comma between digits ("50, 71"): no number is
  // printed so, a blank is read into it.
  for (size_t i = 1; i + 2 < t.size(); ++i)
    if ((t[i] == U'.' || t[i] == U',') && text::is_digit(t[i - 1]) && text::is_space(t[i + 1]) &&
        text::is_digit(t[i + 2]))
      return true;
  // A decimal mark the photo lost, in a column of decimals.
  if (column.marks.find_first_of(U".,") != std::u32string::npos && lost_mark_blank(text::to_u32(text::strip(text))))
    return true;
  return ungrouped(text, column) || _without_stray_end_marks(text, column) != text::strip(text);
}

namespace {

// A glyph of a line's digits is at least this share of its tallest piece's
// height: smaller pieces are its marks and specks.
constexpr double DIGIT_HEIGHT_SHARE = 0.6;

// The pieces of `ink` (8-connected), as boxes.
std::vector<cv::Rect> ink_pieces(const cv::Mat& ink) {
  cv::Mat labels, stats, centroids;
  const int k = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
  std::vector<cv::Rect> out;
  for (int i = 1; i < k; ++i)
    out.emplace_back(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                     stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
  return out;
}

int tallest_piece(const std::vector<cv::Rect>& pieces) {
  int tallest = 0;
  for (const cv::Rect& p : pieces) tallest = std::max(tallest, p.height);
  return tallest;
}

}  // namespace

std::string _regroup_thousands(std::string_view number, const cv::Mat& cell_ink) {
  const std::string original(number);
  const cv::Mat ink = _line_glyphs(cell_ink);
  std::u32string t = text::to_u32(text::strip(number));
  // The integer part's blanks aside: one read grouped in part ("1006 202,93")
  // is grouped again whole.
  size_t int_end = 0;
  while (int_end < t.size() && (text::is_digit(t[int_end]) || text::is_space(t[int_end]))) ++int_end;
  std::u32string digits;
  for (size_t i = 0; i < int_end; ++i)
    if (text::is_digit(t[i])) digits.push_back(t[i]);
  t = digits + t.substr(int_end);
  // Only a lone run of four digits or more, then a decimal mark and digits or
  // nothing.
  size_t n = 0;
  while (n < t.size() && text::is_digit(t[n])) ++n;
  if (n < 4 || ink.empty() || cv::countNonZero(ink) == 0) return original;
  for (size_t i = n; i < t.size(); ++i)
    if (i == n ? (t[i] != U',' && t[i] != U'.') : !text::is_digit(t[i])) return original;
  const cv::Rect all = cv::boundingRect(ink);
  // Where the integer part ends: the decimal mark, the first low, small blob.
  int int_right = all.x + all.width;
  if (n < t.size()) {
    int mark_x = std::numeric_limits<int>::max();
    for (const cv::Rect& p : ink_pieces(ink))
      if (p.height < 0.5 * all.height && p.y + p.height >= all.y + 0.7 * all.height && p.x > all.x)
        mark_x = std::min(mark_x, p.x);
    if (mark_x == std::numeric_limits<int>::max()) return original;
    int_right = mark_x;
  }
  cv::Mat cols;
  cv::reduce(ink(cv::Range::all(), cv::Range(all.x, int_right)), cols, 0, cv::REDUCE_MAX);
  // The white runs between the integer part's columns of ink.
  std::vector<std::pair<int, int>> gaps;  // [start, end)
  int first_ink = -1, last_ink = -1;
  for (int x = 0; x < cols.cols; ++x) {
    if (!cols.at<uchar>(0, x)) continue;
    if (first_ink < 0) first_ink = x;
    else if (x - last_ink > 1) gaps.emplace_back(last_ink + 1, x);
    last_ink = x;
  }
  if (first_ink < 0) return original;
  const size_t blanks = (n - 1) / 3;
  // The ink between the blanks: the gaps at least 0.3 of the digits' height
  // (a digit's own side bearings are a few pixels, a printed blank a quarter
  // of the type size and more). Where more gaps are that wide than blanks go
  // (the side bearings of two ones in a wide face), the blanks are the
  // widest, plainly wider than the others. Where fewer are (the print's ink
  // bleeds, as a photo's blur and its JPEG do it, and a blank narrows), the
  // blanks are the widest gaps, each still a fifth of the digits' height and
  // twice as wide as any other gap.
  auto pieces_at = [&](const std::vector<std::pair<int, int>>& cuts) {
    std::vector<std::pair<int, int>> out;
    int start = first_ink;
    for (const auto& [a, e] : cuts) out.emplace_back(start, a), start = e;
    out.emplace_back(start, last_ink + 1);
    return out;
  };
  auto digits_in = [&](size_t i) { return i == 0 ? n - 3 * blanks : size_t{3}; };
  const std::vector<cv::Rect> found = ink_pieces(ink(cv::Range::all(), cv::Range(0, int_right)));
  const int tallest = tallest_piece(found);
  // Each piece holds its digits, the first n - 3 * blanks, then three each:
  // as many glyphs of the digits' height as stand apart in it, or, where
  // digits touch, as wide as they are. A "1" is a bare stem in most faces,
  // far narrower than its digit's pitch: a group of ones is counted.
  auto fits = [&](const std::vector<std::pair<int, int>>& at) {
    const std::vector<std::pair<int, int>> pieces = pieces_at(at);
    std::vector<size_t> glyphs(pieces.size(), 0);
    for (const cv::Rect& g : found) {
      if (g.height < DIGIT_HEIGHT_SHARE * tallest) continue;
      const double mid = g.x + g.width / 2.0 - all.x;
      for (size_t p = 0; p < pieces.size(); ++p)
        if (mid >= pieces[p].first && mid < pieces[p].second) ++glyphs[p];
    }
    bool counted = true;
    for (size_t i = 0; i < pieces.size(); ++i) counted = counted && glyphs[i] == digits_in(i);
    if (counted) return true;
    double width = 0;
    for (const auto& [a, b] : pieces) width += b - a;
    const double pitch = width / static_cast<double>(n);
    for (size_t i = 0; i < pieces.size(); ++i) {
      const double ratio = (pieces[i].second - pieces[i].first) / (static_cast<double>(digits_in(i)) * pitch);
      if (ratio < 0.7 || ratio > 1.3) return false;
    }
    return true;
  };
  // The blanks: the gaps at least 0.3 of the digits' height (a digit's own
  // side bearings are a few pixels, a printed blank a quarter of the type
  // size and more). Where more gaps are that wide than blanks go (the side
  // bearings of two ones in a wide face), the blanks are the widest, plainly
  // wider than the others, or else those of them between two digits other
  // than ones where the glyphs before them part the digits in threes. Where
  // fewer are (the print's ink bleeds, as a photo's blur and its JPEG do it,
  // and a blank narrows), the blanks are the widest gaps, each still a fifth
  // of the digits' height and twice as wide as any other gap.
  const int wide = std::max(3, static_cast<int>(std::lround(0.3 * all.height)));
  std::vector<std::pair<int, int>> cuts;
  for (const auto& g : gaps)
    if (g.second - g.first >= wide) cuts.push_back(g);
  if (cuts.size() != blanks && gaps.size() >= blanks && blanks > 0) {
    const std::vector<std::pair<int, int>> wide_gaps = cuts;
    const bool too_many = cuts.size() > blanks;
    std::vector<std::pair<int, int>> by_width = gaps;
    std::stable_sort(by_width.begin(), by_width.end(),
                     [](const auto& x, const auto& y) { return x.second - x.first > y.second - y.first; });
    const int narrowest = by_width[blanks - 1].second - by_width[blanks - 1].first;
    const int other = blanks < by_width.size() ? by_width[blanks].second - by_width[blanks].first : 0;
    cuts.clear();
    const bool apart = too_many ? narrowest >= BLANK_OVER_BEARINGS * other
                                : narrowest >= std::max(3.0, 0.2 * all.height) && narrowest >= 2 * other;
    if (apart) {
      cuts.assign(by_width.begin(), by_width.begin() + static_cast<long>(blanks));
      std::sort(cuts.begin(), cuts.end());
    } else if (too_many) {
      // A wide gap beside a "1" may be its side bearings; one between two
      // other digits, where grouping by three puts a blank, is the blank.
      for (const auto& g : wide_gaps) {
        size_t left = 0;
        for (const cv::Rect& p : found)
          if (p.height >= DIGIT_HEIGHT_SHARE * tallest && p.x + p.width - all.x <= g.first) ++left;
        if (left > 0 && left < n && (n - left) % 3 == 0 && t[left - 1] != U'1' && t[left] != U'1') cuts.push_back(g);
      }
    }
  }
  if (cuts.size() != blanks || !fits(cuts)) return original;
  std::u32string out;
  for (size_t k = 0; k < t.size(); ++k) {
    if (k > 0 && k < n && (n - k) % 3 == 0) out.push_back(U' ');
    out.push_back(t[k]);
  }
  return text::to_utf8(out);
}

namespace {

// A decimal mark is narrower than this share of the digits' height.
constexpr double MARK_MAX_WIDTH = 0.4;

// A number's line as its ink shows it: the middles of its digits (glyphs of
// the line's height; two run together, one piece about twice a digit's
// width, count as two), the foot of most of them, and the one small piece
// low on the line between the first and the last digit: its decimal mark.
struct LowMark {
  std::vector<double> digit_mids;
  std::vector<int> digit_counts;
  double height = 0;  // the digits' band
  double foot = 0;    // where most digits stand
  double mid = 0;     // the mark's middle
  double bottom = 0;  // the mark's lowest ink
};

// The mark of a cell's number (255 on ink, rules taken out): none where no
// piece or two pieces (a date's points, specks) stand so.
std::optional<LowMark> low_mark(const cv::Mat& cell_ink) {
  const std::vector<cv::Rect> found = ink_pieces(_line_glyphs(cell_ink));
  const int tallest = tallest_piece(found);
  if (tallest == 0) return std::nullopt;
  LowMark out;
  std::vector<int> feet;
  std::vector<cv::Rect> digits;
  int top = std::numeric_limits<int>::max(), bottom = 0;
  for (const cv::Rect& g : found) {
    if (g.height < DIGIT_HEIGHT_SHARE * tallest) continue;
    digits.push_back(g);
    out.digit_mids.push_back(g.x + g.width / 2.0);
    out.digit_counts.push_back(g.width > 1.1 * tallest ? 2 : 1);
    feet.push_back(g.y + g.height);
    top = std::min(top, g.y);
    bottom = std::max(bottom, g.y + g.height);
  }
  if (out.digit_mids.size() < 2) return std::nullopt;
  const double first = *std::min_element(out.digit_mids.begin(), out.digit_mids.end());
  const double last = *std::max_element(out.digit_mids.begin(), out.digit_mids.end());
  std::nth_element(feet.begin(), feet.begin() + static_cast<long>(feet.size() / 2), feet.end());
  out.foot = feet[feet.size() / 2];
  // The mark: a small narrow piece in the lower half of the band, reaching
  // its foot, between the first and the last digit, and between digits, not
  // under one: a digit's stroke end that the threshold parted from it (the
  // ball of a serifed "5") lies within the digit's width.
  const double h = bottom - top;
  out.height = h;
  bool seen = false;
  auto under_a_digit = [&](const cv::Rect& p) {
    return std::any_of(digits.begin(), digits.end(), [&](const cv::Rect& g) {
      return std::min(p.x + p.width, g.x + g.width) - std::max(p.x, g.x) > p.width / 2;
    });
  };
  for (const cv::Rect& p : found) {
    const double mid = p.x + p.width / 2.0;
    if (p.height >= 0.5 * h || p.width >= MARK_MAX_WIDTH * h || p.y < top + 0.5 * h ||
        p.y + p.height < top + 0.85 * h || mid <= first || mid >= last || under_a_digit(p))
      continue;
    if (seen) return std::nullopt;
    seen = true, out.mid = mid, out.bottom = p.y + p.height;
  }
  if (!seen) return std::nullopt;
  return out;
}

// A comma's tail reaches below the digits' foot by this share of their
// height at least; a point stands on it.
constexpr double COMMA_TAIL_SHARE = 0.12;
// The pale ink of a grey picture: what is darker than its paper by this share
// of the way from the paper to its darkest ink.
constexpr double PALE_INK_SHARE = 0.25;

cv::Mat pale_ink(const cv::Mat& grey) {
  double darkest = 0, paper = 0;
  cv::minMaxLoc(grey, &darkest, nullptr);
  // The paper: the median grey (a cell's ink covers far less than half).
  std::vector<uchar> v(grey.begin<uchar>(), grey.end<uchar>());
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  paper = v[v.size() / 2];
  cv::Mat out;
  cv::threshold(grey, out, paper - PALE_INK_SHARE * (paper - darkest), 255, cv::THRESH_BINARY_INV);
  return out;
}

}  // namespace

std::string _comma_by_tail(std::string_view number, const cv::Mat& grey) {
  const std::string original(number);
  std::u32string t = text::to_u32(text::strip(number));
  const std::optional<size_t> at = decimal_place(t);
  if (!at || t[*at] != U'.' || grey.empty() || grey.type() != CV_8UC1) return original;
  // The number's only point: a date's points or a point among blanks tell
  // of no decimal.
  if (std::count(t.begin(), t.end(), U'.') != 1) return original;
  const std::optional<LowMark> low = low_mark(_ink_without_rules(pale_ink(grey)));
  if (!low || low->bottom < low->foot + std::max(2.0, COMMA_TAIL_SHARE * low->height)) return original;
  // The mark the ink shows stands where the reading's point does: as many
  // digits after it.
  size_t after = 0, digits_after = 0;
  for (size_t i = 0; i < low->digit_mids.size(); ++i)
    if (low->digit_mids[i] > low->mid) after += static_cast<size_t>(low->digit_counts[i]);
  for (size_t i = *at + 1; i < t.size(); ++i) digits_after += text::is_digit(t[i]) ? 1 : 0;
  if (after != digits_after) return original;
  t[*at] = U',';
  return text::to_utf8(t);
}

std::string _decimal_mark_by_ink(std::string_view number, const ColumnKind& column, const cv::Mat& cell_ink) {
  const std::string original(number);
  const std::u32string t = text::to_u32(text::strip(number));
  if (!column.numeric || !column.decimal || t.empty() || cell_ink.empty() || _decimal_mark(text::to_utf8(t)))
    return original;
  // Digits and blanks, and marks none of the column's numbers use: a comma
  // read with the digit beside it ("/" for ",7") is no mark of the number.
  std::u32string kept;
  size_t digits = 0;
  for (char32_t c : t) {
    if (text::is_digit(c)) kept.push_back(c), ++digits;
    else if (text::is_space(c)) kept.push_back(c);
    else if (!_number_mark(c) || column.marks.find(c) != std::u32string::npos) return original;
  }
  if (digits < 2) return original;
  const std::optional<LowMark> low = low_mark(cell_ink);
  if (!low) return original;
  const std::vector<double>& digit_mids = low->digit_mids;
  const std::vector<int>& digit_counts = low->digit_counts;
  size_t after = 0, before = 0;
  for (size_t i = 0; i < digit_mids.size(); ++i)
    (digit_mids[i] > low->mid ? after : before) += static_cast<size_t>(digit_counts[i]);
  // One or two digits after it, as many before it as digits are left at
  // most (digits touching in a way the width does not show are one piece).
  if (after < 1 || after > 2 || after >= digits || before > digits - after) return original;
  std::u32string out;
  size_t seen = 0;
  for (char32_t c : kept) {
    if (text::is_digit(c)) {
      if (seen == digits - after) {
        while (!out.empty() && text::is_space(out.back())) out.pop_back();
        out.push_back(column.decimal);
      }
      out.push_back(c), ++seen;
    } else if (seen < digits - after) {
      out.push_back(c);
    }
  }
  return text::to_utf8(out);
}

std::string _percent_blank(std::string_view number, const cv::Mat& cell_ink) {
  const std::string original(number);
  const cv::Mat ink = _line_glyphs(cell_ink);
  const std::u32string t = text::to_u32(text::strip(number));
  if (t.size() < 2 || t.back() != U'%' || !text::is_digit(t[t.size() - 2]) || ink.empty() ||
      cv::countNonZero(ink) == 0)
    return original;
  for (size_t i = 0; i + 1 < t.size(); ++i)
    if (!text::is_digit(t[i]) && !_number_mark(t[i]) && !text::is_space(t[i])) return original;
  const cv::Rect all = cv::boundingRect(ink);
  cv::Mat cols;
  cv::reduce(ink(cv::Range::all(), cv::Range(all.x, all.x + all.width)), cols, 0, cv::REDUCE_MAX);
  // The sign is the last ink across the columns back to white as wide as a
  // blank (its slash spans its two rings; the thin strokes of a small sign
  // break apart in the ink by a pixel or two), as wide as a glyph; pieces
  // narrower than a glyph after it (a photo's grain, a rule's crumb) are
  // passed over. A printed blank is a quarter of the type size and more; the
  // side bearings of a digit and the sign a few pixels: a sign set close
  // takes the digits in, and no ink is left before it.
  const double blank = std::max(3.0, 0.3 * all.height), glyph = 0.4 * all.height;
  int end = cols.cols, start = end;
  while (true) {
    while (end > 0 && !cols.at<uchar>(0, end - 1)) --end;
    if (end == 0) return original;
    start = end;
    int before = start;
    while (true) {
      while (start > 0 && cols.at<uchar>(0, start - 1)) --start;
      before = start;
      while (before > 0 && !cols.at<uchar>(0, before - 1)) --before;
      if (before == 0 || start - before >= blank) break;
      start = before;
    }
    if (before == 0) return original;
    if (end - start >= glyph) break;
    end = start;
  }
  std::u32string out = t.substr(0, t.size() - 1);
  out += U" %";
  return text::to_utf8(out);
}

bool _grid_is_drawn(const cv::Mat& ink_mask, const GridEdges& grid) {
  if (ink_mask.empty() || grid.row_edges.size() < 2 || grid.col_edges.size() < 2) return false;
  const int top = std::max(0, grid.row_edges.front()), bottom = std::min(ink_mask.rows, grid.row_edges.back());
  if (bottom - top < 10) return false;
  const int lean = std::max(8, static_cast<int>(std::lround(RULE_LEAN * (bottom - top))));
  int ruled = 0;
  for (int x : grid.col_edges) {
    const int x0 = std::max(0, x - lean), x1 = std::min(ink_mask.cols, x + lean + 1);
    if (x1 <= x0) continue;
    cv::Mat rows;
    cv::reduce(ink_mask(cv::Range(top, bottom), cv::Range(x0, x1)), rows, 1, cv::REDUCE_MAX);
    if (cv::countNonZero(rows) >= RULE_COVER * (bottom - top)) ++ruled;
  }
  const int ncols = static_cast<int>(grid.col_edges.size()) - 1;
  return ruled >= std::max(2, std::min(3, ncols - 1));
}

namespace {

// Whether the share of a band's pixel rows (along a vertical rule) or columns
// (along a horizontal one) that hold ink reaches RULE_COVER.
bool ruled(const cv::Mat& ink_mask, cv::Rect band, bool vertical) {
  band &= cv::Rect(0, 0, ink_mask.cols, ink_mask.rows);
  if (band.empty()) return false;
  cv::Mat hit;
  cv::reduce(ink_mask(band), hit, vertical ? 1 : 0, cv::REDUCE_MAX);
  return cv::countNonZero(hit) >= RULE_COVER * (vertical ? band.height : band.width);
}

}  // namespace

namespace {

// The rules along `edges` (rows where `horiz`, else columns) from `from` to
// `to` across them, each followed along its slope.
std::vector<LeaningRule> rules_as_drawn(const cv::Mat& grey, const std::vector<int>& edges, int from, int to,
                                        bool horiz) {
  std::vector<LeaningRule> out;
  for (int e : edges) out.push_back({double(e), double(e)});
  if (grey.empty()) return out;
  std::vector<size_t> seen;
  for (size_t k = 0; k < edges.size(); ++k)
    if (const auto ends = _rule_slant(grey, edges[k], from, to, ROW_RULE_SHIFT_PX, horiz)) {
      out[k] = {(*ends)[0], (*ends)[1]};
      seen.push_back(k);
    }
  if (seen.empty()) return out;
  // An edge whose rule is drawn over part of the grid only (cells merged
  // across it) leans as the rules on either side of it do: the lean of a
  // photographed sheet changes smoothly across the page.
  auto drift = [&](size_t k) { return out[k].to - out[k].from; };
  for (size_t k = 0; k < out.size(); ++k) {
    if (std::find(seen.begin(), seen.end(), k) != seen.end()) continue;
    const auto before = std::find_if(seen.rbegin(), seen.rend(), [&](size_t i) { return i < k; });
    const auto after = std::find_if(seen.begin(), seen.end(), [&](size_t i) { return i > k; });
    double d = 0;
    if (before != seen.rend() && after != seen.end()) {
      const double ea = edges[*before], eb = edges[*after];
      d = drift(*before) + (drift(*after) - drift(*before)) * (edges[k] - ea) / std::max(1.0, eb - ea);
    } else {
      d = drift(before != seen.rend() ? *before : *after);
    }
    out[k] = {edges[k] - d / 2, edges[k] + d / 2};
  }
  return out;
}

// Where the rule of edge `k` (as drawn, else the edge itself) runs at `at`
// along it, the grid spanning `lo`..`hi` that way.
double rule_at(const std::vector<LeaningRule>& drawn, const std::vector<int>& edges, size_t k, double at, double lo,
               double hi) {
  if (drawn.size() != edges.size()) return edges[k];
  const double t = hi > lo ? (at - lo) / (hi - lo) : 0.5;
  return drawn[k].from + t * (drawn[k].to - drawn[k].from);
}

}  // namespace

GridAsDrawn _grid_as_drawn(const cv::Mat& page, const GridEdges& grid) {
  GridAsDrawn out;
  for (int y : grid.row_edges) out.rows.push_back({double(y), double(y)});
  for (int x : grid.col_edges) out.cols.push_back({double(x), double(x)});
  if (page.empty() || grid.col_edges.size() < 2 || grid.row_edges.size() < 2) return out;
  const cv::Mat grey = detail::to_gray8(page);
  out.rows = rules_as_drawn(grey, grid.row_edges, grid.col_edges.front(), grid.col_edges.back(), true);
  out.cols = rules_as_drawn(grey, grid.col_edges, grid.row_edges.front(), grid.row_edges.back(), false);
  return out;
}

cv::Rect _cell_box(const GridEdges& grid, int row, int col, const GridAsDrawn& drawn) {
  const size_t r = static_cast<size_t>(row), c = static_cast<size_t>(col);
  const double gx0 = grid.col_edges.front(), gx1 = grid.col_edges.back();
  const double gy0 = grid.row_edges.front(), gy1 = grid.row_edges.back();
  const auto& re = grid.row_edges;
  const auto& ce = grid.col_edges;
  // The column rules at the cell's level edges, then the row rules at those
  // columns: a leaning grid's cell is near enough a parallelogram a few
  // pixels out of square, and its box is what lies inside all four rules.
  auto col_at = [&](size_t k, double y) { return rule_at(drawn.cols, ce, k, y, gy0, gy1); };
  auto row_at = [&](size_t k, double x) { return rule_at(drawn.rows, re, k, x, gx0, gx1); };
  const double x0 = std::max(col_at(c, re[r]), col_at(c, re[r + 1]));
  const double x1 = std::min(col_at(c + 1, re[r]), col_at(c + 1, re[r + 1]));
  const double y0 = std::max(row_at(r, x0), row_at(r, x1));
  const double y1 = std::min(row_at(r + 1, x0), row_at(r + 1, x1));
  const int ix0 = static_cast<int>(std::lround(x0)), iy0 = static_cast<int>(std::lround(y0));
  const int ix1 = static_cast<int>(std::lround(x1)), iy1 = static_cast<int>(std::lround(y1));
  if (ix1 <= ix0 || iy1 <= iy0) return {};
  return cv::Rect(ix0, iy0, ix1 - ix0, iy1 - iy0);
}

bool _cell_is_ruled(const cv::Mat& ink_mask, const GridEdges& grid, int row, int col, const cv::Mat& page,
                    const GridAsDrawn& drawn) {
  const cv::Rect box = _cell_box(grid, row, col, drawn);
  const int x0 = box.x, x1 = box.br().x, y0 = box.y, y1 = box.br().y;
  const int w = x1 - x0, h = y1 - y0;
  if (w < 4 || h < 4) return false;
  const int lean_v = std::max(8, static_cast<int>(std::lround(
                                     RULE_LEAN * (grid.row_edges.back() - grid.row_edges.front()))));
  const int lean_h = std::clamp(h / 5, 4, 12);
  // Where each rule runs beside this cell: a sheet photographed askew leans
  // its rules, and across a wide or tall grid a rule drifts further from its
  // edge at the grid's ends than a cell's size allows for.
  const size_t r = static_cast<size_t>(row), c = static_cast<size_t>(col);
  const double ym = (y0 + y1) / 2.0, xm = (x0 + x1) / 2.0;
  auto px = [](double v) { return static_cast<int>(std::lround(v)); };
  const int left = px(rule_at(drawn.cols, grid.col_edges, c, ym, grid.row_edges.front(), grid.row_edges.back()));
  const int right = px(rule_at(drawn.cols, grid.col_edges, c + 1, ym, grid.row_edges.front(), grid.row_edges.back()));
  const int top = px(rule_at(drawn.rows, grid.row_edges, r, xm, grid.col_edges.front(), grid.col_edges.back()));
  const int bottom =
      px(rule_at(drawn.rows, grid.row_edges, r + 1, xm, grid.col_edges.front(), grid.col_edges.back()));
  // The middle half of each side: a rule's ends may bend or stop short. A
  // side the ink does not show may still hold a hairline too pale for it.
  auto side = [&](const cv::Rect& band, bool vertical, int at, int from, int to, int lean) {
    return ruled(ink_mask, band, vertical) || (!page.empty() && _faint_rule_at(page, at, from, to, lean, !vertical));
  };
  return side({left - lean_v, y0 + h / 4, 2 * lean_v + 1, h / 2}, true, left, y0 + h / 4, y0 + 3 * h / 4, lean_v) &&
         side({right - lean_v, y0 + h / 4, 2 * lean_v + 1, h / 2}, true, right, y0 + h / 4, y0 + 3 * h / 4,
              lean_v) &&
         side({x0 + w / 4, top - lean_h, w / 2, 2 * lean_h + 1}, false, top, x0 + w / 4, x0 + 3 * w / 4, lean_h) &&
         side({x0 + w / 4, bottom - lean_h, w / 2, 2 * lean_h + 1}, false, bottom, x0 + w / 4, x0 + 3 * w / 4, lean_h);
}

namespace {

// A cell of its own: ruled on all four sides, or one of a column whose
// cells stand on their own without rules.
bool own_cell(const cv::Mat& ink_mask, const GridEdges& grid, int row, int col, const std::vector<int>& open_cols,
              const GridAsDrawn& drawn, const cv::Mat& page = {}) {
  return std::find(open_cols.begin(), open_cols.end(), col) != open_cols.end() ||
         _cell_is_ruled(ink_mask, grid, row, col, page, drawn);
}

}  // namespace

cv::Rect _cell_inside(const GridEdges& grid, int row, int col, const cv::Size& page, int dpi,
                      const GridAsDrawn& drawn) {
  const int in = std::max(2, static_cast<int>(std::lround(RULE_CLEARANCE_PX_300 * std::max(dpi, 1) / 300.0)));
  const cv::Rect box = _cell_box(grid, row, col, drawn);
  const int x0 = box.x + in, x1 = box.br().x - in, y0 = box.y + in, y1 = box.br().y - in;
  if (x1 <= x0 || y1 <= y0) return {};
  return cv::Rect(x0, y0, x1 - x0, y1 - y0) & cv::Rect(0, 0, page.width, page.height);
}

bool _glyph_ink_in(const cv::Mat& ink_mask, const cv::Rect& inside, double char_h) {
  if (inside.empty()) return false;
  const cv::Mat ink = _ink_without_rules(ink_mask(inside));
  std::vector<cv::Point> pts;
  cv::findNonZero(ink, pts);
  const double ch = usable_char_h(char_h);
  return static_cast<double>(pts.size()) >= std::max(12.0, 0.06 * ch * ch) && cv::boundingRect(pts).height >= 0.3 * ch;
}

std::vector<std::pair<int, int>> _cells_to_reread(const GridCells& cells, const GridEdges& grid,
                                                  const cv::Mat& ink_mask, double char_h, int dpi,
                                                  const std::vector<int>& open_cols, const cv::Mat& page,
                                                  const GridAsDrawn& drawn) {
  std::vector<std::pair<int, int>> out;
  const std::vector<ColumnKind> kinds = _column_kinds(cells);
  const double ch = usable_char_h(char_h);
  const int nrow = static_cast<int>(grid.row_edges.size()) - 1, ncol = static_cast<int>(grid.col_edges.size()) - 1;
  for (int r = 0; r < nrow && r < static_cast<int>(cells.size()); ++r)
    for (int c = 0; c < ncol && c < static_cast<int>(cells[static_cast<size_t>(r)].size()); ++c) {
      const GridCell& cell = cells[static_cast<size_t>(r)][static_cast<size_t>(c)];
      const std::string t = text::strip(cell.text);
      // A cell merged with its neighbour (no rule between) holds text that
      // runs on past its edge: a crop of it would cut that text.
      if (!own_cell(ink_mask, grid, r, c, open_cols, drawn, page)) {
        continue;
      }
      bool again = false;
      if (t.empty()) {
        again = _glyph_ink_in(ink_mask, _cell_inside(grid, r, c, ink_mask.size(), dpi, drawn), char_h);
      } else {
        const ColumnKind& kind = kinds[static_cast<size_t>(c)];
        // Every cell of a column of numbers: a digit misread on a noisy scan
        // ("15" for "75") is read as surely as the right one, and the cell
        // read alone tells them apart.
        again = cell.score * 100.0 < CELL_UNSURE_CONF || _rule_marked(t) || kind.numeric ||
                ink_left_unread(ink_mask, _cell_inside(grid, r, c, ink_mask.size(), dpi, drawn), cell, ch);
      }
      if (again) out.emplace_back(r, c);
    }
  return out;
}

namespace {

// The words of two readings, when they are as many and each as long.
std::optional<std::pair<std::vector<std::u32string>, std::vector<std::u32string>>> word_pairs(std::string_view a,
                                                                                              std::string_view b) {
  const auto x = text::split_ws(a), y = text::split_ws(b);
  if (x.size() != y.size()) return std::nullopt;
  std::pair<std::vector<std::u32string>, std::vector<std::u32string>> out;
  for (size_t i = 0; i < x.size(); ++i) {
    out.first.push_back(text::to_u32(x[i]));
    out.second.push_back(text::to_u32(y[i]));
    if (out.first.back().size() != out.second.back().size()) return std::nullopt;
  }
  return out;
}

bool same_letter_any_case(char32_t a, char32_t b) {
  return a == b || text::lower(text::to_utf8(std::u32string(1, a))) == text::lower(text::to_utf8(std::u32string(1, b)));
}

}  // namespace

bool _cyrillic_read_as_latin(std::string_view page, std::string_view fresh) {
  const auto pairs = word_pairs(page, fresh);
  if (!pairs) return false;
  bool latin = false;
  for (size_t i = 0; i < pairs->first.size(); ++i) {
    const std::u32string &a = pairs->first[i], &b = pairs->second[i];
    for (size_t k = 0; k < a.size(); ++k) {
      if (same_letter_any_case(a[k], b[k])) continue;
      if (text::script_of(a[k]) != text::Script::cyrillic || text::script_of(b[k]) != text::Script::latin)
        return false;
      latin = true;
    }
  }
  return latin;
}

bool _only_recased(std::string_view page, std::string_view fresh) {
  return page != fresh && text::split_ws(page).size() == text::split_ws(fresh).size() &&
         text::lower(page) == text::lower(fresh);
}

namespace {

// Capitals as tall as the type's capital height, without a stroke below the
// line or a mark above it: the glyph a cell's capital height is measured on.
constexpr std::u32string_view PLAIN_CAPITALS = U"АБВГЕЖЗИКЛМНОПРСТУФХЧШЫЭЮЯABCDEFGHIKLMNOPRSTUVWXYZ";

// The height of the leftmost glyph of a word's ink, marks and specks aside.
std::optional<double> first_glyph_height(const cv::Mat& ink) {
  if (ink.empty()) return std::nullopt;
  const std::vector<cv::Rect> found = ink_pieces(ink);
  const int tallest = tallest_piece(found);
  const cv::Rect* best = nullptr;
  for (const cv::Rect& p : found)
    if (p.height >= 0.5 * tallest && (!best || p.x < best->x)) best = &p;
  if (!best) return std::nullopt;
  return best->height;
}

bool all_letters(const std::u32string& w, bool upper) {
  int letters = 0;
  for (char32_t c : w) {
    if (!text::is_letter(c)) continue;
    ++letters;
    if (upper ? !text::is_upper(c) : !text::is_lower(c)) return false;
  }
  return letters >= 2;
}

}  // namespace

int _fresh_case_by_ink(std::string_view page, const std::vector<FreshWord>& fresh, const cv::Mat& ink_mask,
                       const cv::Rect& inside) {
  if (ink_mask.empty() || inside.empty()) return 0;
  const cv::Rect in = inside & cv::Rect(0, 0, ink_mask.cols, ink_mask.rows);
  const cv::Mat cell = _ink_without_rules(ink_mask(in));
  auto ink_of = [&](const cv::Rect& box) {
    const cv::Rect b = (box - in.tl()) & cv::Rect(0, 0, cell.cols, cell.rows);
    return b.empty() ? cv::Mat() : cell(b);
  };
  const auto page_words = text::split_ws(page);
  // The cell's capital height: the first glyphs of the words both readings
  // begin with a plain capital.
  std::vector<double> capitals;
  for (const FreshWord& w : fresh) {
    const std::u32string t = text::to_u32(w.text);
    if (t.empty() || PLAIN_CAPITALS.find(t[0]) == std::u32string_view::npos ||
        std::find(page_words.begin(), page_words.end(), w.text) == page_words.end())
      continue;
    if (const auto h = first_glyph_height(ink_of(w.box))) capitals.push_back(*h);
  }
  if (capitals.empty()) return 0;
  const double capital = detail::median(capitals);
  int vote = 0;
  for (const FreshWord& w : fresh) {
    if (std::find(page_words.begin(), page_words.end(), w.text) != page_words.end()) continue;
    const std::u32string t = text::to_u32(w.text);
    const bool upper = all_letters(t, true), lower = all_letters(t, false);
    if (!upper && !lower) return 0;
    const auto h = _digit_height(ink_of(w.box));
    if (!h) return 0;
    const int by = _case_by_height(*h, capital);
    if (by == 0) return 0;
    const int says = (by > 0) == upper ? 1 : -1;  // the fresh word's case as the ink shows it
    if (vote != 0 && says != vote) return 0;
    vote = says;
  }
  return vote;
}

namespace {

// Whether `fresh` reads `page` as it is, or with some of its commas read as
// points.
bool alike_but_points(std::string_view page, std::string_view fresh) {
  const std::u32string a = text::to_u32(page), b = text::to_u32(fresh);
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k] != b[k] && !(a[k] == U',' && b[k] == U'.')) return false;
  return true;
}

bool comma_read_as_point(std::string_view page, std::string_view fresh) {
  return page != fresh && alike_but_points(page, fresh);
}

// Whether `fresh` reads the last words of `page` and none of its first ones,
// a decimal comma of the page's perhaps read as a point.
bool drops_leading_words(std::string_view page, std::string_view fresh) {
  const auto p = text::split_ws(page), f = text::split_ws(fresh);
  if (f.empty() || f.size() >= p.size()) return false;
  const size_t skip = p.size() - f.size();
  for (size_t i = 0; i < f.size(); ++i)
    if (!alike_but_points(p[skip + i], f[i])) return false;
  return true;
}

std::string no_blanks(std::string_view text) {
  std::string out;
  for (char ch : text)
    if (ch != ' ') out.push_back(ch);
  return out;
}

}  // namespace

bool _better_reading(const GridCell& page, const GridCell& fresh, const ColumnKind& column) {
  const std::string f = text::strip(fresh.text), p = _without_rule_marks(page.text);
  const double fc = fresh.score * 100.0, pc = page.score * 100.0;
  if (p.empty()) {
    const std::string bare = _without_rule_marks(f);
    return !bare.empty() && (fc >= FRESH_OVER_EMPTY_CONF || (column.numeric && _numeric_cell(bare)));
  }
  if (f.empty()) return false;
  // The page's words with a narrow blank run together ("Суммабез учета"),
  // read apart on the crop and at least as surely: the letters are the
  // same, only the blank comes back. A number's blanks its column judges.
  if (const auto fw = text::split_ws(f), pw = text::split_ws(p);
      fc >= pc && !_rule_marked(f) && !_numeric_cell(p) && fw.size() > pw.size() &&
      text::join(fw, "") == text::join(pw, ""))
    return true;
  // The same words with Latin letters for Cyrillic ones: the crop shows the
  // same ink without the line around it, and the page's pass weighs a word's
  // alphabet with the words beside it ("код" read alone as "KOA", "п/п" as
  // "n/n").
  if (_cyrillic_read_as_latin(p, _without_rule_marks(f))) return false;
  const bool p_num = _numeric_cell(p);
  if (_rule_marked(f)) {
    // The crop caught a rule, as a leaning one on a photo: its reading stands
    // only where it is a number in a column of numbers the page read as
    // letters ("1 Е" against "| 1").
    return column.numeric && !p_num && _numeric_cell(_without_rule_marks(f)) && fc >= FRESH_OVER_ODD_CONF;
  }
  if (!column.numeric) return fc >= pc + SURER_BY;
  const bool f_num = _numeric_cell(f);
  if (f_num != p_num) return f_num;
  if (!f_num) return fc >= pc + SURER_BY;
  // Two numbers. The same digits: the one with its thousands grouped as the
  // column groups them, else the surer (the crop shows the cell alone). Other
  // digits: the clearly surer, else the one that looks like its column, else
  // the surer.
  if (_digits_of(f) == _digits_of(p)) {
    // A comma read as a point, its tail lost at the crop's threshold: a
    // point never grows a tail, and the page's comma stands where the
    // column's numbers do not end with points.
    if (column.decimal != U'.' && comma_read_as_point(p, f)) return false;
    // A mark none of the column's numbers uses is a speck or a misread
    // ("5." among "4" and "6", "15.75" among "38,40").
    if (const bool f_odd = _odd_number(f, column), p_odd = _odd_number(p, column); f_odd != p_odd) return !f_odd;
    // A decimal comma is a small mark a pass drops now and then, the page's
    // or the crop's, or reads without its tail as a point: where the
    // column's numbers carry one, the reading that shows it stands.
    if (column.decimal) {
      const bool f_mark = _decimal_mark(f) == column.decimal, p_mark = _decimal_mark(p) == column.decimal;
      if (p_mark && !f_mark) return false;
      if (f_mark && !_decimal_mark(p) && !_odd_number(f, column)) return fc >= FRESH_OVER_ODD_CONF;
    }
    const bool f_loose = ungrouped(f, column), p_loose = ungrouped(p, column);
    return f_loose != p_loose ? !f_loose : fc > pc;
  }
  // The crop read the page's number without its first digit groups: a
  // narrow "1" before a blank, read alone, comes out as a bar, which no
  // reading keeps ("239,25" for "1 239,25").
  if (drops_leading_words(p, f)) return false;
  const bool f_odd = _odd_number(f, column), p_odd = _odd_number(p, column);
  // One of them lacks a mark all its column's numbers carry: the other
  // stands, where the crop's reading, its stray end marks aside, looks like
  // its column.
  if (const std::string settled = _without_stray_end_marks(f, column);
      _lacks_column_marks(p, column) != _lacks_column_marks(settled, column))
    return _lacks_column_marks(p, column) && !_odd_number(settled, column);
  if (fc >= pc + SURER_BY) return true;
  if (f_odd != p_odd) return !f_odd && fc >= FRESH_OVER_ODD_CONF;
  return fc > pc;
}

cv::Mat _cell_picture(const cv::Mat& page_grey, const cv::Rect& inside) {
  if (inside.empty()) return {};
  // The crop's paper made white, the rules that reach into it painted out.
  const cv::Mat crop = page_grey(inside);
  cv::Mat even;
  crop.convertTo(even, CV_8U, 255.0 / std::max(1, detail::grey_at_share(crop, 0.75)));
  cv::Mat ink = even < 160;
  cv::Mat rules = ink & ~_ink_without_rules(ink);
  cv::dilate(rules, rules, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
  even.setTo(255, rules);
  return even;
}

double _cell_read_scale(double char_h) { return std::clamp(READ_CHAR_H / usable_char_h(char_h), 1.0, MAX_READ_SCALE); }

bool _lone_dash(const cv::Mat& ink, double char_h) {
  if (ink.empty()) return false;
  const double ch = usable_char_h(char_h);
  std::vector<cv::Point> pts;
  cv::findNonZero(ink, pts);
  if (pts.empty()) return false;
  const cv::Rect bar = cv::boundingRect(pts);
  const bool inside = bar.x > 0 && bar.y > 0 && bar.br().x < ink.cols && bar.br().y < ink.rows;
  return inside && bar.width >= DASH_MIN_LEN * ch && bar.width <= DASH_MAX_LEN * ch &&
         bar.height <= DASH_MAX_THICK * ch && bar.width >= DASH_MIN_ASPECT * bar.height &&
         static_cast<double>(pts.size()) >= DASH_MIN_FILL * bar.area();
}

namespace {

// The rows of a piece of ink: the leftmost and rightmost ink of each.
struct RowSpan {
  int left, right;
};

}  // namespace

bool _lone_one(const cv::Mat& ink, double char_h) {
  if (ink.empty()) return false;
  const double ch = usable_char_h(char_h);
  cv::Mat labels, stats, centroids;
  const int k = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
  // One piece of ink, specks of dust aside.
  int piece = -1;
  for (int i = 1; i < k; ++i) {
    if (stats.at<int>(i, cv::CC_STAT_AREA) < std::max(4.0, 0.005 * ch * ch)) continue;
    if (piece >= 0) return false;
    piece = i;
  }
  if (piece < 0) return false;
  const cv::Rect box(stats.at<int>(piece, cv::CC_STAT_LEFT), stats.at<int>(piece, cv::CC_STAT_TOP),
                     stats.at<int>(piece, cv::CC_STAT_WIDTH), stats.at<int>(piece, cv::CC_STAT_HEIGHT));
  const bool inside = box.x > 0 && box.y > 0 && box.br().x < ink.cols && box.br().y < ink.rows;
  if (!inside || box.height < ONE_MIN_H * ch || box.height > ONE_MAX_H * ch || box.width > ONE_MAX_WIDTH * box.height)
    return false;
  std::vector<RowSpan> rows;
  for (int y = box.y; y < box.br().y; ++y) {
    RowSpan r{-1, -1};
    for (int x = box.x; x < box.br().x; ++x)
      if (labels.at<int>(y, x) == piece) {
        if (r.left < 0) r.left = x;
        r.right = x;
      }
    if (r.left >= 0) rows.push_back(r);
  }
  if (rows.size() < 5) return false;
  // The stem: where the middle rows' ink stands, one stroke.
  std::vector<double> lefts, rights;
  for (size_t i = (rows.size() * 2) / 5; i < (rows.size() * 4) / 5; ++i)
    lefts.push_back(rows[i].left), rights.push_back(rows[i].right);
  const double stem_l = detail::median(lefts), stem_r = detail::median(rights), stem = stem_r - stem_l + 1;
  if (stem > ONE_MAX_STEM * box.height) return false;
  // Upright: the stem's upper and lower halves stand where it stands (the
  // stroke of a "7" leans).
  const size_t half = lefts.size() / 2;
  const double upper = detail::median(std::vector<double>(lefts.begin(), lefts.begin() + static_cast<long>(half))),
               lower = detail::median(std::vector<double>(lefts.begin() + static_cast<long>(half), lefts.end()));
  if (half == 0 || std::fabs(upper - lower) > std::max(1.0, ONE_MAX_LEAN * stem)) return false;
  // The flag: the top rows reach out to the left of the stem and hardly to
  // its right (a rule's bit is a bar, a serifed "I" as wide both ways, the
  // bar of a "7" reaches both ways).
  double out_l = 0, out_r = 0;
  for (size_t i = 0; i < (rows.size() * 2) / 5; ++i)
    out_l = std::max(out_l, stem_l - rows[i].left), out_r = std::max(out_r, rows[i].right - stem_r);
  return out_l >= std::max(2.0, ONE_FLAG_SHARE * stem) && out_r <= std::max(1.5, ONE_FLAG_SHARE * stem);
}

namespace {

// A percent with the blank its print shows before the sign, where the number
// stands whole inside the cell, not one running on past its side.
std::string percent_settled(const std::string& t, const cv::Mat& ink) {
  const cv::Mat glyphs = _line_glyphs(ink);
  std::vector<cv::Point> pts;
  cv::findNonZero(glyphs, pts);
  const cv::Rect box = pts.empty() ? cv::Rect() : cv::boundingRect(pts);
  return box.x > 0 && box.br().x < ink.cols ? _percent_blank(t, ink) : t;
}

}  // namespace

void _settle_by_ink(GridCells& cells, const GridEdges& grid, const cv::Mat& ink_mask, double char_h, int dpi,
                    const std::vector<int>& open_cols, const GridAsDrawn& drawn) {
  if (ink_mask.empty() || grid.row_edges.size() < 2 || grid.col_edges.size() < 2) return;
  // A lone dash, the "none" of a form's cell, is too small a mark for
  // Tesseract to read steadily: a photo's page pass drops it as an unsure
  // line, and its crop reads as "|" or nothing. A lone "1" of a column of
  // numbers is read as a bar "|", which no pass keeps. A percent sign a blank
  // after its number is read close to it, by the page's pass and the crop
  // alike. The ink says each plainly.
  const std::vector<ColumnKind> kinds = _column_kinds(cells);
  const int nrow = static_cast<int>(grid.row_edges.size()) - 1, ncol = static_cast<int>(grid.col_edges.size()) - 1;
  for (int r = 0; r < nrow && r < static_cast<int>(cells.size()); ++r)
    for (int c = 0; c < ncol && c < static_cast<int>(cells[static_cast<size_t>(r)].size()); ++c) {
      GridCell& cell = cells[static_cast<size_t>(r)][static_cast<size_t>(c)];
      const std::string t = text::strip(cell.text);
      const bool percent = t.size() >= 2 && t.back() == '%';
      if (!t.empty() && !percent) continue;
      const cv::Rect in = _cell_inside(grid, r, c, ink_mask.size(), dpi, drawn);
      if (in.empty()) continue;
      const cv::Mat ink = _ink_without_rules(ink_mask(in));
      if (percent) {
        cell.text = percent_settled(t, ink);
        continue;
      }
      if (!own_cell(ink_mask, grid, r, c, open_cols, drawn)) continue;
      if (_lone_dash(ink, char_h)) cell = {"-", 1.0, {}};
      else if (kinds[static_cast<size_t>(c)].numeric && _lone_one(ink, char_h)) cell = {"1", 1.0, {}};
    }
}

std::vector<CellAsk> _cell_asks(const GridCells& cells, const GridEdges& grid, const cv::Mat& ink_mask, double char_h,
                                int dpi, const std::vector<int>& open_cols, const cv::Mat& page,
                                const GridAsDrawn& drawn) {
  std::vector<CellAsk> out;
  if (ink_mask.empty() || grid.row_edges.size() < 2 || grid.col_edges.size() < 2) return out;
  for (const auto& [r, c] : _cells_to_reread(cells, grid, ink_mask, char_h, dpi, open_cols, page, drawn)) {
    const cv::Rect in = _cell_inside(grid, r, c, ink_mask.size(), dpi, drawn);
    const cv::Rect cell = _cell_box(grid, r, c, drawn);
    if (!in.empty()) out.push_back({r, c, in, cell});
  }
  return out;
}

std::vector<RereadRequest> _cell_requests(const std::vector<CellAsk>& asks, const cv::Mat& page_grey,
                                          double char_h) {
  std::vector<RereadRequest> out;
  std::vector<cv::Mat> pictures;
  size_t pixels = 0;
  for (const CellAsk& a : asks) {
    pictures.push_back(_cell_picture(page_grey, a.inside));
    pixels += pictures.back().total();
  }
  // Black and white at one threshold for all the cells: the paper's leftover
  // grain is no ink, and a cell with little ink has too few pixels to choose
  // its own threshold by.
  if (pixels > 0) {
    cv::Mat all(1, static_cast<int>(pixels), CV_8UC1);
    size_t at = 0;
    for (const cv::Mat& p : pictures)
      for (int y = 0; y < p.rows; ++y) {
        std::copy(p.ptr<uchar>(y), p.ptr<uchar>(y) + p.cols, all.ptr<uchar>(0) + at);
        at += static_cast<size_t>(p.cols);
      }
    cv::Mat unused;
    const double t = cv::threshold(all, unused, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    for (cv::Mat& p : pictures) cv::threshold(p, p, t, 255, cv::THRESH_BINARY);
  }
  const double scale = _cell_read_scale(char_h);
  for (size_t i = 0; i < asks.size(); ++i) out.push_back({RereadKind::cell, asks[i].inside, pictures[i], scale});
  return out;
}

namespace {

// A cell's fresh words joined in reading order, with the least of their
// confidences (0 for a cell read as nothing).
GridCell fresh_cell(const std::vector<TessWord>& words) {
  GridCell out{std::string(), 0.0, {}};
  std::vector<CellItem> items;
  std::vector<double> heights;
  for (const TessWord& w : words) {
    const double cy = (w.box[1] + w.box[3]) / 2.0;
    items.push_back({cy, double(w.box[0]), w.text});
    heights.push_back(std::max(1, w.box[3] - w.box[1]));
    out.score = items.size() == 1 ? w.score : std::min(out.score, w.score);
  }
  if (!items.empty()) out.text = _join_reading_order(std::move(items), 0.6 * detail::median(heights));
  return out;
}

std::vector<FreshWord> fresh_boxes(const std::vector<TessWord>& words) {
  std::vector<FreshWord> out;
  for (const TessWord& w : words)
    out.push_back({w.text, cv::Rect(w.box[0], w.box[1], w.box[2] - w.box[0], w.box[3] - w.box[1])});
  return out;
}

// The words of a cell given its settled text: its own words where they give
// the text back, else one word over their boxes (a number regrouped, a rule
// mark cut from an end).
std::vector<TessWord> words_of_cell(const std::vector<TessWord>& words, const std::string& settled) {
  std::vector<TessWord> kept;
  for (const TessWord& w : words)
    if (!_without_rule_marks(w.text).empty()) kept.push_back(w);
  if (kept.empty() || text::strip(settled).empty()) return {};
  std::vector<std::string> texts;
  for (const TessWord& w : kept) texts.push_back(w.text);
  if (text::join(texts, " ") == settled) return kept;
  if (kept.size() > 1) {
    // Only the rule marks at the cell's two ends went.
    kept.front().text = _without_rule_marks(kept.front().text);
    kept.back().text = _without_rule_marks(kept.back().text);
    texts.clear();
    for (const TessWord& w : kept) texts.push_back(w.text);
    if (text::join(texts, " ") == settled) return kept;
  }
  TessWord one = kept.front();
  for (const TessWord& w : kept) {
    one.box = {std::min(one.box[0], w.box[0]), std::min(one.box[1], w.box[1]), std::max(one.box[2], w.box[2]),
               std::max(one.box[3], w.box[3])};
    one.score = std::min(one.score, w.score);
  }
  one.text = settled;
  return {one};
}

// Whether the page's reading of a cell is the crop's and words more after it
// where the cell's inside holds no glyph of its line right of the crop's
// words: the page's pass read something that is not there.
bool adds_past_the_ink(std::string_view page, std::string_view crop, const std::vector<TessWord>& crop_words,
                       const cv::Mat& ink_mask, const cv::Rect& inside) {
  const auto p = text::split_ws(page), c = text::split_ws(crop);
  if (c.empty() || crop_words.empty() || p.size() <= c.size() || !std::equal(c.begin(), c.end(), p.begin()))
    return false;
  int right = 0;
  for (const TessWord& w : crop_words) right = std::max(right, w.box[2]);
  const cv::Mat glyphs = _line_glyphs(_ink_without_rules(ink_mask(inside)));
  const int from = right + 2 - inside.x;
  if (from >= glyphs.cols) return true;
  return cv::countNonZero(glyphs(cv::Range::all(), cv::Range(std::max(0, from), glyphs.cols))) == 0;
}

// Whether a crop's reading is the page's with less of its print: blanks
// dropped, or a decimal comma read without its tail as a point. A crop read
// alone drops the thin blank after a "1" and loses a small comma's tail at its
// threshold the same way cell after cell; it shows nothing of its column the
// page's reading does not, and counted beside it would outvote it.
bool reads_less(std::string_view page, std::string_view crop) {
  const std::string p = no_blanks(page), c = no_blanks(crop);
  return comma_read_as_point(p, c) || (p == c && text::split_ws(crop).size() < text::split_ws(page).size());
}

}  // namespace

std::vector<RegionWords> _cell_verdicts(const GridCells& cells, const std::vector<CellAsk>& asks,
                                        const std::vector<std::optional<std::vector<TessWord>>>& fresh,
                                        const std::vector<TessWord>& floor, const cv::Mat& ink_mask,
                                        double char_h, const cv::Mat& page_grey) {
  std::vector<RegionWords> out;
  if (asks.empty() || fresh.size() != asks.size()) return out;
  GridCells now = cells;
  const std::vector<ColumnKind> kinds = _column_kinds(cells);
  struct Decided {
    const CellAsk* ask;
    GridCell page, fresh;
    std::vector<TessWord> page_words, fresh_words;
    bool took = false;
  };
  std::vector<Decided> decided;
  for (size_t i = 0; i < asks.size(); ++i) {
    if (!fresh[i]) continue;  // its run failed: the page's reading stands
    const CellAsk& a = asks[i];
    GridCell& cell = now[static_cast<size_t>(a.row)][static_cast<size_t>(a.col)];
    const ColumnKind& kind = kinds[static_cast<size_t>(a.col)];
    // Specks read beside a number as words of marks go before it is judged,
    // and take their low confidence with them.
    std::vector<TessWord> fresh_words = *fresh[i];
    if (kind.numeric && std::any_of(fresh_words.begin(), fresh_words.end(),
                                    [&](const TessWord& w) { return !speck_word(w.text, kind); }))
      std::erase_if(fresh_words, [&](const TessWord& w) { return speck_word(w.text, kind); });
    GridCell f = fresh_cell(fresh_words);
    f.text = _without_specks(f.text, kind);
    // A crop read alone loses a comma's tail at its threshold; the ink keeps
    // it.
    if (_numeric_cell(f.text) && !page_grey.empty()) f.text = _comma_by_tail(f.text, page_grey(a.inside));
    // A reading that left a line of the cell's ink out takes a sure fresh
    // reading that keeps its words and adds the missing ones.
    const bool fuller = f.score * 100.0 >= FRESH_OVER_EMPTY_CONF && !_rule_marked(f.text) &&
                        holds_and_adds(_without_rule_marks(cell.text), f.text) &&
                        ink_left_unread(ink_mask, a.inside, cell, usable_char_h(char_h));
    // The same words in another case: the ink tells, where it can.
    const int by_ink = _only_recased(_without_rule_marks(cell.text), _without_rule_marks(f.text))
                           ? _fresh_case_by_ink(_without_rule_marks(cell.text), fresh_boxes(fresh_words), ink_mask,
                                                a.inside)
                           : 0;
    // A number the page read with a word more past its end where the cell's
    // ink holds nothing there ("20% 0" for "20 %") takes the crop's reading.
    const bool phantom = kind.numeric && f.score * 100.0 >= FRESH_OVER_ODD_CONF && _numeric_cell(f.text) &&
                         adds_past_the_ink(_without_rule_marks(cell.text), f.text, fresh_words, ink_mask, a.inside);
    Decided d{&a, cell, f, _words_in(floor, a.cell), fresh_words};
    d.took = by_ink > 0 || (by_ink == 0 && (fuller || phantom || _better_reading(cell, f, kind)));
    if (d.took) cell = f;
    decided.push_back(std::move(d));
  }
  // A column shows what its numbers look like better with its fresh
  // readings: one the page read with a header, a totals row and a few
  // misreads in it may show itself a column of numbers only then, and a
  // mark one cell's misread number made odd ("1,5" among "2" and "13" read
  // for "1,5") may be its column's own. Its cells are judged once more.
  // A sure crop is evidence of its column's look even where its cell kept
  // the page's reading.
  GridCells shown = now;
  for (const Decided& d : decided)
    if (!d.took && d.fresh.score * 100.0 >= SURE_CROP_CONF && !shown.empty() &&
        !reads_less(_without_rule_marks(d.page.text), d.fresh.text)) {
      std::vector<GridCell> row(shown.front().size());
      row[static_cast<size_t>(d.ask->col)] = d.fresh;
      shown.push_back(std::move(row));
    }
  const std::vector<ColumnKind> after = _column_kinds(shown);
  for (Decided& d : decided) {
    const size_t c = static_cast<size_t>(d.ask->col);
    if (d.took || !after[c].numeric || !_better_reading(d.page, d.fresh, after[c])) continue;
    d.took = true;
    now[static_cast<size_t>(d.ask->row)][c] = d.fresh;
  }
  // A number the page and its crop read alike but for its thousands blanks
  // is read with the blanks its ink shows: a crop read alone drops the thin
  // blank after a "1", the page's pass one between other digits, and neither
  // is surer of it for its confidence. So settled, the column shows whether
  // its numbers run their thousands together.
  for (Decided& d : decided) {
    const size_t c = static_cast<size_t>(d.ask->col);
    const std::string p = _without_rule_marks(d.page.text), f = text::strip(d.fresh.text);
    if (!after[c].numeric || p == f || !_numeric_cell(p) || no_blanks(p) != no_blanks(f)) continue;
    // Only blanks the ink plainly shows decide: where it shows none, a
    // blank may still be too narrow to measure, and the readings' judge
    // stands.
    const std::string by_ink = _regroup_thousands(no_blanks(p), _ink_without_rules(ink_mask(d.ask->inside)));
    const bool fresh_shown = by_ink == f, page_shown = by_ink == p;
    if (by_ink == no_blanks(p) || fresh_shown == page_shown) continue;
    d.took = fresh_shown;
    now[static_cast<size_t>(d.ask->row)][c] = d.took ? d.fresh : d.page;
  }
  // Every cell read again keeps its reading settled: a bar read from the rule
  // beside the text is no part of it, nor a speck beside a number, and a
  // number gets back the thousands blanks and the decimal comma its column
  // shows.
  const std::vector<ColumnKind> final_kinds = _column_kinds(now);
  for (Decided& d : decided) {
    const ColumnKind& kind = final_kinds[static_cast<size_t>(d.ask->col)];
    const GridCell& chosen = d.took ? d.fresh : d.page;
    std::string settled =
        _with_column_decimal_comma(_without_stray_end_marks(_without_rule_marks(chosen.text), kind), kind);
    const cv::Mat ink = _ink_without_rules(ink_mask(d.ask->inside));
    if (kind.numeric && !page_grey.empty()) settled = _comma_by_tail(settled, page_grey(d.ask->inside));
    // A decimal mark the readings dropped comes back where the ink shows it.
    settled = _decimal_mark_by_ink(settled, kind, ink);
    // Where the column does not run its thousands together, the ink tells
    // where a blank was dropped, however few of its numbers show one.
    if (kind.numeric && !kind.joined && longest_digit_run(settled) >= 4)
      settled = _regroup_thousands(settled, ink);
    // A lone "1" read as letters or a bar ("at", "]") in a column of numbers.
    if (kind.numeric && !settled.empty() && !_numeric_cell(settled) && _lone_one(ink, char_h)) settled.assign(1, '1');
    // A percent read again keeps the blank before its sign.
    if (settled.size() >= 2 && settled.back() == '%') settled = percent_settled(settled, ink);
    std::vector<TessWord> words = words_of_cell(d.took ? d.fresh_words : d.page_words, settled);
    // The column's judge weighed the numbers; sure words still stand.
    out.push_back({d.ask->cell, d.took ? _guarded_words(d.page_words, std::move(words), true) : std::move(words)});
  }
  return out;
}

}  // namespace orvanta::pagemind
