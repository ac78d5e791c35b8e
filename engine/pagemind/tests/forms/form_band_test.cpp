// The form band: row densities of vertical rules and the longest dense run.
#include <gtest/gtest.h>

#include "forms/form_band.hpp"
#include "pdf_sketch.hpp"

using namespace orvanta;
using namespace orvanta::pagemind;

namespace {

std::vector<int> dens(int R, int base, std::vector<std::tuple<int, int, int>> runs) {
  std::vector<int> d(size_t(R), base);
  for (auto [a, b, v] : runs)
    for (int i = a; i <= b; ++i) d[size_t(i)] = v;
  return d;
}

ruleframe::GridGeometry grid(int ncol, int nrow) {
  ruleframe::GridGeometry g;
  for (int k = 0; k <= ncol; ++k) g.xs.push_back(50 + 100.0 * k);
  for (int k = 0; k <= nrow; ++k) g.ys.push_back(40 + 30.0 * k);
  return g;
}

}  // namespace

TEST(FormBand, LongestDenseRun) {
  struct Case {
    std::vector<int> d;
    std::optional<RowBand> want;
  };
  const std::vector<Case> cases = {
      {dens(40, 2, {{10, 19, 12}, {25, 34, 12}}), RowBand{10, 19}},  // equal runs: the upper
      {dens(40, 2, {{10, 19, 12}, {25, 35, 12}}), RowBand{25, 35}},
      {dens(40, 2, {{5, 35, 9}}), std::nullopt},                     // 31 > 0.75 x 40
      {dens(40, 2, {{5, 34, 9}}), RowBand{5, 34}},                   // exactly 30
      {dens(40, 2, {{5, 6, 9}}), std::nullopt},                      // 2 rows
      {dens(40, 2, {{5, 7, 9}}), RowBand{5, 7}},
      {dens(40, 5, {}), std::nullopt},                               // every row dense
      {dens(40, 2, {{37, 39, 9}}), RowBand{37, 39}},                 // up to the last row
      {dens(40, 3, {{37, 39, 5}, {0, 29, 0}}), RowBand{30, 39}},     // peak 5: density 3 is dense
      {dens(40, 1, {{10, 19, 3}}), std::nullopt},                    // peak below 4
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(_dense_band(cases[i].d), cases[i].want) << i;
}

TEST(FormBand, MeasuresTheDrawnVerticalsOfThePage) {
  // Outer lines over every row; the interior ones over rows 5..14 only.
  auto page_for = [](int ncol, int nrow) {
    const auto g = grid(ncol, nrow);
    forms_test::Sketch s;
    s.vline(g.xs.front(), g.ys.front(), g.ys.back()).vline(g.xs.back(), g.ys.front(), g.ys.back());
    for (size_t k = 1; k + 1 < g.xs.size(); ++k) s.vline(g.xs[k], g.ys[5], g.ys[15]);
    return s.open(1000);
  };
  {
    auto doc = page_for(4, 20);
    EXPECT_EQ(_form_table_band(grid(4, 20), doc->page(0)), (RowBand{5, 14}));
    const auto d = _row_densities(grid(4, 20), ruleframe::_index_intervals(
                                                   ruleframe::_merge_collinear(
                                                       ruleframe::_collect_segments(doc->page(0)).second),
                                                   grid(4, 20).xs));
    EXPECT_EQ(d[0], 2);
    EXPECT_EQ(d[5], 5);
  }
  {
    auto doc = page_for(4, 19);
    EXPECT_EQ(_form_table_band(grid(4, 19), doc->page(0)), std::nullopt);
  }
  {
    auto doc = page_for(3, 20);
    EXPECT_EQ(_form_table_band(grid(3, 20), doc->page(0)), std::nullopt);
  }
  {
    // Drawings that cannot be read give no band rather than an error.
    auto doc = page_for(4, 20);
    docbase::Page& p = doc->page(0);
    doc->close();
    EXPECT_EQ(_form_table_band(grid(4, 20), p), std::nullopt);
  }
}
