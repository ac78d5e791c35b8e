// Row rules of a drawn grid too faint for its line masks: the hairlines an
// office program draws between a table's rows, a pale grey a pixel thick,
// that a scan's blur and grain leave at a tenth of the paper's contrast. A
// grid without them holds each column of the table in one cell. Averaged
// along the row they run through, they stand out of the paper plainly.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "grids/grids.hpp"
#include "grids/page_image.hpp"

namespace orvanta::pagemind {

namespace {

// A rule is this much darker (grey levels, averaged along it) than the paper
// a few pixels above and below it.
constexpr double RIDGE_MIN = 6.0;
// Along a grid's width, a row rule darkens this share of its segments of
// this many pixels by this much.
constexpr int SEGMENT_PX = 24;
constexpr double SEGMENT_DIP = 4.0;
constexpr double RULE_SHARE = 0.75;
// A rule under some columns only runs along at least this many segments.
constexpr int PART_MIN_SEGMENTS = 4;
// ... and along at least this many character heights, this many pixels
// clear of the boxes of the words over it.
constexpr double PART_MIN_CHARS = 8.0;
constexpr int WORD_CLEAR_PX = 3;
// ... in a grid row this many character heights tall: two rows of text with
// their padding; a row taller than the most is a block of many lines (a
// form's header in small print), whose strokes run dark along a cell too.
constexpr double PART_ROW_MIN_CHARS = 3.0;
constexpr double PART_ROW_MAX_CHARS = 10.0;
// Two lines of one cell stand less than this many character heights apart,
// their middles at least this many.
constexpr double LINE_GAP_CHARS = 0.8;
constexpr double LINE_APART_CHARS = 0.6;
// Text on one side of a rule reaching further than this many character
// heights is of several lines.
constexpr double MANY_LINES_CHARS = 1.6;
// How far off a grid edge its rule is looked for at the grid's middle.
constexpr int EDGE_RULE_SHIFT_PX = 6;
// How far above and below a rule the paper beside it is measured, in pixels.
constexpr int BESIDE_PX = 4;
// A found rule stands this many character heights from a row edge the grid
// has, and a grid row this many character heights tall may hold one.
constexpr double FROM_EDGE_CHARS = 0.7;
constexpr double ROW_MIN_CHARS = 1.8;
// A "word" taller than this many character heights spans rows: a stretch of
// a column rule that the reader took for a letter, through which a row rule
// may well run.
constexpr double WORD_MAX_CHARS = 3.0;

// Rows (page y) where the profile dips by RIDGE_MIN below both sides.
std::vector<bool> ridges(const std::vector<double>& m) {
  std::vector<bool> out(m.size(), false);
  for (size_t y = BESIDE_PX; y + BESIDE_PX < m.size(); ++y) {
    const double above = m[y - BESIDE_PX], below = m[y + BESIDE_PX];
    if (m[y] <= m[y - 1] && m[y] <= m[y + 1] && std::min(above, below) - m[y] >= RIDGE_MIN) out[y] = true;
  }
  return out;
}

// Where the segments of `means` (the grey of a band, one column per segment)
// dip: 1 at a row darker (within a pixel) than the paper just above and below
// it, 0 elsewhere and where the band leaves no room above or below. Every
// rule tried through the band looks its segments up here.
cv::Mat dips_of(const cv::Mat& means) {
  cv::Mat dips = cv::Mat::zeros(means.size(), CV_8U);
  for (int y = BESIDE_PX + 1; y + BESIDE_PX + 2 <= means.rows; ++y) {
    const double* up = means.ptr<double>(y - 1);
    const double* row = means.ptr<double>(y);
    const double* down = means.ptr<double>(y + 1);
    const double* above = means.ptr<double>(y - BESIDE_PX - 1);
    const double* below = means.ptr<double>(y + BESIDE_PX + 1);
    uchar* out = dips.ptr<uchar>(y);
    for (int x = 0; x < means.cols; ++x)
      out[x] = std::min(above[x], below[x]) - std::min({up[x], row[x], down[x]}) >= SEGMENT_DIP;
  }
  return dips;
}

// How many of its dips each segment of `dips` holds above each row: row r of
// the result counts rows 0..r-1, so any rows of a segment are asked at once.
cv::Mat dips_above(const cv::Mat& dips) {
  cv::Mat counts = cv::Mat::zeros(dips.rows + 1, dips.cols, CV_32S);
  for (int y = 0; y < dips.rows; ++y) {
    const uchar* d = dips.ptr<uchar>(y);
    const int* prev = counts.ptr<int>(y);
    int* next = counts.ptr<int>(y + 1);
    for (int x = 0; x < dips.cols; ++x) next[x] = prev[x] + d[x];
  }
  return counts;
}

// The rows, off the row at the middle, that a rule drifting by `drift` rows
// from the first of `segments` segments to the last runs along at each
// segment's middle, rounded as a pixel row. The offset is rounded alone, half
// a row up: every row looked at lies below the page's top, where adding the
// whole row at the middle afterwards lands on the row that rounding the sum
// would.
std::vector<int> drift_rows(int segments, int drift) {
  const double mid = (segments - 1) / 2.0;
  std::vector<int> rows(static_cast<size_t>(segments));
  for (int x = 0; x < segments; ++x)
    rows[static_cast<size_t>(x)] = static_cast<int>(std::floor(drift * (x + 0.5 - mid) / std::max(1.0, 2 * mid) + 0.5));
  return rows;
}

// The rows of every drift from -drift_max to drift_max, by drift.
std::vector<std::vector<int>> drifts_rows(int segments, int drift_max) {
  std::vector<std::vector<int>> out;
  for (int drift = -drift_max; drift <= drift_max; ++drift) out.push_back(drift_rows(segments, drift));
  return out;
}

// Calls `on_dip(x)` for each segment x of `dips` (as dips_of finds them, of a
// band from page row `y0` down) along which a rule through row `at` at the
// band's middle, running along `rows` (as drift_rows gives them), runs darker
// than the paper just above and below it.
template <class OnDip>
void rule_dips(const cv::Mat& dips, int y0, int at, const std::vector<int>& rows, OnDip&& on_dip) {
  for (int x = 0; x < dips.cols; ++x) {
    const int yx = at - y0 + rows[static_cast<size_t>(x)];
    if (yx >= 0 && yx < dips.rows && dips.ptr<uchar>(yx)[x]) on_dip(x);
  }
}

int dipped_segments(const cv::Mat& dips, int y0, int at, const std::vector<int>& rows) {
  int dipped = 0;
  rule_dips(dips, y0, at, rows, [&](int) { ++dipped; });
  return dipped;
}

// How many segments of a band (`counts`, as dips_above gives them) dip
// anywhere that a rule through row `at` at the band's middle may run along
// at one of the drifts whose rows `rows` holds: no rule of those drifts
// dips along more.
int reachable_dips(const cv::Mat& counts, int y0, int at, const std::vector<std::vector<int>>& rows) {
  const std::vector<int>& first = rows.front();
  const std::vector<int>& last = rows.back();
  int reached = 0;
  for (int x = 0; x < counts.cols; ++x) {
    const size_t i = static_cast<size_t>(x);
    const int lo = std::max(0, at - y0 + std::min(first[i], last[i]));
    const int hi = std::min(counts.rows - 1, at - y0 + std::max(first[i], last[i]) + 1);
    reached += lo < hi && counts.ptr<int>(hi)[x] > counts.ptr<int>(lo)[x];
  }
  return reached;
}

// The grey of the page's rows y0..y1 over x0.., averaged segment by segment.
cv::Mat segment_means(const cv::Mat& gray, int y0, int y1, int x0, int segments) {
  cv::Mat means;
  cv::resize(gray(cv::Range(y0, y1), cv::Range(x0, x0 + segments * SEGMENT_PX)), means, cv::Size(segments, y1 - y0), 0,
             0, cv::INTER_AREA);
  means.convertTo(means, CV_64F);
  return means;
}

}  // namespace

std::vector<LineSeg> _add_faint_row_rules(GridEdges& grid, const cv::Mat& page, const std::vector<BoxF>& words,
                                          double char_h) {
  if (grid.row_edges.size() < 2 || grid.col_edges.size() < 2 || char_h < 4) return {};
  const cv::Mat gray = detail::to_gray8(page);
  const int x0 = std::max(0, grid.col_edges.front()), x1 = std::min(gray.cols, grid.col_edges.back());
  if (x1 - x0 < 4 * SEGMENT_PX) return {};
  // The rules found as they are drawn, and where the lattice takes them.
  std::vector<LineSeg> added;
  std::vector<int> edges;
  auto near_added = [&](int at) {
    return std::any_of(edges.begin(), edges.end(), [&](int e) { return std::abs(e - at) < FROM_EDGE_CHARS * char_h; });
  };
  // The rules of the row edges as a photo leans them, by edge: a row's
  // bottom edge is the next row's top.
  std::map<int, std::array<double, 2>> edge_rules;
  // Every band spans the grid's width: one set of segments along it. A
  // rule that a photo shows at a slant, its far end nearer, drifts across a
  // band's rows from one end to the other: it is followed along every slope
  // up to the lean a photographed sheet keeps once it is deskewed, pivoting
  // about the band's middle.
  const int segments = (x1 - x0) / SEGMENT_PX;
  const int drift_max = static_cast<int>(bordered_grid::HORIZONTAL_LEAN * (x1 - x0));
  const double mid = (segments - 1) / 2.0;
  const std::vector<std::vector<int>> rows = drifts_rows(segments, drift_max);
  for (size_t r = 0; r + 1 < grid.row_edges.size(); ++r) {
    const int top = grid.row_edges[r], bottom = grid.row_edges[r + 1];
    if (bottom - top < ROW_MIN_CHARS * char_h) continue;
    const int y0 = std::max(0, top + static_cast<int>(FROM_EDGE_CHARS * char_h)),
              y1 = std::min(gray.rows, bottom - static_cast<int>(FROM_EDGE_CHARS * char_h));
    if (y1 - y0 < 2 * BESIDE_PX + 3) continue;
    // The grey of each row of the band, segment by segment along it.
    const cv::Mat means = segment_means(gray, y0, y1, x0, segments);
    const cv::Mat dips = dips_of(means), counts = dips_above(dips);
    // Where the rule through `at` of this drift runs at page column `x`.
    auto rule_y = [&](int at, int drift, double x) {
      return at + drift * ((x - x0) / SEGMENT_PX - mid) / std::max(1.0, 2 * mid);
    };
    // Whether that rule runs through a word between page columns `from` and `to`.
    auto through_word = [&](int at, int drift, int from, int to) {
      return std::any_of(words.begin(), words.end(), [&](const BoxF& w) {
        if (w[2] <= from || w[0] >= to || w[3] - w[1] > WORD_MAX_CHARS * char_h) return false;
        const double wy = rule_y(at, drift, (std::max(w[0], double(from)) + std::min(w[2], double(to))) / 2.0);
        return w[1] + 1 < wy && wy < w[3] - 1;
      });
    };
    for (int y = BESIDE_PX + 1; y + BESIDE_PX + 1 < means.rows; ++y) {
      const int at = y0 + y;
      if (near_added(at) || reachable_dips(counts, y0, at, rows) < RULE_SHARE * segments) continue;
      for (int drift = -drift_max; drift <= drift_max; ++drift) {
        // A rule darkens nearly every segment of its row against the paper
        // just above and below it (within a pixel); the tops of a line's
        // small letters darken only where the letters are.
        if (dipped_segments(dips, y0, at, rows[static_cast<size_t>(drift + drift_max)]) < RULE_SHARE * segments)
          continue;
        if (through_word(at, drift, x0, x1)) continue;
        added.push_back({at, x0, x1});
        edges.push_back(at);
        break;
      }
    }
    // A rule drawn under some columns only: the rows of a bank's details
    // parted beside the bank's name, which a cell merged over both rows
    // holds, or a rule the shadow of a photo hides along part of its length.
    // It runs from one column edge to another, dark along as a whole rule
    // is, and clear of the words over it: along a cell, unlike along the
    // whole grid, the feet or the tops of a line of text run dark too.
    struct Run {
      int from, to, s0, s1;
      // The rows of each drift along the run, from the steepest up.
      std::vector<std::vector<int>> rows;
    };
    std::vector<Run> runs;
    const int ncol = static_cast<int>(grid.col_edges.size()) - 1;
    for (int c0 = 0; c0 < ncol; ++c0)
      for (int c1 = c0 + 1; c1 <= ncol; ++c1) {
        if (c0 == 0 && c1 == ncol) continue;
        const int from = std::max(x0, grid.col_edges[static_cast<size_t>(c0)]);
        const int to = std::min(x1, grid.col_edges[static_cast<size_t>(c1)]);
        const int s0 = (from - x0 + SEGMENT_PX - 1) / SEGMENT_PX, s1 = std::min(segments, (to - x0) / SEGMENT_PX);
        if (s1 - s0 >= PART_MIN_SEGMENTS && to - from >= PART_MIN_CHARS * char_h) runs.push_back({from, to, s0, s1, {}});
      }
    if (runs.empty() || bottom - top < PART_ROW_MIN_CHARS * char_h || bottom - top > PART_ROW_MAX_CHARS * char_h)
      continue;
    std::sort(runs.begin(), runs.end(), [](const Run& p, const Run& q) { return p.to - p.from > q.to - q.from; });
    for (Run& run : runs)
      run.rows = drifts_rows(run.s1 - run.s0, static_cast<int>(bordered_grid::HORIZONTAL_LEAN * (run.to - run.from)));
    // The rules of the row's own edges, as a photo leans them: near the
    // grid's ends they run well off the edges, into the band, and are no
    // rule between the row's rules. A rule under some columns leans as they
    // do; the lattice takes it where it would cross the grid's middle.
    auto edge_rule = [&](int edge) {
      if (const auto known = edge_rules.find(edge); known != edge_rules.end()) return known->second;
      const auto ends = _rule_slant(gray, edge, x0, x1, EDGE_RULE_SHIFT_PX, true);
      return edge_rules[edge] = ends ? *ends : std::array<double, 2>{double(edge), double(edge)};
    };
    const std::array<double, 2> top_rule = edge_rule(top), bottom_rule = edge_rule(bottom);
    const double slope = ((top_rule[1] - top_rule[0]) + (bottom_rule[1] - bottom_rule[0])) / 2.0 / std::max(1, x1 - x0);
    auto edge_y = [&](const std::array<double, 2>& e, double x) { return e[0] + (e[1] - e[0]) * (x - x0) / std::max(1, x1 - x0); };
    // Whether the rule runs under `run` through page row `ly` at its middle.
    auto runs_at = [&](const Run& run, int ly) {
      const double xm = (run.from + run.to) / 2.0;
      if (ly - edge_y(top_rule, xm) < FROM_EDGE_CHARS * char_h || edge_y(bottom_rule, xm) - ly < FROM_EDGE_CHARS * char_h)
        return false;
      const cv::Mat part = dips.colRange(run.s0, run.s1);
      const int n = run.s1 - run.s0;
      if (reachable_dips(counts.colRange(run.s0, run.s1), y0, ly, run.rows) < RULE_SHARE * n) return false;
      const int drift_part = static_cast<int>(bordered_grid::HORIZONTAL_LEAN * (run.to - run.from));
      for (int drift = -drift_part; drift <= drift_part; ++drift) {
        // A rule runs on into the padding at both ends of the run, where a
        // cell's text stops short.
        int dipped = 0;
        bool first = false, last = false;
        rule_dips(part, y0, ly, run.rows[static_cast<size_t>(drift + drift_part)], [&](int x) {
          ++dipped;
          first = first || x == 0;
          last = last || x == n - 1;
        });
        if (dipped < RULE_SHARE * n || !first || !last) continue;
        // Where it runs at page column x.
        auto part_y = [&](double x) { return ly + drift * (x - xm) / std::max(1, run.to - run.from); };
        const bool clear = std::none_of(words.begin(), words.end(), [&](const BoxF& w) {
          if (w[2] <= run.from || w[0] >= run.to || w[3] - w[1] > WORD_MAX_CHARS * char_h) return false;
          // A bit of a column rule the reader took for a letter.
          if (w[2] - w[0] < char_h &&
              std::any_of(grid.col_edges.begin(), grid.col_edges.end(), [&](int e) { return w[0] <= e && e <= w[2]; }))
            return false;
          const double wy = part_y((std::max(w[0], double(run.from)) + std::min(w[2], double(run.to))) / 2.0);
          return w[1] - WORD_CLEAR_PX < wy && wy < w[3] + WORD_CLEAR_PX;
        });
        if (clear) return true;
      }
      return false;
    };
    // Whether the row edge of a rule under `run` through page row `y` at its
    // middle would cut apart the lines of cells merged over both rows beside
    // the run: the titles of a two-level header, some of two lines close
    // above and below the rule's line, others of one line it runs through.
    // Where every column beside the run holds one line above it and one
    // below, they are two rows whose rule the photo's shadow hides there;
    // where one holds several lines on a side, they are a cell's lines.
    auto cuts_lines = [&](const Run& run, int y) {
      const double xm = (run.from + run.to) / 2.0;
      bool cut = false, one_line = false, many_lines = false;
      for (size_t c = 0; c + 1 < grid.col_edges.size(); ++c) {
        const int cl = grid.col_edges[c], cr = grid.col_edges[c + 1];
        if (cl >= run.from - 1 && cr <= run.to + 1) continue;
        const double at = y + slope * ((cl + cr) / 2.0 - xm);
        // The nearest words above and below, by their middles; a line the
        // rule's height runs through is one line, whichever side its words'
        // middles fall on.
        const BoxF* above = nullptr;
        const BoxF* below = nullptr;
        // How far the text above and below reaches: more than a line's
        // height on a side is a cell of several lines there.
        double above_top = 1e9, below_bottom = -1e9;
        for (const BoxF& w : words) {
          const double cx = (w[0] + w[2]) / 2.0, cy = (w[1] + w[3]) / 2.0;
          if (cx < cl || cx >= cr || w[3] - w[1] > WORD_MAX_CHARS * char_h || w[1] < top || w[3] > bottom) continue;
          if (cy < at && (!above || w[3] > (*above)[3])) above = &w;
          if (cy >= at && (!below || w[1] < (*below)[1])) below = &w;
          if (cy < at) above_top = std::min(above_top, w[1]);
          else below_bottom = std::max(below_bottom, w[3]);
        }
        if (!above && !below) continue;
        const double apart =
            above && below ? ((*below)[1] + (*below)[3]) / 2.0 - ((*above)[1] + (*above)[3]) / 2.0 : 0.0;
        if (apart < LINE_APART_CHARS * char_h) {
          one_line = true;
        } else if ((*below)[1] - (*above)[3] < LINE_GAP_CHARS * char_h) {
          cut = true;
          many_lines = many_lines || (*above)[3] - above_top > MANY_LINES_CHARS * char_h ||
                       below_bottom - (*below)[1] > MANY_LINES_CHARS * char_h;
        }
      }
      return cut && (one_line || many_lines);
    };
    // Whether words stand under `run` both above and below the rule's line
    // through page row `y` at its middle: it parts two rows of text. The
    // row's own rule, bent by a photographed sheet, runs close to its edge
    // over no text.
    auto parts_text = [&](const Run& run, int y) {
      const double xm = (run.from + run.to) / 2.0;
      bool above = false, below = false;
      for (const BoxF& w : words) {
        const double cx = (w[0] + w[2]) / 2.0;
        if (cx < run.from || cx >= run.to || w[3] - w[1] > WORD_MAX_CHARS * char_h || w[1] < top || w[3] > bottom)
          continue;
        const double at = y + slope * (cx - xm);
        above = above || w[3] <= at;
        below = below || w[1] >= at;
      }
      return above && below;
    };
    const int y_end = y0 + means.rows - BESIDE_PX - 1;
    for (int ly = y0 + BESIDE_PX + 1; ly < y_end; ++ly) {
      for (const Run& run : runs) {
        // The lattice takes the rule where it would cross the grid's middle.
        const double xm = (run.from + run.to) / 2.0;
        auto lattice = [&](int y) { return static_cast<int>(std::lround(y - slope * (xm - (x0 + x1) / 2.0))); };
        if (near_added(lattice(ly)) || !runs_at(run, ly)) continue;
        // A rule a pixel or two thick runs through a few rows: it is taken
        // in the middle of them.
        int end = ly;
        while (end + 1 < y_end && runs_at(run, end + 1)) ++end;
        const int y = (ly + end) / 2;
        ly = end;
        if (!parts_text(run, y) || cuts_lines(run, y)) break;
        added.push_back({y, run.from, run.to});
        edges.push_back(lattice(y));
        break;
      }
    }
  }
  grid.row_edges.insert(grid.row_edges.end(), edges.begin(), edges.end());
  std::sort(grid.row_edges.begin(), grid.row_edges.end());
  return added;
}

namespace {

// The rule near row `at` of `gray` from column x0 to x1, followed along every
// slope up to `lean` of its length: its rows at x0 and at x1.
std::optional<std::array<double, 2>> slant_along_rows(const cv::Mat& gray, int at, int x0, int x1, int max_shift,
                                                      double lean) {
  x0 = std::max(0, x0), x1 = std::min(gray.cols, x1);
  if (gray.empty() || x1 - x0 < 4 * SEGMENT_PX) return std::nullopt;
  const int segments = (x1 - x0) / SEGMENT_PX;
  const int drift_max = static_cast<int>(lean * (x1 - x0));
  const int reach = drift_max / 2 + max_shift + BESIDE_PX + 3;
  const int y0 = std::max(0, at - reach), y1 = std::min(gray.rows, at + reach + 1);
  if (y1 - y0 < 2 * BESIDE_PX + 3) return std::nullopt;
  const cv::Mat dips = dips_of(segment_means(gray, y0, y1, x0, segments));
  const std::vector<std::vector<int>> rows = drifts_rows(segments, drift_max);
  // A rule a pixel or two thick runs along a few neighbouring slopes and
  // shifts as well as along its own: it is taken in the middle of those.
  int best = -1;
  double drift_sum = 0, shift_sum = 0;
  int tied = 0;
  for (int drift = -drift_max; drift <= drift_max; ++drift)
    for (int shift = -max_shift; shift <= max_shift; ++shift) {
      const int dipped = dipped_segments(dips, y0, at + shift, rows[static_cast<size_t>(drift + drift_max)]);
      if (dipped > best) best = dipped, drift_sum = 0, shift_sum = 0, tied = 0;
      if (dipped == best) drift_sum += drift, shift_sum += shift, ++tied;
    }
  if (best < RULE_SHARE * segments || tied == 0) return std::nullopt;
  const double best_drift = drift_sum / tied, best_shift = shift_sum / tied;
  // The rule's rows at the two ends, as the segments' middles run.
  const double mid = (segments - 1) / 2.0, span = std::max(1.0, 2 * mid);
  const double left = at + best_shift - best_drift * mid / span;
  const double right = at + best_shift + best_drift * (segments - mid) / span;
  return std::array<double, 2>{left, right};
}

}  // namespace

std::optional<std::array<double, 2>> _rule_slant(const cv::Mat& page, int at, int from, int to, int max_shift,
                                                 bool horiz) {
  const cv::Mat gray = detail::to_gray8(page);
  if (gray.empty()) return std::nullopt;
  if (horiz) return slant_along_rows(gray, at, from, to, max_shift, bordered_grid::HORIZONTAL_LEAN);
  // A column's rule: the band of page columns it may run through, turned so
  // that it runs along rows.
  from = std::max(0, from), to = std::min(gray.rows, to);
  if (to - from < 4 * SEGMENT_PX) return std::nullopt;
  const int reach =
      static_cast<int>(bordered_grid::VERTICAL_LEAN * (to - from)) / 2 + max_shift + BESIDE_PX + 3;
  const int b0 = std::max(0, at - reach), b1 = std::min(gray.cols, at + reach + 1);
  if (b1 - b0 < 2 * BESIDE_PX + 3) return std::nullopt;
  cv::Mat band;
  cv::transpose(gray(cv::Range(from, to), cv::Range(b0, b1)), band);
  const auto ends = slant_along_rows(band, at - b0, 0, band.cols, max_shift, bordered_grid::VERTICAL_LEAN);
  if (!ends) return std::nullopt;
  return std::array<double, 2>{(*ends)[0] + b0, (*ends)[1] + b0};
}

bool _faint_rule_at(const cv::Mat& page, int at, int from, int to, int lean, bool horiz) {
  const cv::Mat gray = detail::to_gray8(page);
  if (gray.empty() || to - from < 8) return false;
  const int lo = at - lean - BESIDE_PX - 1, hi = at + lean + BESIDE_PX + 2;
  const cv::Rect area = horiz ? cv::Rect(from, lo, to - from, hi - lo) : cv::Rect(lo, from, hi - lo, to - from);
  if ((area & cv::Rect(0, 0, gray.cols, gray.rows)) != area) return false;
  // The grey across the rule, averaged along it.
  cv::Mat means;
  cv::reduce(gray(area), means, horiz ? 1 : 0, cv::REDUCE_AVG, CV_64F);
  const std::vector<double> m(means.begin<double>(), means.end<double>());
  const std::vector<bool> r = ridges(m);
  for (int i = BESIDE_PX + 1; i < static_cast<int>(r.size()) - BESIDE_PX - 1; ++i)
    if (r[static_cast<size_t>(i)]) return true;
  return false;
}

void _draw_row_rules(cv::Mat& ink, const std::vector<LineSeg>& rules) {
  if (ink.empty()) return;
  for (const LineSeg& r : rules) cv::line(ink, {r[1], r[0]}, {r[2], r[0]}, cv::Scalar(255), 2);
}

}  // namespace orvanta::pagemind
