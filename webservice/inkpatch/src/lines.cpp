// Text-line fragments from one Tesseract word pass, cut at column gaps, and
// their room and alignment on the page.
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include <opencv2/imgproc.hpp>

#include "detail.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::inkpatch {

std::pair<cv::Mat, int> _for_ocr(const cv::Mat& img, int dpi, int min_long, double factor) {
  if (std::max(img.cols, img.rows) >= min_long) return {img, dpi};
  cv::Mat out;
  const int w = static_cast<int>(img.cols * factor);
  const int h = static_cast<int>(img.rows * factor);
  cv::resize(img, out, cv::Size(std::max(w, 1), std::max(h, 1)), 0, 0, cv::INTER_LANCZOS4);
  return {out, static_cast<int>(dpi * factor)};
}

std::vector<TsvRow> parse_tsv(const std::string& tsv) {
  std::vector<TsvRow> rows;
  std::istringstream in(tsv);
  std::string line;
  bool header = true;
  auto to_int = [](const std::string& s) {
    const auto v = parse_int(s);
    return v && *v >= INT_MIN && *v <= INT_MAX ? static_cast<int>(*v) : 0;
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header) {
      header = false;
      if (line.rfind("level", 0) == 0) continue;
    }
    std::vector<std::string> cols;
    size_t pos = 0;
    for (int k = 0; k < 11; ++k) {
      const size_t tab = line.find('\t', pos);
      if (tab == std::string::npos) break;
      cols.push_back(line.substr(pos, tab - pos));
      pos = tab + 1;
    }
    if (cols.size() < 11) continue;
    cols.push_back(line.substr(pos));  // the text may hold anything but a tab
    TsvRow r;
    r.block = to_int(cols[2]);
    r.par = to_int(cols[3]);
    r.line = to_int(cols[4]);
    r.left = to_int(cols[6]);
    r.top = to_int(cols[7]);
    r.width = to_int(cols[8]);
    r.height = to_int(cols[9]);
    r.conf = cols[10];
    r.text = cols[11];
    rows.push_back(std::move(r));
  }
  return rows;
}

std::vector<std::vector<WordBox>> _segments(const std::vector<WordBox>& ws) {
  if (ws.size() < 2) return {ws};
  std::vector<double> gaps, pos_gaps, heights;
  for (size_t i = 0; i + 1 < ws.size(); ++i) {
    const double g = ws[i + 1].left - (ws[i].left + ws[i].width);
    gaps.push_back(g);
    if (g > 0) pos_gaps.push_back(g);
  }
  for (const auto& w : ws) heights.push_back(w.height);
  const double mg = pos_gaps.empty() ? 0.0 : median_of(pos_gaps);
  const double mh = median_of(heights);
  const double thr = std::max({3.0 * mg, 2.0 * mh, 10.0});
  std::vector<std::vector<WordBox>> out{{ws[0]}};
  for (size_t i = 0; i < gaps.size(); ++i) {
    if (gaps[i] >= thr) out.emplace_back();
    out.back().push_back(ws[i + 1]);
  }
  return out;
}

namespace {

// A round list bullet that Tesseract read as a sign ("®", "©", "°") or as a
// full stop: one glyph without a letter or digit, outside ASCII but for the
// full stop (an asterisk or an @ may be the page's own), about square, a
// quarter to 0.6 of the line's height (a sign that stands as high as the
// capitals is no bullet), in the middle of the line (where a full stop never
// stands) and at most two line heights before the next word. The line is the
// next word's middle and the typical height of the words: on a tilted line
// the fragment's box is taller than the line where the bullet stands.
bool bullet_read_as_sign(const std::vector<WordBox>& frag) {
  if (frag.size() < 2) return false;
  const WordBox& w = frag[0];
  const WordBox& next = frag[1];
  const std::u32string cps = orvanta::text::to_u32(w.text);
  if (cps.size() != 1 || (cps[0] < 0x80 && cps[0] != U'.') || cps[0] == U'•' || orvanta::text::is_alnum(cps[0]))
    return false;
  std::vector<double> heights;
  for (size_t k = 1; k < frag.size(); ++k) heights.push_back(frag[k].height);
  const double row_h = median_of(heights);
  if (w.width <= 0 || w.height <= 0 || row_h <= 0) return false;
  const double top = next.top + next.height / 2.0 - row_h / 2;
  const double aspect = static_cast<double>(w.width) / w.height;
  const double size = w.height / row_h;
  const double middle = (w.top + w.height / 2.0 - top) / row_h;
  const int gap = next.left - (w.left + w.width);
  return aspect >= 0.6 && aspect <= 1.6 && size >= 0.25 && size <= 0.6 && middle >= 0.2 && middle <= 0.75 &&
         gap >= 0 && gap <= 2 * row_h;
}

}  // namespace

