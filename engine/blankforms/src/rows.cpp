// Word rows by line number, the printed row of column numbers, and the
// column intervals laid out from the table's rules or the number centres.
#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "orvanta/blankforms/blankforms.hpp"
#include "unicode.hpp"

namespace orvanta::blankforms::detail {

// Rows stand in the order their line numbers first appear in the input, not sorted by number. They
// hold pointers into words, so that vector must outlive the rows and must not grow meanwhile.
RowMap _rows_by_line(const std::vector<PageWord>& words) {
  RowMap rows;
  std::unordered_map<int, size_t> index;
  for (const auto& w : words) {
    // rows.size() is the place a new row is about to take; for a line already seen try_emplace
    // keeps the stored place.
    const auto [it, fresh] = index.try_emplace(w.line, rows.size());
    if (fresh) rows.emplace_back(w.line, std::vector<const PageWord*>{});
    rows[it->second].second.push_back(&w);
  }
  for (auto& [k, ws] : rows)
    std::stable_sort(ws.begin(), ws.end(), [](const PageWord* a, const PageWord* b) { return a->x0 < b->x0; });
  return rows;
}

namespace {

// A column label's key: its match key with "б" and "в" one letter, since a
// "Б" comes back as a Latin "B" and no label holds a "в".
std::string label_key(std::string_view text) {
  std::string k = match_key(text);
  // Both letters take two bytes in UTF-8, so the replacement keeps the length. "Б" becomes "б" and
  // then "в"; a Latin "B" becomes "в" already in match_key.
  for (size_t at = k.find("б"); at != std::string::npos; at = k.find("б", at)) k.replace(at, 2, "в");
  return k;
}

}  // namespace

// Returns the table's own spelling, not the word's: "10a" with a Latin "a" gives the label "10а".
std::optional<std::string> _header_label(std::string_view text, const ColumnTable& headers) {
  const std::string k = label_key(text);
  for (const auto& h : headers)
    if (label_key(h.first) == k) return h.first;
  return std::nullopt;
}

// Each match uses up its place in order, so a repeated label fails: against 1 to 15, {"1", "3"}
// passes, {"3", "1"} and {"1", "1"} do not.
bool _is_subsequence(const std::vector<std::string>& seq, const std::vector<std::string>& order) {
  size_t cur = 0;
  for (const auto& s : seq) {
    while (cur < order.size() && order[cur] != s) ++cur;
    if (cur >= order.size()) return false;
    ++cur;
  }
  return true;
}

// Lines are tried by rising line number and the first that fits wins. Words that are no label are
// left out of the result, which runs from left to right.
std::optional<std::vector<const PageWord*>> _find_number_row(const RowMap& rows, const FormRecord& spec) {
  const ColumnTable& headers = *spec.headers;
  std::vector<const std::pair<int, std::vector<const PageWord*>>*> by_key;
  for (const auto& r : rows) by_key.push_back(&r);
  std::stable_sort(by_key.begin(), by_key.end(), [](auto* a, auto* b) { return a->first < b->first; });
  for (const auto* row : by_key) {
    std::vector<const PageWord*> ws;
    for (const PageWord* w : row->second)
      if (_header_label(w->text, headers)) ws.push_back(w);
    if (static_cast<int>(ws.size()) < spec.min_labels) continue;
    std::stable_sort(ws.begin(), ws.end(), [](const PageWord* a, const PageWord* b) { return a->x0 < b->x0; });
    std::vector<std::string> seq;
    for (const PageWord* w : ws) seq.push_back(*_header_label(w->text, headers));
    if (_is_subsequence(seq, *spec.order)) return ws;
  }
  return std::nullopt;
}

// Gives the edges of half-open intervals, one more edge than columns. The number row must come
// sorted from left to right, since its first and last centres are taken as the outermost ones.
ColumnBounds _column_bounds(const std::vector<const PageWord*>& numrow,
                            const std::optional<std::vector<VRule>>& vlines, double band_y) {
  ColumnBounds out;
  std::vector<double> xs;
  for (const PageWord* w : numrow) {
    const double c = (w->x0 + w->x1) / 2.0;
    out.centers.emplace_back(c, w->text);
    xs.push_back(c);
  }
  if (vlines && !vlines->empty()) {
    // The comparison with xs.front() and xs.back() below needs at least one centre.
    if (numrow.empty()) throw std::invalid_argument("column bounds from rules need a column-number row");
    std::set<double> seps;
    for (const auto& r : *vlines)
      if (r.top <= band_y && band_y <= r.bottom) seps.insert(std::nearbyint(r.x));
    // Compares with the last edge kept, not the last one seen: rules at 100, 103 and 106 leave 100
    // and 106.
    std::vector<double> cl;
    for (double s : seps)
      if (cl.empty() || s - cl.back() > 4) cl.push_back(s);
    // The rules serve only if there are at least as many as numbers and they reach from the first
    // centre to the last, give or take 3; otherwise the midpoints below are used.
    if (!cl.empty() && cl.size() >= numrow.size() && cl.front() <= xs.front() + 3 &&
        cl.back() >= xs.back() - 3) {
      out.bounds = cl;
      out.bounds.push_back(1000000);
      return out;
    }
  }
  // Centres 50, 100 and 150 give inner edges 75 and 125, with the outer columns open to either
  // side.
  out.bounds.push_back(-1000000);
  for (size_t i = 0; i + 1 < xs.size(); ++i) out.bounds.push_back((xs[i] + xs[i + 1]) / 2.0);
  out.bounds.push_back(1000000);
  return out;
}

// An x on an edge belongs to the column at its right. An x outside all intervals, even one left of
// the first edge, gets the last column. Needs two bounds or more, which _column_bounds always
// supplies.
int _col_of(double x, const std::vector<double>& bounds) {
  const int n = static_cast<int>(bounds.size());
  for (int i = 0; i + 1 < n; ++i)
    if (bounds[static_cast<size_t>(i)] <= x && x < bounds[static_cast<size_t>(i) + 1]) return i;
  return n - 2;
}

}  // namespace orvanta::blankforms::detail
