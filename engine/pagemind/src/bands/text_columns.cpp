// Text columns: a stretch of running text whose lines leave a vertical
// gutter that no line crosses. Each column is one flow of its own; writing
// the stretch row by row would interleave the lines of the columns.
#include <algorithm>
#include <limits>

#include "bands/bands.hpp"
#include "bands/emit_util.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {
namespace {

constexpr int BIG = std::numeric_limits<int>::max();
constexpr int SMALL = std::numeric_limits<int>::min();

bool text_kind(const Element& e) {
  const auto& k = kind_of(e);
  return k == "paragraph" || k == "picture";
}

double median_line_h(const std::vector<BandRow>& rows) {
  std::vector<double> hs;
  for (const auto& r : rows)
    for (const auto& e : r)
      if (kind_of(e.element) == "paragraph") hs.push_back(std::max(1, e.box[3] - e.box[1]));
  return hs.empty() ? 10.0 : detail::median_of(hs);
}

// The horizontal extents of all boxes merged wherever the space between two
// of them is narrower than a gutter.
std::vector<ColumnInterval> covered_runs(const std::vector<BandRow>& rows, double min_gutter) {
  std::vector<ColumnInterval> ext;
  for (const auto& r : rows)
    for (const auto& e : r) ext.emplace_back(e.box[0], std::max(e.box[0], e.box[2]));
  std::sort(ext.begin(), ext.end());
  std::vector<ColumnInterval> runs;
  for (const auto& [l, r] : ext) {
    if (!runs.empty() && l - runs.back().second < min_gutter)
      runs.back().second = std::max(runs.back().second, r);
    else
      runs.emplace_back(l, r);
  }
  return runs;
}

double min_gutter(const std::vector<BandRow>& rows, int page_w) {
  return std::max(detail::TEXT_GUTTER_H * median_line_h(rows), detail::TEXT_GUTTER_W * page_w);
}

// Index of the column holding the box's centre; columns never overlap.
size_t column_of(const std::vector<ColumnInterval>& cols, const BoxI& box) {
  const double cx = (box[0] + box[2]) / 2.0;
  for (size_t k = 0; k < cols.size(); ++k)
    if (cx <= cols[k].second) return k;
  return cols.size() - 1;
}

// The set of columns a row has entries in, as a bit mask.
unsigned sides_of(const std::vector<ColumnInterval>& cols, const BandRow& row) {
  unsigned m = 0;
  for (const auto& e : row) m |= 1u << column_of(cols, e.box);
  return m;
}

bool one_side(unsigned mask) { return mask != 0 && (mask & (mask - 1)) == 0; }

// Whether the text begins with a small letter: a line that carries on the
// sentence of the line above.
bool starts_small(const std::string& text) {
  const std::u32string t = text::to_u32(text::strip(text));
  return !t.empty() && text::is_lower(t.front());
}

// Every column holds running text: several lines of several words each,
// most of them reaching the column's right edge, and some line after its
// first carrying on a sentence (beginning with a small letter). Label and
// value blocks fail here: their labels are a word or two, of uneven
// lengths; so do the halves of a signature block whose blanks the photo
// lost (lines of even length, each a labelled line of its own).
bool running_text(const std::vector<BandRow>& rows, const std::vector<ColumnInterval>& cols, int page_w) {
  for (const auto& [l, r] : cols)
    if (r - l < detail::TEXT_COL_MIN_W * page_w) return false;
  for (size_t k = 0; k < cols.size(); ++k) {
    std::vector<double> words;
    size_t full = 0;
    bool carried_on = false;
    const double reach = cols[k].second - detail::TEXT_COL_FULL * (cols[k].second - cols[k].first);
    for (const auto& r : rows) {
      size_t n = 0;
      int right = 0, left = BIG;
      bool small = false;
      for (const auto& e : r)
        if (column_of(cols, e.box) == k)
          if (auto p = element_as<Paragraph>(e.element)) {
            n += text::split_ws(p->text).size();
            right = std::max(right, e.box[2]);
            if (e.box[0] < left) left = e.box[0], small = starts_small(p->text);
          }
      if (n == 0) continue;
      carried_on = carried_on || (!words.empty() && small);
      words.push_back(static_cast<double>(n));
      full += right >= reach;
    }
    if (!carried_on) return false;
    if (words.size() < static_cast<size_t>(detail::TEXT_COL_MIN_LINES)) return false;
    if (detail::median_of(words) < detail::TEXT_COL_MIN_WORDS) return false;
    if (2 * full < words.size()) return false;
  }
  return true;
}

// Whether the text holds a typed blank: a run of three underscores or more.
bool has_blank(const std::string& text) { return text.find("___") != std::string::npos; }

// Every column ends in a signature of its own: its last line holds a typed
// blank and none of its lines above does (an act's halves: a party, its
// company, a position, the blank with the name). A grid of fields has a
// blank in every line.
bool signed_halves(const std::vector<BandRow>& rows, const std::vector<ColumnInterval>& cols) {
  std::vector<std::vector<bool>> blanks(cols.size());
  for (const auto& r : rows) {
    std::vector<int> line(cols.size(), -1);
    for (const auto& e : r)
      if (auto p = element_as<Paragraph>(e.element)) {
        int& b = line[column_of(cols, e.box)];
        b = std::max(b, int(has_blank(p->text)));
      }
    for (size_t k = 0; k < cols.size(); ++k)
      if (line[k] >= 0) blanks[k].push_back(line[k] > 0);
  }
  return std::all_of(blanks.begin(), blanks.end(), [](const std::vector<bool>& b) {
    return b.size() >= 2 && b.back() && std::none_of(b.begin(), b.end() - 1, [](bool x) { return x; });
  });
}

// Blocks of lines side by side: the halves of a signature block, the status
// box of a form beside its header lines, a sender's block beside the
// addressee's. Every column holds lines of its own (BLOCK_MIN_LINES or
// more). Labels beside their values are no blocks: there nearly every row
// has a text in each column, and the labels are a word or two; where rows
// pair up so, every column must be as wide as a text column. Short lines
// that pair up are blocks still where each column ends in a signature of
// its own.
bool side_blocks(const std::vector<BandRow>& rows, const std::vector<ColumnInterval>& cols, int page_w) {
  std::vector<std::vector<double>> words(cols.size());
  size_t paired = 0, text_rows = 0;
  for (const auto& r : rows) {
    std::vector<size_t> n(cols.size(), 0);
    for (const auto& e : r)
      if (auto p = element_as<Paragraph>(e.element)) n[column_of(cols, e.box)] += text::split_ws(p->text).size();
    size_t sides = 0;
    for (size_t k = 0; k < cols.size(); ++k)
      if (n[k] > 0) {
        words[k].push_back(static_cast<double>(n[k]));
        ++sides;
      }
    if (sides == 0) continue;
    ++text_rows;
    paired += sides == cols.size();
  }
  // Each block holds lines, not single words: one of them at least a phrase.
  for (const auto& w : words)
    if (w.size() < static_cast<size_t>(detail::BLOCK_MIN_LINES) ||
        *std::max_element(w.begin(), w.end()) < detail::BLOCK_PHRASE_WORDS)
      return false;
  // Rows that pair up read across: labels beside values, or a column too
  // narrow to be a block of its own.
  const bool rows_pair = paired >= detail::BLOCK_PAIRED * double(text_rows);
  const double least_w = rows_pair ? detail::TEXT_COL_MIN_W : detail::BLOCK_COL_MIN_W;
  for (const auto& [l, r] : cols)
    if (r - l < least_w * page_w) return false;
  if (rows_pair && signed_halves(rows, cols)) return true;
  for (size_t k = 0; k + 1 < cols.size(); ++k)
    if (rows_pair && detail::median_of(words[k]) <= detail::BLOCK_LABEL_WORDS) return false;
  return true;
}

}  // namespace