using LineKey = std::tuple<int, int, int>;  // block, paragraph, line
using LineGroups = std::map<LineKey, std::pair<std::vector<WordBox>, std::vector<double>>>;  // words, confidences

namespace {

// Where a line's words stand: the band of their typical top and bottom, their
// typical height, the median positive gap between neighbours (none with a
// single word) and the left of the first and the right of the last.
struct Row {
  double top = 0, bottom = 0, height = 0;
  std::vector<double> gaps;
  int first = INT_MAX, last = INT_MIN;
  const WordBox* head = nullptr;  // the leftmost word
  const WordBox* tail = nullptr;  // the word reaching furthest right
};
Row row_of(const std::vector<WordBox>& ws) {
  Row r;
  std::vector<double> tops, bottoms, heights;
  for (const auto& o : ws) {
    tops.push_back(o.top), bottoms.push_back(o.top + o.height), heights.push_back(o.height);
    if (o.left < r.first) r.first = o.left, r.head = &o;
    if (o.left + o.width > r.last) r.last = o.left + o.width, r.tail = &o;
  }
  std::vector<WordBox> sorted = ws;
  std::sort(sorted.begin(), sorted.end(), [](const WordBox& a, const WordBox& b) { return a.left < b.left; });
  for (size_t i = 0; i + 1 < sorted.size(); ++i) {
    const int gap = sorted[i + 1].left - (sorted[i].left + sorted[i].width);
    if (gap > 0) r.gaps.push_back(gap);
  }
  if (!ws.empty()) r.top = median_of(tops), r.bottom = median_of(bottoms), r.height = median_of(heights);
  return r;
}

// The rows two boxes share, against the lower of them.
double overlap_share(double top_a, double bottom_a, double top_b, double bottom_b) {
  const double low = std::min(bottom_a - top_a, bottom_b - top_b);
  return low > 0 ? (std::min(bottom_a, bottom_b) - std::max(top_a, top_b)) / low : 0.0;
}

// Tesseract now and then makes a block of one word that stands at the start
// or the end of a line of another block, on its baseline and a word space
// away ("Ильич," before the rest of its line): the editor would open the line
// without it. Such a word joins the line. The line's row is the band of its
// words' typical top and bottom; the word must lie mostly within it, be no
// taller than half again its typical word, and stand at most two of the
// line's word spaces from its end (a line of one word: 0.6 of its height).
void join_lone_words(std::vector<LineKey>& order, LineGroups& groups) {
  std::map<int, size_t> block_words;
  for (const auto& [key, g] : groups) block_words[std::get<0>(key)] += g.first.size();
  std::vector<LineKey> gone;
  for (const auto& key : order) {
    auto& lone = groups[key];
    if (block_words[std::get<0>(key)] != 1 || lone.first.size() != 1) continue;
    const WordBox& w = lone.first[0];
    LineKey best{};
    int best_gap = INT_MAX;
    for (const auto& [other, g] : groups) {
      if (std::get<0>(other) == std::get<0>(key) || g.first.empty()) continue;
      if (std::find(gone.begin(), gone.end(), other) != gone.end()) continue;
      const Row row = row_of(g.first);
      const double h = row.height;
      if (h <= 0 || w.height > 1.5 * h ||
          overlap_share(row.top, row.bottom, w.top, w.top + w.height) < 0.6)
        continue;
      const double limit = row.gaps.empty() ? 0.6 * h : 2.0 * median_of(row.gaps);
      const int gap = w.left + w.width <= row.first ? row.first - (w.left + w.width) : w.left - row.last;
      if (gap < 0 || gap > limit || gap >= best_gap) continue;
      best = other, best_gap = gap;
    }
    if (best_gap == INT_MAX) continue;
    auto& line = groups[best];
    line.first.push_back(w);
    line.second.push_back(lone.second[0]);
    gone.push_back(key);
  }
  for (const auto& key : gone) {
    groups.erase(key);
    order.erase(std::find(order.begin(), order.end(), key));
  }
}

// Whether a word of another line on the rows just above or below a gap
// (within two and a half line heights of `row_mid`) runs across the gap's middle.
// Running text goes on over the place where a bent line came apart; a
// column's gutter or a table's rule parts the lines above and below at the
// same place, and words of a justified column stand further apart than the
// gutter beside them.
bool gap_crossed(const LineGroups& groups, const LineKey& a, const LineKey& b, double gap_mid, double row_mid,
                 double h) {
  for (const auto& [key, g] : groups) {
    if (key == a || key == b) continue;
    for (const auto& w : g.first) {
      const double off = std::abs(w.top + w.height / 2.0 - row_mid);
      if (off > 0.6 * h && off <= 2.5 * h && w.left < gap_mid && w.left + w.width > gap_mid) return true;
    }
  }
  return false;
}

// A line of a photographed sheet that the perspective bends, or a turned
// line, may come back from Tesseract in pieces, each a line of its own (of
// one block or of several) though they stand on one baseline a word space
// apart ("дальнейшем" / "«Наймодатель», с одной стороны," / "и гражданка
// ..."): the editor would open a third of the line. Two such lines join when
// the second begins where the first ends: the words that meet share most of
// their rows, the lines' words are of one height (within half again), and
// the gap between them is at most half again the word space of the two
// lines (at least two spaces between them show it), and a word of the
// lines above or below runs across the gap (`gap_crossed`).
void join_split_lines(std::vector<LineKey>& order, LineGroups& groups, const RuledBetween& ruled) {
  for (bool joined = true; joined;) {
    joined = false;
    for (const auto& a : order) {
      for (const auto& b : order) {
        if (a == b) continue;
        auto& first = groups[a];
        auto& second = groups[b];
        if (first.first.empty() || second.first.empty()) continue;
        const Row ra = row_of(first.first), rb = row_of(second.first);
        const int gap = rb.first - ra.last;
        std::vector<double> spaces = ra.gaps;
        spaces.insert(spaces.end(), rb.gaps.begin(), rb.gaps.end());
        if (gap < 0 || spaces.size() < 2 || gap > 1.5 * median_of(spaces)) continue;
        if (std::max(ra.height, rb.height) > 1.5 * std::min(ra.height, rb.height)) continue;
        const WordBox &end = *ra.tail, &start = *rb.head;
        if (overlap_share(end.top, end.top + end.height, start.top, start.top + start.height) < 0.6) continue;
        if (ruled && ruled(end, start)) continue;
        // The gap where they meet, and the spaces next to it: a line that
        // Tesseract itself ran over a gutter (the next column's first word
        // read as the last of this line's) stops at that gutter too.
        const double h = std::max(ra.height, rb.height);
        const double row_mid = (end.top + end.height / 2.0 + start.top + start.height / 2.0) / 2;
        std::vector<WordBox> near = first.first;
        near.insert(near.end(), second.first.begin(), second.first.end());
        std::sort(near.begin(), near.end(), [](const WordBox& x, const WordBox& y) { return x.left < y.left; });
        const auto meet = std::find_if(near.begin(), near.end(), [&](const WordBox& w) { return w.left >= rb.first; });
        bool crossed = true;
        for (auto it = std::max(near.begin() + 1, meet - 1); it != near.end() && it <= meet + 1 && crossed; ++it) {
          const double left_end = (it - 1)->left + (it - 1)->width;
          if (it->left > left_end) crossed = gap_crossed(groups, a, b, (left_end + it->left) / 2, row_mid, h);
        }
        if (!crossed) continue;
        first.first.insert(first.first.end(), second.first.begin(), second.first.end());
        first.second.insert(first.second.end(), second.second.begin(), second.second.end());
        groups.erase(b);
        order.erase(std::find(order.begin(), order.end(), b));
        joined = true;
        break;
      }
      if (joined) break;
    }
  }
}

}  // namespace

