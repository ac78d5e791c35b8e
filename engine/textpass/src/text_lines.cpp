#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include <opencv2/core.hpp>

#include "orvanta/layout/text.hpp"
#include "orvanta/textpass/textpass.hpp"
#include "page_ink.hpp"
#include "text_util.hpp"

namespace orvanta::textpass {

namespace {

// The clear gap kept between lines side by side, in line heights.
constexpr double MIN_SIDE_GAP = 2.0;

// A line is taken to slant against the layout's level from this tilt on
// (degrees); below it the ink tells no more than its box.
constexpr double MIN_OWN_TILT_DEG = 0.3;

// How tall a line of text stands for the width of one of its characters:
// line pitch over the mean advance of a character in common book and office
// faces (about 1.15 em over 0.47 em). Used only where the page itself tells
// nothing of its type size.
constexpr double PITCH_PER_CHAR = 2.4;

// How far the descenders of the page's type reach below the baseline, as a
// share of the height of a line of it (tops of capitals to the bottoms of
// descenders), in common book and office faces.
constexpr double DESCENT = 0.22;

// Whether some character of the text reaches below the baseline.
bool descends(const std::string& text) {
  static const std::u32string below = U"друфцщДЦЩgjpqyQ,;()[]{}";
  for (char32_t c : text::to_u32(text))
    if (below.find(c) != std::u32string::npos) return true;
  return false;
}

// Whether some character of the text reaches up to the height of capitals:
// a line of small letters without one (most small Cyrillic letters stand at
// the height of an x) inks lower than the page's type at its top.
bool ascends(const std::string& text) {
  static const std::u32string above = U"бфbdfhklt0123456789()[]{}/\\|!?\"'№%&@#$";
  for (char32_t c : text::to_u32(text))
    if (above.find(c) != std::u32string::npos || text::is_upper(c)) return true;
  return false;
}

// The lines of the page's running text stand at least as tall as its type
// (tops of capitals to the bottoms of descenders), each down to where its own
// descenders reach or would reach: extraction reads lines of one paragraph,
// column or table as one block only while their type sizes agree within a
// few per cent, and reshuffles lines whose sizes differ as their ink does. A
// line of letters that stop at the baseline (digits, capitals, a word of
// small letters) inks less than the type and reaches down by the type's
// descent; one whose letters stop at the height of an x reaches up to the
// type's top. A line taller than the type keeps its height: a line slanting
// across the page inks taller, and extraction reads it as one line only
// within its height.
void fill_type_height(TextLayerLine& l, double type_h) {
  const double h = l.y2 - l.y1;
  if (type_h <= 0 || h <= 0) return;
  if (!descends(l.text)) {
    if (h >= 0.9 * type_h) return;
    l.y2 += std::min(type_h - h, DESCENT * type_h);
    l.y1 = l.y2 - type_h;
  } else if (h < type_h && (!ascends(l.text) || h > 0.85 * type_h)) {
    l.y1 = l.y2 - type_h;
  }
}

// Words of one part laid into `lines` lines of about equal length, in order.
std::vector<std::string> balanced_lines(const std::vector<std::string>& words, size_t lines) {
  std::vector<std::string> out;
  if (words.empty()) return out;
  lines = std::clamp<size_t>(lines, 1, words.size());
  size_t total = 0;
  std::vector<size_t> ends;  // length up to the end of each word, spaces counted
  for (const auto& w : words) {
    total += (total ? 1 : 0) + text::length(w);
    ends.push_back(total);
  }
  size_t w = 0;
  for (size_t j = 0; j < lines; ++j) {
    const size_t left = lines - j;  // lines still to fill, this one included
    const double target = double(total) * double(j + 1) / double(lines);
    std::string line = words[w++];
    // Take the next word while it brings the line's end nearer the target and
    // leaves a word for every line still to come.
    while (w < words.size() && words.size() - w > left - 1) {
      const double now = std::fabs(double(ends[w - 1]) - target);
      const double next = std::fabs(double(ends[w]) - target);
      if (next > now && left > 1) break;
      line += " " + words[w++];
    }
    out.push_back(std::move(line));
  }
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// One non-blank part of a text (between line feeds): as written, its words,
// its length in characters.
struct Part {
  std::string text;
  std::vector<std::string> words;
  size_t length = 0;
};

std::vector<Part> parts_of(const std::string& text) {
  std::vector<Part> parts;
  size_t pos = 0;
  for (;;) {
    const size_t nl = text.find('\n', pos);
    Part part;
    part.text = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!is_blank_text(part.text)) {
      part.words = text::split_ws(part.text);
      if (part.words.empty()) part.words.push_back(layer_strip(part.text));
      part.length = part.words.size() - 1;
      for (const auto& w : part.words) part.length += text::length(w);
      parts.push_back(std::move(part));
    }
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return parts;
}

}  // namespace

std::optional<LineSize> page_line_size(const LayoutPage& lp) {
  // A paragraph is taken for one visual line when its box is no taller than
  // about twice the advance of its characters would make one line (two lines
  // of filled text stand over four times as tall).
  std::vector<double> advances, heights;
  for (const auto& e : lp.elements) {
    const auto p = element_as<Paragraph>(e);
    if (!p || kind_of(e) != "paragraph") continue;
    const auto parts = parts_of(p->text);
    const double w = double(p->right) - p->left, h = double(p->bottom) - p->top;
    if (parts.size() != 1 || parts[0].length < 8 || w <= 0 || h <= 0) continue;
    const double advance = w / double(parts[0].length);
    if (h / advance >= 3.0) continue;
    advances.push_back(advance);
    heights.push_back(h);
  }
  if (advances.size() < 3) return std::nullopt;
  return LineSize{median(advances), median(heights)};
}

namespace {

// Lines of `np` parts laid into `lines` shares of a box: how many lines each
// part takes, as `takes` says, cut down (longest parts first) until they add
// up to no more than `lines`; every part keeps at least one.
void cap_lines(std::vector<size_t>& takes, size_t lines) {
  size_t total = 0;
  for (size_t t : takes) total += t;
  while (total > lines) {
    auto most = std::max_element(takes.begin(), takes.end());
    if (*most <= 1) break;
    --*most;
    --total;
  }
}

// A word of a block's text and whether a part (a line feed) ends after it.
struct Word {
  std::string text;
  size_t length = 0;
  bool part_end = false;
};

// The words laid on `widths.size()` lines in order, the line feeds of the text
// kept as line ends, each line as long as its width on the page allows: the
// break points that make the lines' lengths in characters nearest to their
// widths. Nothing when the words cannot fill every line.
std::optional<std::vector<std::pair<size_t, size_t>>> fit_words(const std::vector<Word>& words,
                                                                  const std::vector<double>& widths) {
  const size_t n = words.size(), m = widths.size();
  if (m == 0 || n < m || double(n) * double(n) * double(m) > 2e7) return std::nullopt;
  double chars = 0, room = 0;
  for (const auto& w : words) chars += double(w.length) + 1.0;
  for (double w : widths) room += w;
  if (room <= 0) return std::nullopt;
  const double per_px = (chars - 1.0) / room;
  constexpr double NONE = std::numeric_limits<double>::infinity();
  // best[r][i]: the least cost of the first i words on the first r lines.
  std::vector<std::vector<double>> best(m + 1, std::vector<double>(n + 1, NONE));
  std::vector<std::vector<size_t>> from(m + 1, std::vector<size_t>(n + 1, 0));
  best[0][0] = 0;
  for (size_t r = 1; r <= m; ++r) {
    for (size_t i = r; i <= n; ++i) {
      double len = -1.0;
      for (size_t j = i; j-- > r - 1;) {  // line r holds words j .. i-1
        if (j < i - 1 && words[j].part_end) break;  // a line feed inside the line
        len += double(words[j].length) + 1.0;
        if (best[r - 1][j] == NONE) continue;
        const double d = len - per_px * widths[r - 1];
        const double cost = best[r - 1][j] + d * d;
        if (cost < best[r][i]) {
          best[r][i] = cost;
          from[r][i] = j;
        }
      }
    }
  }
  if (best[m][n] == NONE) return std::nullopt;
  std::vector<std::pair<size_t, size_t>> out(m);
  for (size_t r = m, i = n; r > 0; --r) {
    out[r - 1] = {from[r][i], i};
    i = from[r][i];
  }
  return out;
}

// Each word about as long as its letters make it, beside the others (a
// character's width more or less for a short word); `first_short` tells
// whether the first word is far shorter than its letters make it, as when it
// was laid on a mark before it.
bool as_long_as_letters(const std::vector<WordSpan>& spans, const std::vector<size_t>& lengths,
                        bool* first_short = nullptr) {
  std::vector<double> per_char;
  for (size_t k = 0; k < lengths.size(); ++k)
    if (lengths[k] >= 3) per_char.push_back((spans[k].end - spans[k].start) / double(lengths[k]));
  if (per_char.empty()) return true;
  const double med = median(per_char);
  for (size_t k = 0; k < lengths.size(); ++k) {
    const double width = spans[k].end - spans[k].start, n = double(lengths[k]);
    if (width < n * med / 3.0 - med || width > 3.0 * n * med + med) return false;
  }
  if (first_short) *first_short = lengths[0] >= 3 && spans[0].end - spans[0].start < 0.4 * double(lengths[0]) * med;
  return true;
}

// Where the words of a line stand, from the page's ink, when the ink shows
// them plainly and each is about as long as its letters make it. A mark
// before the first word that recognition left out of the text (a list's
// bullet or dash, no wider than a few letters and apart from the first word)
// is passed over where the words cannot stand on the ink with it, or the
// first word would be laid on it: they stand after it.
std::vector<WordSpan> word_spans(const PageInk& ink, const TextLayerLine& line, bool ruled) {
  const auto words = text::split_ws(layer_strip(line.text));
  if (words.empty()) return {};
  std::vector<size_t> lengths;
  for (const auto& w : words) lengths.push_back(text::length(w));
  // The ink fills the line's box, as recognition boxed it around its words;
  // ink covering little of it is something else printed there.
  auto fills = [&](const std::vector<WordSpan>& spans) {
    return spans.back().end - spans.front().start >= 0.7 * (line.x2 - line.x1);
  };
  std::vector<WordSpan> plain;
  bool first_short = false;
  if (const auto spans = ink.words(line.x1, line.y1, line.x2, line.y2, line.tilt, lengths, ruled);
      spans && fills(*spans) && as_long_as_letters(*spans, lengths, &first_short))
    plain = *spans;
  if (!plain.empty() && !first_short) return plain;
  std::vector<size_t> marked = lengths;
  marked.insert(marked.begin(), 1);
  auto after = ink.words(line.x1, line.y1, line.x2, line.y2, line.tilt, marked, ruled);
  if (!after || !fills(*after)) return plain;
  const WordSpan mark = after->front();
  after->erase(after->begin());
  double letters = 0, width = 0;
  for (size_t k = 0; k < lengths.size(); ++k) {
    letters += double(lengths[k]);
    width += (*after)[k].end - (*after)[k].start;
  }
  // A mark stands apart from the first word as the words stand apart (a
  // letter's width for a single word): the first letter of a word is none.
  std::vector<double> gaps;
  for (size_t k = 0; k + 1 < after->size(); ++k) gaps.push_back((*after)[k + 1].start - (*after)[k].end);
  const double apart = gaps.empty() ? width / letters : median(gaps);
  if (mark.end - mark.start > 3.0 * width / letters || after->front().start - mark.end < 0.6 * apart) return plain;
  return as_long_as_letters(*after, lengths) ? *after : plain;
}

// A line of text whose ink breaks off for many times its height (a date at
// the left margin and a signature at the right, read by recognition as one
// line) is two lines of the page, cut where the break is: each part stands
// on its own ink, at its own height and slant, and its words are looked for
// in its own ink alone. The words go to the side whose letters they take
// about as wide as the other side's; a break that no cut between words fits
// so leaves the line whole.
std::vector<TextLayerLine> cut_at_break(const PageInk& ink, const TextLayerLine& line, double line_h) {
  const auto words = text::split_ws(layer_strip(line.text));
  const double h = line.y2 - line.y1;
  if (words.size() < 2 || h <= 0 || line.tilt != 0.0) return {line};
  const cv::Mat mask = ink.ink(line.x1, line.y1, line.x2, line.y2, 0.0, false, line_h);
  if (mask.empty()) return {line};
  std::vector<int> inked;
  cv::Mat any;  // each column's most ink, in one pass over the rows
  cv::reduce(mask, any, 0, cv::REDUCE_MAX);
  for (int x = 0; x < mask.cols; ++x)
    if (any.at<uchar>(0, x) > 0) inked.push_back(x);
  if (inked.empty()) return {line};
  // The widest break between inked columns.
  int from = 0, to = 0;
  for (size_t k = 1; k < inked.size(); ++k)
    if (inked[k] - inked[k - 1] > to - from) from = inked[k - 1] + 1, to = inked[k];
  if (to - from < 8.0 * std::max(h, line_h)) return {line};
  const double left_w = double(from - inked.front()), right_w = double(inked.back() + 1 - to);
  size_t best = 0;
  double best_off = 0;
  for (size_t k = 1; k < words.size(); ++k) {
    double left = double(k - 1), right = double(words.size() - k - 1);
    for (size_t i = 0; i < words.size(); ++i) (i < k ? left : right) += double(text::length(words[i]));
    const double off = std::fabs(std::log((left_w / left) / (right_w / right)));
    if (best == 0 || off < best_off) best = k, best_off = off;
  }
  if (best_off > std::log(1.6)) return {line};
  auto part = [&](size_t a, size_t b) {
    std::string text;
    for (size_t i = a; i < b; ++i) text += (i > a ? " " : "") + words[i];
    return text;
  };
  // Each part as tall as its own ink, its inner end a little into the break
  // (a point after the last word may be too small to count as ink across the
  // whole line's box).
  auto rows_of = [&](int a, int b) {
    const cv::Mat cols = mask.colRange(a, b);
    int top = 0, bottom = mask.rows - 1;
    while (top < bottom && cv::countNonZero(cols.row(top)) == 0) ++top;
    while (bottom > top && cv::countNonZero(cols.row(bottom)) == 0) --bottom;
    return std::make_pair(line.y1 + top, line.y1 + bottom + 1);
  };
  const double margin = std::min(0.5 * std::max(h, line_h), (to - from) / 4.0);
  const auto [ly1, ly2] = rows_of(inked.front(), from);
  const auto [ry1, ry2] = rows_of(to, inked.back() + 1);
  return {{line.x1, ly1, line.x1 + from + margin, ly2, part(0, best)},
          {line.x1 + to - margin, ry1, line.x2, ry2, part(best, words.size())}};
}

// The line step of every element. `text` is cut at line feeds; blank parts
// take no room. Each line of the page that the text stood on gets its own
// line, so that extraction reads the lines in order and each at its height.
//
// A paragraph of one part in a box one line tall is that line. Otherwise,
// with the page picture at hand, the lines are the rows of ink the box shows:
// the words go onto them in order, the line feeds kept, each row taking as
// many as its length holds. Without the picture, or when its rows cannot
// hold the text's parts, the box is shared: parts that fit its width take one
// line each and share the box's height equally; a part longer than a line of
// the box holds (judged from the page's own lines, `size`, or from the box)
// is wrapped into the lines it took, but never into more lines than the box
// holds at the page's line height. Lines of a cell then keep clear of the
// cell's sides, so that neighbouring cells' words are never read as one.
void _cell_lines(std::vector<TextLayerLine>& out, double cx1, double cy1, double cx2, double cy2,
                 const std::string& text, bool cell, const std::optional<LineSize>& size, const PageInk* ink) {
  std::vector<Part> parts = parts_of(text);
  if (parts.empty()) return;
  const double w = cx2 - cx1, h = cy2 - cy1;
  const size_t np = parts.size();
  const double line_h = size && size->height > 0 ? size->height : 0.0;
  const size_t first = out.size();
  // Each line that stands on a line of the page learns from the ink where
  // its words are and how it slants: a line that recognition boxed level but
  // that climbs or falls across the page (a photographed sheet, a page read
  // without deskew) fills its box corner to corner; it is laid on its own
  // row of ink, along that row's slant, at the height of its type.
  auto from_ink = [&] {
    if (!ink) return;
    if (!cell) {
      std::vector<TextLayerLine> cut;
      for (size_t j = first; j < out.size(); ++j)
        for (auto& l : cut_at_break(*ink, out[j], line_h)) cut.push_back(std::move(l));
      out.resize(first);
      for (auto& l : cut) out.push_back(std::move(l));
    }
    for (size_t j = first; j < out.size(); ++j) {
      TextLayerLine& l = out[j];
      if (l.tilt == 0.0) {
        // The line's own row: the one of the box's rows that holds most ink
        // (the rest are the ascenders and descenders of the lines around).
        const auto rows = ink->rows(l.x1, l.y1, l.x2, l.y2, line_h, cell);
        const auto own = std::max_element(rows.begin(), rows.end(),
                                          [](const InkRow& a, const InkRow& b) { return a.ink < b.ink; });
        if (own != rows.end() && std::fabs(own->tilt) >= MIN_OWN_TILT_DEG) {
          const double climb = (own->x1 - l.x1) * std::tan(own->tilt * std::numbers::pi / 180.0);
          l.y1 = own->y1 - climb;
          l.y2 = own->y2 - climb;
          l.tilt = own->tilt;
        }
      }
      l.words = word_spans(*ink, l, cell);
    }
  };

  // A paragraph is one line of the page when its box is one line tall, or
  // when its text is no longer than one line of its box holds: a box taller
  // than that is a line that slants across it.
  const bool one_tall = line_h > 0 && h < 1.5 * line_h;
  const bool one_long = size && size->advance > 0 && double(parts[0].length) * size->advance <= 1.3 * w;
  if (!cell && np == 1 && (one_tall || one_long)) {
    out.push_back({cx1, cy1, cx2, cy2, std::move(parts[0].text)});
    from_ink();
    return;
  }
  if (ink) {
    auto rows = ink->rows(cx1, cy1, cx2, cy2, line_h, cell);
    if (!cell && np == 1 && rows.size() <= 1) {
      out.push_back({cx1, cy1, cx2, cy2, std::move(parts[0].text)});
      from_ink();
      return;
    }
    std::vector<Word> words;
    for (const auto& p : parts) {
      for (const auto& wd : p.words) words.push_back({wd, text::length(wd), false});
      words.back().part_end = true;
    }
    // More rows than the text fills (a stamp, a signature, a speck of ink
    // over a short text): the text stands on those that hold most ink.
    if (size && size->advance > 0 && rows.size() > np) {
      double widest = 0, chars = double(np - 1);
      for (const auto& r : rows) widest = std::max(widest, r.x2 - r.x1);
      for (const auto& p : parts) chars += double(p.length);
      const size_t need = std::max(np, size_t(std::ceil(chars * size->advance / std::max(widest, 1.0) - 0.1)));
      if (need < rows.size()) {
        std::vector<size_t> order(rows.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rows[a].ink > rows[b].ink; });
        order.resize(need);
        std::sort(order.begin(), order.end());
        std::vector<InkRow> kept;
        for (size_t i : order) kept.push_back(rows[i]);
        rows = std::move(kept);
      }
    }
    std::vector<double> widths;
    for (const auto& r : rows) widths.push_back(r.x2 - r.x1);
    if (rows.size() >= np) {
      if (const auto fit = fit_words(words, widths)) {
        for (size_t r = 0; r < rows.size(); ++r) {
          const auto [a, b] = (*fit)[r];
          std::string line;
          // A part that stands on one row alone keeps its text as written.
          const bool whole = (a == 0 || words[a - 1].part_end) && words[b - 1].part_end;
          if (whole) {
            size_t k = 0;
            for (size_t i = 0; i < a; ++i) k += words[i].part_end ? 1 : 0;
            line = parts[k].text;
          } else {
            for (size_t i = a; i < b; ++i) line += (i > a ? " " : "") + words[i].text;
          }
          out.push_back({rows[r].x1, rows[r].y1, rows[r].x2, rows[r].y2, std::move(line), {}, rows[r].tilt});
        }
        from_ink();
        return;
      }
    }
  }

