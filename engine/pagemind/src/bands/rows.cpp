// A page cut into visual rows and horizontal bands of one mode each.
#include <algorithm>
#include <cmath>
#include <set>

#include "bands/bands.hpp"
#include "docx/blocks.hpp"

namespace orvanta::pagemind {
namespace {

// Cuts a page into visual rows and joins neighbouring rows into bands of one mode. _page_bands
// drives the work: paragraphs lying on kept pictures are left out, _page_rows groups the rest by
// vertical centre, and _row_kind gives each row a first mode from its element kinds and side gaps.
// Later passes rewrite those modes in one vector indexed by row, so their order matters: grid runs
// are tested first, single rows smoothed next, column runs marked last.
double centre(const BoxI& b) { return (b[1] + b[3]) / 2.0; }

// Text read wholly within a kept picture is the picture's own ink: the
// specks read on a photograph, the letters of a drawing. The picture shows
// it; written again as text it would stand beside the picture, where the
// page has none.
std::vector<Element> written_elements(const LayoutPage& page) {
  std::vector<PicturePtr> kept;
  for (const auto& e : page.elements)
    if (auto pic = kind_of(e) == "picture" ? element_as<Picture>(e) : nullptr; pic && _band_keep_picture(*pic, page))
      kept.push_back(pic);
  if (kept.empty()) return page.elements;
  std::vector<Element> out;
  for (const auto& e : page.elements) {
    auto p = kind_of(e) == "paragraph" ? element_as<Paragraph>(e) : nullptr;
    const bool on_picture = p && std::any_of(kept.begin(), kept.end(), [&](const PicturePtr& pic) {
      // Touching edges count as within; a line that sticks out by one pixel on any side stays on
      // the page as text.
      return pic->left <= p->left && p->right <= pic->right() && pic->top <= p->top && p->bottom <= pic->bottom();
    });
    if (!on_picture) out.push_back(e);
  }
  return out;
}

// Needs at least one value, since n - 1 wraps round on an empty vector. The vector comes by value,
// so sorting leaves the caller's order alone.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

// Sorts by vertical centre, then sweeps down, opening a new row when an element's centre lies too
// far from the anchor. The result runs top to bottom, each row non-empty and ordered left to
// right, which _row_gaps relies on.
std::vector<BandRow> _page_rows(const std::vector<Element>& els, int) {
  std::vector<RowEntry> pairs;
  for (const auto& e : els) pairs.push_back({_elem_box(e), e});
  std::stable_sort(pairs.begin(), pairs.end(), [](const RowEntry& a, const RowEntry& b) {
    const double ca = centre(a.box), cb = centre(b.box);
    if (ca != cb) return ca < cb;
    return a.box[0] < b.box[0];
  });
  std::vector<BandRow> rows;
  if (pairs.empty()) return rows;
  std::vector<double> hs;
  for (const auto& p : pairs) hs.push_back(std::max(1, p.box[3] - p.box[1]));
  // Scaled by the median height, so one tall picture or table does not loosen the tolerance for
  // ordinary lines.
  const double tol = detail::BAND_ROW_TOL * median(hs);
  double anchor = centre(pairs.front().box);
  rows.push_back({pairs.front()});
  for (size_t i = 1; i < pairs.size(); ++i) {
    const double c = centre(pairs[i].box);
    if (std::abs(c - anchor) <= tol) {
      rows.back().push_back(pairs[i]);
    } else {
      rows.push_back({pairs[i]});
      // The anchor stays at the row's first centre and does not follow later members. With a
      // tolerance of 10, centres 100, 108 and 116 give two rows, as 116 is measured from 100; a
      // moving anchor would chain them into one.
      anchor = c;
    }
  }
  for (auto& row : rows)
    std::stable_sort(row.begin(), row.end(),
                     [](const RowEntry& a, const RowEntry& b) { return a.box[0] < b.box[0]; });
  return rows;
}

std::vector<std::pair<int, int>> _row_gaps(const BandRow& row, int page_w) {
  std::vector<std::pair<int, int>> gaps;
  for (size_t i = 1; i < row.size(); ++i) {
    const int prev_r = row[i - 1].box[2], l = row[i].box[0];
    if (l - prev_r > detail::BAND_SIDE_GAP * page_w) gaps.emplace_back(prev_r, l);
  }
  return gaps;
}

// The order of the tests decides: one table makes the whole row a table row, and a row of pictures
// alone stays "picture" even with wide gaps between them. A picture beside text falls through to
// the gap test.
std::string _row_kind(const BandRow& row, int page_w) {
  std::set<std::string> kinds;
  for (const auto& e : row) kinds.insert(kind_of(e.element));
  if (kinds.count("table") || kinds.count("form_table")) return "table";
  if (kinds.size() == 1 && *kinds.begin() == "picture") return "picture";
  if (!_row_gaps(row, page_w).empty()) return "grid";
  return "flow";
}

std::vector<ColumnInterval> _band_columns(const std::vector<BandRow>& rows, int page_w) {
  std::vector<ColumnInterval> ext;
  for (const auto& row : rows)
    for (const auto& e : row) ext.emplace_back(e.box[0], e.box[2]);
  std::sort(ext.begin(), ext.end());
  std::vector<ColumnInterval> cols;
  for (const auto& [l, r] : ext) {
    // Intervals come sorted by left edge, so only the last column can still grow. With 20 px
    // allowed, (10,100), (110,200), (400,500) become (10,200), (400,500); max keeps the right edge
    // when an interval lies inside the column.
    if (!cols.empty() && l <= cols.back().second + detail::BAND_COL_GAP * page_w)
      cols.back().second = std::max(cols.back().second, r);
    else
      cols.emplace_back(l, r);
  }
  return cols;
}

// Tells whether a run of rows shares a gutter: some gap middle of the first row must recur, within
// tolerance, in nearly all rows. A single row, or any row without a gap, fails.
bool _stable_column(const std::vector<BandRow>& rows, int page_w) {
  if (rows.size() < 2) return false;
  for (const auto& r : rows)
    if (r.size() > static_cast<size_t>(detail::BAND_MAX_IN_ROW)) return false;
  if (_band_columns(rows, page_w).size() > static_cast<size_t>(detail::BAND_MAX_COLS)) return false;
  std::vector<std::vector<double>> mids;
  for (const auto& r : rows) {
    const auto gaps = _row_gaps(r, page_w);
    if (gaps.empty()) return false;
    std::vector<double> m;
    for (const auto& [a, b] : gaps) m.push_back((a + b) / 2.0);
    mids.push_back(std::move(m));
  }
  const double tol = detail::BAND_COL_TOL * page_w;
  // One row may miss the gutter once there are three or more: 2 rows need 2 matches, 3 need 2, 5
  // need 4. The first row matches itself and is counted.
  const long need = std::max<long>(2, static_cast<long>(rows.size()) - 1);
  for (double x : mids.front()) {
    long count = 0;
    for (const auto& m : mids)
      for (double y : m)
        if (std::abs(y - x) <= tol) {
          ++count;
          // Leaves the row after its first match, so two close gaps in one row count once.
          break;
        }
    if (count >= need) return true;
  }
  return false;
}

std::vector<PageBand> _page_bands(const LayoutPage& page) {
  const int page_w = page.width_px > 0 ? page.width_px : detail::UNKNOWN_PAGE_W;
  const auto rows = _page_rows(written_elements(page), page_w);
  std::vector<std::string> modes;
  for (const auto& r : rows) modes.push_back(_row_kind(r, page_w));
  for (size_t i = 0; i < rows.size();) {
    if (modes[i] != "grid") {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < rows.size() && modes[j] == "grid") ++j;
    // Half-open run [i, j) of touching grid rows, judged as a whole: without a stable gutter they
    // all fall back to flow.
    const std::vector<BandRow> run(rows.begin() + static_cast<long>(i), rows.begin() + static_cast<long>(j));
    if (!_stable_column(run, page_w))
      for (size_t k = i; k < j; ++k) modes[k] = "flow";
    i = j;
  }
  // Lets a single row take the mode of its two neighbours, so grid, grid, flow, grid, grid becomes
  // one grid band. Table and picture rows neither change nor lend their mode.
  for (size_t i = 1; i + 1 < rows.size(); ++i) {
    const auto& a = modes[i - 1];
    if (a == modes[i + 1] && (a == "flow" || a == "grid") && modes[i] == (a == "flow" ? "grid" : "flow"))
      modes[i] = a;
  }
  // Running text set in columns: each column is written as a flow of its
  // own, so the lines of neighbouring columns never join.
  // Two runs of columns that touch stay two bands.
  std::vector<int> run_of(rows.size(), -1);
  int run_no = 0;
  // Tables side by side under their titles: a band of columns too.
  for (const auto& [a, b] : _side_table_runs(rows, modes, page_w)) {
    for (size_t k = a; k < b; ++k) {
      modes[k] = "columns";
      run_of[k] = run_no;
    }
    ++run_no;
  }
  // A table with lines beside it: the lines one column, the table another.
  for (const auto& [a, b] : _beside_table_runs(rows, modes, page_w)) {
    for (size_t k = a; k < b; ++k) {
      modes[k] = "columns";
      run_of[k] = run_no;
    }
    ++run_no;
  }
  for (const auto& [a, b] : _text_column_runs(rows, modes, page_w)) {
    for (size_t k = a; k < b; ++k) {
      modes[k] = "columns";
      run_of[k] = run_no;
    }
    ++run_no;
  }
  std::vector<PageBand> bands;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Rows outside column runs all carry -1, so there only a change of mode starts a band; between
    // two touching column runs the run number does.
    if (bands.empty() || bands.back().mode != modes[i] || (i > 0 && run_of[i] != run_of[i - 1]))
      bands.push_back({modes[i], {rows[i]}});
    else
      bands.back().rows.push_back(rows[i]);
  }
  return bands;
}

}  // namespace orvanta::pagemind