bool _rule_between(const cv::Mat& img, const WordBox& left, const WordBox& right) {
  const int gx0 = left.left + left.width + 1, gx1 = right.left - 1;
  const int top = std::min(left.top, right.top), bottom = std::max(left.top + left.height, right.top + right.height);
  const int reach = (bottom - top) / 4;
  const int y0 = top - reach, y1 = bottom + reach;
  if (gx1 - gx0 < 1 || bottom - top < 4 || y0 < 0 || y1 > img.rows || gx0 < 0 || gx1 > img.cols) return false;
  // Paper and ink of the two words.
  const Box words{left.left, top, right.left + right.width, bottom};
  const Rgb paper = _paper_color(img, words, 2);
  const Rgb ink = _ink_color(img, words, paper);
  const double paper_l = lightness(paper), contrast = paper_l - lightness(ink);
  if (std::abs(contrast) < 32) return false;
  // A rule that a photo shows aslant may move a few pixels across the rows:
  // a column counts as ink in a row where a pixel beside it is.
  constexpr int SLANT = 2;
  for (int x = gx0; x < gx1; ++x) {
    int inked = 0;
    for (int y = y0; y < y1; ++y) {
      const auto* row = img.ptr<cv::Vec3b>(y);
      for (int dx = -SLANT; dx <= SLANT; ++dx) {
        const int xx = std::clamp(x + dx, gx0, gx1 - 1);
        if (_is_ink((row[xx][0] + row[xx][1] + row[xx][2]) / 3.0, paper_l, contrast)) {
          ++inked;
          break;
        }
      }
    }
    if (inked >= 0.95 * (y1 - y0)) return true;
  }
  return false;
}

