// Tesseract's words of a scan as the recogniser's page words: one line number
// per visual row of the page.
#include <algorithm>
#include <charconv>
#include <map>
#include <stdexcept>

#include "orvanta/blankforms/blankforms.hpp"

namespace orvanta::blankforms {

namespace {

// The parts are views into s, which must outlive them. Empty fields are kept, so positions still
// match the header, and an empty input gives one empty part.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t p = s.find(sep, start);
    if (p == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, p - start));
    start = p + 1;
  }
}

// The whole field has to be a number that fits T: an empty field, "12a" or an overflowing value
// throws.
template <class T>
T number(std::string_view s) {
  T v{};
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size())
    throw std::invalid_argument("Tesseract TSV: not a number: " + std::string(s));
  return v;
}

// One line as Tesseract numbered it, with the vertical extent of all its words. The words are
// pointers into the caller's vector, which must stay unchanged while the groups are in use.
struct LineGroup {
  std::array<int, 3> key{};
  int top = 0;
  int bottom = 0;
  std::vector<const TessWord*> words;
};

}  // namespace

std::vector<TessWord> tess_words_from_tsv(std::string_view tsv) {
  std::vector<std::string_view> lines = split(tsv, '\n');
  if (lines.empty()) throw std::invalid_argument("Tesseract TSV: empty");
  // Columns are found by name, so their order in the table does not matter, but each one asked for
  // must be there.
  auto col = [&](const std::vector<std::string_view>& head, std::string_view name) {
    const auto it = std::find(head.begin(), head.end(), name);
    if (it == head.end()) throw std::invalid_argument("Tesseract TSV: no column " + std::string(name));
    return static_cast<size_t>(it - head.begin());
  };
  std::string_view h = lines[0];
  if (!h.empty() && h.back() == '\r') h.remove_suffix(1);
  const auto head = split(h, '\t');
  const size_t c_level = col(head, "level"), c_block = col(head, "block_num"), c_par = col(head, "par_num"),
               c_line = col(head, "line_num"), c_left = col(head, "left"), c_top = col(head, "top"),
               c_w = col(head, "width"), c_h = col(head, "height"), c_conf = col(head, "conf"),
               c_text = col(head, "text");
  std::vector<TessWord> out;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view l = lines[i];
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (l.empty()) continue;
    const auto f = split(l, '\t');
    // One field fewer than the header is accepted, for rows that leave out the text at the end;
    // anything shorter is an error.
    if (f.size() < head.size() - 1) throw std::invalid_argument("Tesseract TSV: short row");
    // Level 5 marks words; the page, block, paragraph and line rows above that level are skipped
    // before their other numbers are parsed.
    if (number<int>(f[c_level]) != 5 || c_text >= f.size()) continue;
    std::string_view text = f[c_text];
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) continue;
    TessWord w;
    const int left = number<int>(f[c_left]), top = number<int>(f[c_top]);
    // Width and height become the right and bottom edges: left 100 and width 40 give a right edge
    // of 140.
    w.box = {left, top, left + number<int>(f[c_w]), top + number<int>(f[c_h])};
    w.text = std::string(text);
    // Read more leniently than the other numbers: a confidence that cannot be parsed stays -1 and
    // gives a score of -0.01 instead of an error, while 96.5 gives 0.965.
    double conf = -1;
    std::from_chars(f[c_conf].data(), f[c_conf].data() + f[c_conf].size(), conf);
    w.score = conf / 100.0;
    w.key = {number<int>(f[c_block]), number<int>(f[c_par]), number<int>(f[c_line])};
    out.push_back(std::move(w));
  }
  return out;
}

std::vector<PageWord> page_words_from_tess(const std::vector<TessWord>& words) {
  std::vector<LineGroup> lines;
  std::map<std::array<int, 3>, size_t> index;
  for (const auto& w : words) {
    // The current size is the index the new group is about to get, so a fresh key must be followed
    // at once by exactly one push_back.
    const auto [at, fresh] = index.try_emplace(w.key, lines.size());
    if (fresh) lines.push_back({w.key, w.box[1], w.box[3], {}});
    LineGroup& g = lines[at->second];
    g.top = std::min(g.top, w.box[1]);
    g.bottom = std::max(g.bottom, w.box[3]);
    g.words.push_back(&w);
  }
  // The sum of top and bottom orders the lines by vertical centre without a division, so rows are
  // built from the top of the page down.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const LineGroup& a, const LineGroup& b) { return a.top + a.bottom < b.top + b.bottom; });
  struct Row {
    int top, bottom;
    std::vector<const TessWord*> words;
  };
  std::vector<Row> rows;
  for (const auto& g : lines) {
    Row* home = nullptr;
    for (auto& r : rows) {
      const int overlap = std::min(r.bottom, g.bottom) - std::max(r.top, g.top);
      const int smaller = std::min(r.bottom - r.top, g.bottom - g.top);
      // A row from 100 to 120 and a line from 108 to 124 overlap by 12, with a smaller height of
      // 16, so they join; a line from 112 to 130 overlaps by 8 of 18 and opens its own row. The
      // floor of 1 keeps a line of no height from joining on an overlap of 0. The first row that
      // fits is taken, not the best one.
      if (overlap * 2 >= std::max(smaller, 1)) {
        home = &r;
        break;
      }
    }
    if (!home) {
      rows.push_back({g.top, g.bottom, {}});
      home = &rows.back();
    }
    // The row grows with each line it takes in, so later lines are measured against the joined
    // extent.
    home->top = std::min(home->top, g.top);
    home->bottom = std::max(home->bottom, g.bottom);
    home->words.insert(home->words.end(), g.words.begin(), g.words.end());
  }
  // Lines arrived by centre and joining may have moved a row's top, so rows are sorted again
  // before their index becomes the line number.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.top < b.top; });
  std::vector<PageWord> out;
  for (size_t r = 0; r < rows.size(); ++r) {
    auto ws = rows[r].words;
    std::stable_sort(ws.begin(), ws.end(), [](const TessWord* a, const TessWord* b) { return a->box[0] < b->box[0]; });
    for (size_t i = 0; i < ws.size(); ++i) {
      const TessWord& w = *ws[i];
      out.push_back({double(w.box[0]), double(w.box[1]), double(w.box[2]), double(w.box[3]), w.text, w.key[0],
                     static_cast<int>(r), static_cast<int>(i)});
    }
  }
  return out;
}

}  // namespace orvanta::blankforms
