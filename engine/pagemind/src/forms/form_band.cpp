/*
 * Counts the vertical rules across each grid row and picks the longest stretch of rows near the
 * peak count. The page's vertical segments are merged where collinear and indexed by column line,
 * then turned into one count per row, from which the band is chosen. Counting and choosing work on
 * their arguments alone and do not touch the page.
 */
#include "forms/form_band.hpp"

#include <algorithm>
#include <exception>

namespace orvanta::pagemind {

std::vector<int> _row_densities(const ruleframe::GridGeometry& geo, const ruleframe::IntervalMap& vmap) {
  const int R = geo.nrow();
  const int C = geo.ncol();
  std::vector<int> out(size_t(std::max(R, 0)), 0);
  static const std::vector<ruleframe::Interval> none;
  for (int i = 0; i < R; ++i) {
    // C columns have C + 1 lines, so the last index is included; a line without an entry in vmap
    // is measured against an empty list.
    for (int k = 0; k <= C; ++k) {
      const auto& iv = size_t(k) < vmap.size() ? vmap[size_t(k)] : none;
      if (ruleframe::_coverage(iv, geo.ys[size_t(i)], geo.ys[size_t(i) + 1]) >= ruleframe::detail::EDGE_FRAC)
        ++out[size_t(i)];
    }
  }
  return out;
}

std::optional<RowBand> _dense_band(const std::vector<int>& densities) {
  if (densities.empty()) return std::nullopt;
  const int peak = *std::max_element(densities.begin(), densities.end());
  if (peak < 4) return std::nullopt;
  const double threshold = detail::FORM_BAND_FRAC * peak;
  int cur0 = -1;            // first row of the current run, -1 without one
  int best0 = -1, best1 = -1;  // the best run so far
  for (int i = 0; i < int(densities.size()); ++i) {
    if (densities[size_t(i)] >= threshold) {
      if (cur0 < 0) cur0 = i;
      // The best run is updated while the current one still grows, so a run that ends at the last
      // row needs no closing step.
      if (best0 < 0 || i - cur0 > best1 - best0) {
        best0 = cur0;
        best1 = i;
      }
    } else {
      cur0 = -1;
    }
  }
  if (best0 < 0) return std::nullopt;
  const RowBand best{best0, best1};
  const int L = best.second - best.first + 1;
  if (L < detail::FORM_BAND_MIN_BAND) return std::nullopt;
  // Of 24 rows, a run of 18 still passes and one of 19 does not.
  if (double(L) > detail::FORM_BAND_MAX_FRAC * double(densities.size())) return std::nullopt;
  return best;
}

std::optional<RowBand> _form_table_band(const ruleframe::GridGeometry& geo, docbase::Page& page) {
  if (geo.nrow() < detail::FORM_BAND_MIN_ROWS || geo.ncol() < 4) return std::nullopt;
  ruleframe::IntervalMap vmap;
  try {
    ruleframe::Segments V = ruleframe::_collect_segments(page).second;
    V = ruleframe::_merge_collinear(V);
    vmap = ruleframe::_index_intervals(V, geo.xs);
  } catch (const std::exception&) {
    // Without readable drawings there is no band; the whole grid is the form.
    return std::nullopt;
  }
  return _dense_band(_row_densities(geo, vmap));
}

}  // namespace orvanta::pagemind