std::vector<LineFragment> lines_from_rows(const std::vector<TsvRow>& rows, const RuledBetween& ruled) {
  using Key = LineKey;
  std::vector<Key> order;
  LineGroups groups;
  for (const auto& r : rows) {
    const std::string text = orvanta::text::strip(r.text);
    double c = parse_real(r.conf).value_or(-1.0);
    if (std::isnan(c)) c = -1.0;
    if (text.empty() || c < WORD_CONF_FLOOR) continue;
    const Key key{r.block, r.par, r.line};
    auto [it, fresh] = groups.try_emplace(key);
    if (fresh) order.push_back(key);
    it->second.first.push_back({r.left, r.top, r.width, r.height, text});
    it->second.second.push_back(c);
  }
  join_lone_words(order, groups);
  // The lines cut at their column gaps, then pieces of one bent line joined:
  // a joined line is not cut again, as the gaps that cut it are told from
  // its words' sizes, which the join changes (a bullet before a line joined
  // to its shorter words stood apart from it).
  std::vector<Key> piece_order;
  LineGroups pieces;
  std::map<Key, int> line_of;
  // A line that runs across the cells of a table is cut at their rules
  // first: a row of cells holding a word or two each stands so far apart
  // everywhere that no gap is wide beside the others.
  for (size_t k = 0; k < order.size(); ++k) {
    // Every fragment keeps the line recognition read it in.
    const int line = static_cast<int>(k);
    auto& [ws, confs] = groups[order[k]];
    std::stable_sort(ws.begin(), ws.end(), [](const WordBox& a, const WordBox& b) { return a.left < b.left; });
    // A cell that holds no letter or figure (a speck read as a full stop)
    // is no text to open on its own: it stays with the cell before it.
    auto text_in = [](const std::vector<WordBox>& cell) {
      for (const auto& w : cell)
        for (const char32_t c : orvanta::text::to_u32(w.text))
          if (orvanta::text::is_alnum(c)) return true;
      return false;
    };
    std::vector<std::vector<WordBox>> cells{{}};
    for (size_t k = 0; k < ws.size(); ++k) {
      if (k > 0 && ruled && ruled(ws[k - 1], ws[k])) cells.emplace_back();
      cells.back().push_back(ws[k]);
    }
    for (size_t k = cells.size(); k-- > 1;)
      if (!text_in(cells[k]) || !text_in(cells[k - 1])) {
        cells[k - 1].insert(cells[k - 1].end(), cells[k].begin(), cells[k].end());
        cells.erase(cells.begin() + static_cast<long>(k));
      }
    for (const auto& cell : cells)
      for (auto& frag : _segments(cell)) {
        const Key piece{static_cast<int>(piece_order.size()), 0, 0};
        piece_order.push_back(piece);
        line_of[piece] = line;
        pieces[piece] = {std::move(frag), confs};
      }
  }
  join_split_lines(piece_order, pieces, ruled);
  std::vector<LineFragment> out;
  for (const auto& key : piece_order) {
    auto& [frag, confs] = pieces[key];
    std::stable_sort(frag.begin(), frag.end(), [](const WordBox& a, const WordBox& b) { return a.left < b.left; });
    const double conf = median_of(confs);
    {
      int x0 = frag[0].left, y0 = frag[0].top, x1 = frag[0].left + frag[0].width,
          y1 = frag[0].top + frag[0].height;
      std::vector<std::string> texts;
      LineFragment f;
      for (const auto& w : frag) {
        x0 = std::min(x0, w.left);
        y0 = std::min(y0, w.top);
        x1 = std::max(x1, w.left + w.width);
        y1 = std::max(y1, w.top + w.height);
        texts.push_back(w.text);
        f.words.emplace_back(w.left, w.left + w.width);
      }
      if (x1 <= x0 || y1 <= y0) continue;
      // The editor shows the line's text in its field: a bullet shown there
      // as "®" is not what the page shows.
      if (bullet_read_as_sign(frag)) texts[0] = "•";
      f.bbox = {double(x0), double(y0), double(x1), double(y1)};
      f.text = orvanta::text::join(texts, " ");
      f.conf = conf;
      f.line = line_of[key];
      out.push_back(std::move(f));
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const LineFragment& a, const LineFragment& b) {
    if (a.bbox[1] != b.bbox[1]) return a.bbox[1] < b.bbox[1];
    return a.bbox[0] < b.bbox[0];
  });
  return out;
}