bool _band_side_blocks(const std::vector<BandRow>& rows, int page_w) {
  auto cols = _band_text_columns(rows, page_w);
  if (cols.empty()) return false;
  // Beside a table, its lines alone tell running text from blocks of lines.
  if (!_band_beside_table_columns(rows, page_w).empty()) {
    std::vector<bool> lines(cols.size(), false);
    for (const auto& r : rows)
      for (const auto& e : r)
        if (kind_of(e.element) == "paragraph") lines[column_of(cols, e.box)] = true;
    std::vector<ColumnInterval> text;
    for (size_t k = 0; k < cols.size(); ++k)
      if (lines[k]) text.push_back(cols[k]);
    cols = std::move(text);
  }
  return !running_text(rows, cols, page_w);
}

std::vector<ColumnInterval> _band_text_columns(const std::vector<BandRow>& rows, int page_w) {
  if (rows.empty()) return {};
  for (const auto& r : rows)
    for (const auto& e : r)
      if (!text_kind(e.element)) {
        if (kind_of(e.element) != "table") return {};
        auto side = _band_table_columns(rows, page_w);
        return side.empty() ? _band_beside_table_columns(rows, page_w) : side;
      }
  const auto cols = covered_runs(rows, min_gutter(rows, page_w));
  if (cols.size() < 2 || cols.size() > static_cast<size_t>(detail::BAND_MAX_COLS)) return {};
  if (running_text(rows, cols, page_w) || side_blocks(rows, cols, page_w)) return cols;
  return {};
}