  std::vector<size_t> takes(np, 1);
  double pitch = 0;  // height of one line; 0 while the box is shared equally
  if (size && size->advance > 0 && size->height > 0) {
    // A cell's text keeps some room from the cell's rules.
    const double room = std::max(w - (cell ? 0.5 * size->height : 0.0), 0.5 * w);
    size_t lines = 0;
    for (size_t k = 0; k < np; ++k) {
      const double need = double(parts[k].length) * size->advance / room;
      takes[k] = std::max<size_t>(1, static_cast<size_t>(std::ceil(need - 0.05)));
    }
    // The box holds no more lines than its height makes room for.
    cap_lines(takes, std::max<size_t>(np, static_cast<size_t>(h / (0.9 * size->height))));
    for (size_t t : takes) lines += t;
    if (lines > np) {
      pitch = std::min(h / double(lines), 1.2 * size->height);
    } else {
      // Text of one line per part in a box taller than its type (a line that
      // climbs across a photographed page, a cell of a row that a neighbour
      // made tall) is laid as tall as its characters, in the middle of the
      // box: as tall as the box it reaches into the lines above and below,
      // and text extraction glues their words to its own. A paragraph's box
      // is as wide as its text, so its own characters tell a larger type.
      double type_h = size->height;
      if (!cell) {
        size_t longest = 0;
        for (const auto& p : parts) longest = std::max(longest, p.length);
        if (longest > 0) type_h = std::max(type_h, w / double(longest) * size->height / size->advance);
      }
      if (h / double(np) > 1.25 * type_h) pitch = type_h;
    }
  } else {
    // The fewest lines m such that, cut into m lines, the box holds them.
    auto fits = [&](size_t m, size_t n) {
      const double holds = w * PITCH_PER_CHAR * double(m) / h;
      return std::max<size_t>(1, static_cast<size_t>(std::nearbyint(double(n) / holds)));
    };
    size_t m = np;
    for (;; ++m) {
      size_t need = 0;
      for (const auto& p : parts) need += fits(m, p.length);
      if (need <= m || m >= std::max<size_t>(np, 64)) break;
    }
    size_t lines = 0;
    for (size_t k = 0; k < np; ++k) lines += takes[k] = fits(m, parts[k].length);
    if (lines > np) pitch = h / double(std::max(m, lines));
  }
  std::vector<std::string> lines;
  for (size_t k = 0; k < np; ++k) {
    if (takes[k] == 1) {
      lines.push_back(std::move(parts[k].text));  // as written
    } else {
      for (auto& l : balanced_lines(parts[k].words, takes[k])) lines.push_back(std::move(l));
    }
  }
  const double n = static_cast<double>(lines.size());
  const double band = pitch > 0 ? pitch : h / n;
  const double top = pitch > 0 ? cy1 + (h - band * n) / 2.0 : cy1;
  const double inset = cell ? std::min(0.15 * band, 0.05 * w) : 0.0;
  for (size_t j = 0; j < lines.size(); ++j) {
    const double jj = static_cast<double>(j);
    // Equal shares of the box are computed as the box's own fractions.
    const double y1 = pitch > 0 ? top + band * jj : cy1 + (h * jj) / n;
    const double y2 = pitch > 0 ? top + band * (jj + 1) : cy1 + (h * (jj + 1)) / n;
    out.push_back({cx1 + inset, y1, cx2 - inset, y2, std::move(lines[j])});
  }
}

void paragraph_lines(std::vector<TextLayerLine>& out, const Paragraph& p, const std::optional<LineSize>& size,
                     const PageInk* ink) {
  if (is_blank_text(p.text)) return;
  const double l = p.left, t = p.top, r = p.right, b = p.bottom;
  if (l >= r || t >= b) return;
  _cell_lines(out, l, t, r, b, p.text, false, size, ink);
}

void table_lines(std::vector<TextLayerLine>& out, const Table& table, const std::optional<LineSize>& size,
                 const PageInk* ink) {
  if (!table.bbox || table.rows.empty()) return;
  const double bx1 = (*table.bbox)[0], by1 = (*table.bbox)[1], bx2 = (*table.bbox)[2], by2 = (*table.bbox)[3];
  const auto& ce = table.col_edges;
  const auto& re = table.row_edges;
  const size_t nr = table.rows.size();
  using Extent = std::pair<double, double>;
  // The extent of parts first .. end - 1 of an axis: from the edge list when
  // it reaches that far, else (for one part) from an even split of the box.
  auto extent = [](const std::optional<std::vector<double>>& edges, size_t first, size_t end, size_t parts,
                   double lo, double hi) -> std::optional<Extent> {
    if (edges && edges->size() > end) return Extent{(*edges)[first], (*edges)[end]};
    if (end != first + 1) return std::nullopt;
    return Extent{lo + ((hi - lo) * double(first)) / double(parts), lo + ((hi - lo) * double(end)) / double(parts)};
  };
  for (size_t r = 0; r < nr; ++r) {
    const auto& row = table.rows[r];
    const size_t nc = std::max<size_t>(row.size(), 1);
    for (size_t c = 0; c < row.size(); ++c) {
      const std::string& cell = row[c];
      if (is_blank_text(cell)) continue;  // moves no other cell
      // A merged cell's text stands across every column and row it spans.
      size_t c_end = c + 1, r_end = r + 1;
      if (table.h_spans)
        for (const auto& sp : *table.h_spans)
          if (sp[0] == int(r) && sp[1] == int(c) && sp[2] > int(c)) c_end = size_t(sp[2]) + 1;
      if (table.v_spans)
        for (const auto& sp : *table.v_spans)
          if (sp[0] == int(c) && sp[1] == int(r) && sp[2] > int(r)) r_end = size_t(sp[2]) + 1;
      const Extent x = extent(ce, c, c_end, nc, bx1, bx2).value_or(*extent(ce, c, c + 1, nc, bx1, bx2));
      const Extent y = extent(re, r, r_end, nr, by1, by2).value_or(*extent(re, r, r + 1, nr, by1, by2));
      if (x.second > x.first && y.second > y.first)
        _cell_lines(out, x.first, y.first, x.second, y.second, cell, true, size, ink);
    }
  }
}

void form_lines(std::vector<TextLayerLine>& out, const FormTable& form, const std::optional<LineSize>& size,
                const PageInk* ink) {
  if (form.xs.empty() || form.ys.empty()) return;
  const auto in = [](int i, const std::vector<double>& v) { return i >= 0 && static_cast<size_t>(i) < v.size(); };
  for (const auto& cell : form.cells) {
    if (!in(cell.c0, form.xs) || !in(cell.c1 + 1, form.xs) || !in(cell.r0, form.ys) || !in(cell.r1 + 1, form.ys))
      continue;
    const double x1 = form.xs[cell.c0], x2 = form.xs[cell.c1 + 1];
    const double y1 = form.ys[cell.r0], y2 = form.ys[cell.r1 + 1];
    std::string text;
    if (!cell.lines.empty()) {
      for (const auto& line : cell.lines) {
        if (line.text.empty()) continue;
        if (!text.empty()) text += '\n';
        text += line.text;
      }
    } else {
      text = cell.text;
    }
    if (is_blank_text(text) || x2 <= x1 || y2 <= y1) continue;
    _cell_lines(out, x1, y1, x2, y2, text, true, size, ink);
  }
}

// Neighbouring lines whose boxes overlap a little in height (lines that lean
// more than the page's deskew, as on a curved book page or a photograph) meet
// half way: text extraction takes words of two overlapping lines for one line
// and glues the end of one to a word of the other ("recognisedCity"). Lines
// overlapping by more than half the upper one's height are left alone.
void separate_neighbours(std::vector<TextLayerLine>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    for (size_t j = i + 1; j < lines.size(); ++j) {
      const bool i_above = lines[i].y1 + lines[i].y2 <= lines[j].y1 + lines[j].y2;
      TextLayerLine& up = i_above ? lines[i] : lines[j];
      TextLayerLine& down = i_above ? lines[j] : lines[i];
      if (std::min(up.x2, down.x2) <= std::max(up.x1, down.x1)) continue;  // side by side
      if (down.y1 >= up.y2 || down.y2 <= up.y2) continue;
      if (down.y1 <= (up.y1 + up.y2) / 2.0) continue;
      const double mid = (up.y2 + down.y1) / 2.0;
      up.y2 = mid;
      down.y1 = mid;
    }
  }
}

// Lines side by side on the page (columns, table cells, a label and its
// value) keep a clear gap between them: text extraction reads words closer
// than about the type's height as one line, and a block of text as wide as
// the nearest words beside it, so that two columns with a narrow gutter
// would be read across, line by line. The facing ends draw back until the
// gap is wide enough, each by no more than a quarter of the word at that end.
void keep_apart(std::vector<TextLayerLine>& lines) {
  // How far each line's facing ends draw back: the most any neighbour asks
  // for, each end once.
  std::vector<double> back_end(lines.size(), 0.0), back_start(lines.size(), 0.0);
  for (size_t i = 0; i < lines.size(); ++i) {
    for (size_t j = 0; j < lines.size(); ++j) {
      const TextLayerLine &a = lines[i], &b = lines[j];
      if (i == j || b.x1 < a.x2) continue;  // b stands right of a
      const double ha = a.y2 - a.y1, hb = b.y2 - b.y1;
      // Lines a row apart count as well: extraction pulls a line into the
      // block of the lines beside it (a column's paragraph) while its start
      // lies within a type's height of that block's edge, whichever of the
      // block's rows it stands by.
      if (std::max(a.y1, b.y1) - std::min(a.y2, b.y2) >= std::max(ha, hb)) continue;
      const double need = MIN_SIDE_GAP * std::max(ha, hb) - (b.x1 - a.x2);
      if (need <= 0) continue;
      // How far each end may draw back: a quarter of its word, or of the
      // line when its words' places are not known.
      const double most_a = 0.25 * (a.words.empty() ? a.x2 - a.x1 : a.words.back().end - a.words.back().start);
      const double most_b = 0.25 * (b.words.empty() ? b.x2 - b.x1 : b.words.front().end - b.words.front().start);
      back_end[i] = std::max(back_end[i], std::min(need / 2.0, most_a));
      back_start[j] = std::max(back_start[j], std::min(need / 2.0, most_b));
    }
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    TextLayerLine& l = lines[i];
    if (l.words.empty()) {
      l.x2 -= back_end[i];
      l.x1 += back_start[i];
    } else {
      l.words.back().end -= back_end[i];
      l.words.front().start += back_start[i];
    }
  }
}

// Paragraphs of one line each whose boxes lie on one printed line, one
// reaching over an end of the other (recognition read a line as two, the
// later box stretched across the earlier one's words): the later one keeps
// the part of its box the earlier leaves free. Two hidden texts laid over
// one stretch of a line run into each other, and extraction cuts both into
// pieces of words.
std::vector<Paragraph> clear_of_earlier(const LayoutPage& lp) {
  std::vector<Paragraph> out;
  for (const auto& e : lp.elements) {
    const auto p = kind_of(e) == "paragraph" ? element_as<Paragraph>(e) : nullptr;
    if (!p) continue;
    Paragraph mine = *p;
    const double h = double(mine.bottom) - mine.top;
    const bool one_line = parts_of(mine.text).size() == 1;
    for (const auto& q : out) {
      const double hq = double(q.bottom) - q.top;
      if (!one_line || parts_of(q.text).size() != 1 || h <= 0 || hq <= 0 || std::max(h, hq) > 1.6 * std::min(h, hq))
        continue;
      const double shared = double(std::min(mine.bottom, q.bottom)) - std::max(mine.top, q.top);
      if (shared <= 0.5 * std::min(h, hq) || q.right <= mine.left || q.left >= mine.right) continue;
      const double slack = 0.5 * std::min(h, hq), width = double(mine.right) - mine.left;
      if (q.left <= mine.left + slack && q.right < mine.right && mine.right - q.right >= 0.2 * width)
        mine.left = q.right;
      else if (q.right >= mine.right - slack && q.left > mine.left && q.left - mine.left >= 0.2 * width)
        mine.right = q.left;
    }
    out.push_back(std::move(mine));
  }
  return out;
}

}  // namespace