namespace {
// A Tesseract language list: names of language data joined by "+".
void check_lang(const std::string& lang) {
  for (char ch : lang) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                    ch == '_' || ch == '+' || ch == '-';
    if (!ok) throw std::invalid_argument("недопустимый язык распознавания: " + lang);
  }
  if (!lang.empty() && (lang[0] == '-' || lang[0] == '+'))
    throw std::invalid_argument("недопустимый язык распознавания: " + lang);
}
}  // namespace

std::vector<LineFragment> _lines(const cv::Mat& img, int dpi, const std::string& lang) {
  check_lang(lang);
  // A page a few pixels across holds no readable text; Tesseract is not asked.
  if (img.cols < 8 || img.rows < 8) return {};
  std::vector<std::string> args;
  if (!lang.empty()) args = {"-l", lang};
  args.insert(args.end(), {"--dpi", std::to_string(dpi), "-c", "preserve_interword_spaces=1", "tsv"});
  return lines_from_rows(parse_tsv(run_tesseract(img, args)),
                         [&](const WordBox& left, const WordBox& right) { return _rule_between(img, left, right); });
}

double _room_right(const std::vector<LineFragment>& boxes, size_t i, double page_w) {
  const auto& b = boxes.at(i).bbox;
  const double h = std::max(1.0, b[3] - b[1]);
  double limit = std::trunc(0.98 * page_w);
  for (size_t k = 0; k < boxes.size(); ++k) {
    if (k == i) continue;
    const auto& o = boxes[k].bbox;
    if (o[0] <= b[0]) continue;
    const double ov = std::min(b[3], o[3]) - std::max(b[1], o[1]);
    if (ov > 0.4 * h) limit = std::min(limit, o[0] - std::trunc(0.3 * h));
  }
  return std::max(b[2] - b[0], limit - b[0]);
}

std::string _align_of(double x1, double x2, double page_w) {
  if (x2 - x1 <= 0 || page_w <= 0) return "left";
  const double lm = x1 / page_w, rm = 1 - x2 / page_w, ws = (x2 - x1) / page_w;
  if (ws < 0.6 && lm > 0.08 && std::abs(lm - rm) <= std::max(0.015, 0.12 * std::max(lm, rm)))
    return "center";
  if (lm > 0.5 && rm < 0.06) return "right";
  return "left";
}

}  // namespace orvanta::inkpatch