std::vector<std::pair<size_t, size_t>> _text_column_runs(const std::vector<BandRow>& rows,
                                                         const std::vector<std::string>& modes, int page_w) {
  std::vector<std::pair<size_t, size_t>> out;
  auto text_row = [&](size_t i) {
    if (modes[i] != "flow" && modes[i] != "grid") return false;
    for (const auto& e : rows[i])
      if (!text_kind(e.element)) return false;
    return true;
  };
  size_t i = 0;
  while (i < rows.size()) {
    if (!text_row(i)) {
      ++i;
      continue;
    }
    // The longest run from row i whose boxes still leave a gutter; rows of
    // one side only may open it before the other side starts.
    size_t end = i;  // exclusive; i means none
    for (size_t j = i; j < rows.size() && text_row(j); ++j) {
      const std::vector<BandRow> run(rows.begin() + static_cast<long>(i), rows.begin() + static_cast<long>(j) + 1);
      if (covered_runs(run, min_gutter(run, page_w)).size() >= 2)
        end = j + 1;
      else if (end > i)
        break;
    }
    size_t a = i, b = end;
    if (b - a >= 3) {
      std::vector<BandRow> run(rows.begin() + static_cast<long>(a), rows.begin() + static_cast<long>(b));
      const auto cols = covered_runs(run, min_gutter(run, page_w));
      if (cols.size() >= 2) {
        std::vector<unsigned> sides;
        for (const auto& r : run) sides.push_back(sides_of(cols, r));
        // Top and bottom of each column's text.
        std::vector<int> col_top(cols.size(), BIG), col_bottom(cols.size(), SMALL);
        for (const auto& r : run)
          for (const auto& e : r) {
            const size_t k = column_of(cols, e.box);
            col_top[k] = std::min(col_top[k], e.box[1]);
            col_bottom[k] = std::max(col_bottom[k], e.box[3]);
          }
        auto others = [&](unsigned mask, bool top) {
          int v = top ? BIG : SMALL;
          for (size_t k = 0; k < cols.size(); ++k)
            if (!(mask & (1u << k))) v = top ? std::min(v, col_top[k]) : std::max(v, col_bottom[k]);
          return v;
        };
        auto row_top = [](const BandRow& r) {
          int v = BIG;
          for (const auto& e : r) v = std::min(v, e.box[1]);
          return v;
        };
        auto row_bottom = [](const BandRow& r) {
          int v = SMALL;
          for (const auto& e : r) v = std::max(v, e.box[3]);
          return v;
        };
        // A row over the columns, set off from them by a blank line, with a
        // piece standing off the left edges of its column's lines (two
        // fields of a form's row over its signature block) is a row of its
        // own: the run starts under it.
        const double med_h = median_line_h(run);
        if (!one_side(sides[0]) && row_top(run[1]) - row_bottom(run[0]) > med_h) {
          const bool off = std::any_of(run[0].begin(), run[0].end(), [&](const RowEntry& e) {
            const size_t k = column_of(cols, e.box);
            for (size_t q = 1; q < run.size(); ++q)
              for (const auto& f : run[q])
                if (column_of(cols, f.box) == k && std::abs(f.box[0] - e.box[0]) <= 2 * med_h) return false;
            return true;
          });
          if (off) {
            ++i;
            continue;
          }
        }
        // A line of one side standing wholly above the other columns (the
        // end of the text above them) is no part of the columns.
        size_t lo = 0, hi = run.size();
        while (lo < hi && one_side(sides[lo]) && row_bottom(run[lo]) <= others(sides[lo], true)) ++lo;
        // Below the end of the other columns, a line of one side that keeps
        // the column's line pitch continues it (a longer column); one set off
        // by a blank line (a heading under the columns) ends the band.
        for (size_t k = lo + 1; k < hi; ++k) {
          if (!one_side(sides[k]) || row_top(run[k]) < others(sides[k], false)) continue;
          int prev_bottom = SMALL;
          for (size_t q = lo; q < k; ++q)
            for (const auto& e : run[q])
              if ((1u << column_of(cols, e.box)) == sides[k]) prev_bottom = std::max(prev_bottom, e.box[3]);
          if (prev_bottom != SMALL && row_top(run[k]) - prev_bottom > med_h) {
            hi = k;
            break;
          }
        }
        a += lo;
        b = a + (hi - lo);
        if (b - a >= 3) {
          run.assign(rows.begin() + static_cast<long>(a), rows.begin() + static_cast<long>(b));
          if (!_band_text_columns(run, page_w).empty()) {
            out.emplace_back(a, b);
            i = b;
            continue;
          }
        }
      }
    }
    ++i;
  }
  return out;
}

}  // namespace orvanta::pagemind