std::vector<TextLayerLine> _layout_text_lines(const LayoutPage& lp, const PageInk* ink) {
  std::vector<TextLayerLine> out;
  const auto size = page_line_size(lp);
  const std::vector<Paragraph> paragraphs = clear_of_earlier(lp);
  size_t next_paragraph = 0;
  for (const auto& e : lp.elements) {
    const std::string& kind = kind_of(e);
    if (kind == "paragraph") {
      if (element_as<Paragraph>(e)) paragraph_lines(out, paragraphs[next_paragraph++], size, ink);
    } else if (kind == "table") {
      if (auto t = element_as<Table>(e)) table_lines(out, *t, size, ink);
    } else if (kind == "form_table") {
      if (auto f = element_as<FormTable>(e)) form_lines(out, *f, size, ink);
    }
  }
  if (ink) {
    // The height of the page's type: of the lines laid on its ink whose
    // letters reach from the height of capitals to below the baseline (the
    // boxes of one-line paragraphs stand taller than their type where the
    // lines slant across them).
    // A page with too few such lines (a table of figures and small words)
    // takes those that reach below the baseline.
    std::vector<double> heights, descending;
    for (const auto& l : out) {
      if (l.words.empty() || !descends(l.text)) continue;
      descending.push_back(l.y2 - l.y1);
      if (ascends(l.text)) heights.push_back(l.y2 - l.y1);
    }
    if (heights.size() < 3) heights = std::move(descending);
    if (heights.size() >= 3) {
      const double type_h = median(heights);
      for (auto& l : out)
        if (!l.words.empty()) fill_type_height(l, type_h);
    }
  }
  separate_neighbours(out);
  if (ink) keep_apart(out);
  return out;
}

}  // namespace orvanta::textpass
