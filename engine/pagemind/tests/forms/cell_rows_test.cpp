// Visual rows of a cell.
#include <gtest/gtest.h>

#include "forms/cell_rows.hpp"

using namespace orvanta::pagemind;

namespace {

TextRecord rec(double top, double left, double bottom) { return TextRecord{top, left, left + 10, bottom, {}}; }

// The rows as indices into `recs`.
std::vector<std::vector<int>> rows_of(const std::vector<TextRecord>& recs) {
  std::vector<const TextRecord*> in;
  for (const auto& r : recs) in.push_back(&r);
  std::vector<std::vector<int>> out;
  for (const auto& row : _group_cell_rows(in)) {
    out.emplace_back();
    for (const TextRecord* r : row) out.back().push_back(int(r - recs.data()));
  }
  return out;
}

}  // namespace

TEST(CellRows, Cases) {
  using Rows = std::vector<std::vector<int>>;
  struct Case {
    std::vector<TextRecord> recs;
    Rows want;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{rec(10, 0, 20)}, {{0}}},
      {{rec(0, 5, 0.45), rec(0, 0, 0.45)}, {{1, 0}}},  // same box 0.45 high: one row, by left
      {{rec(0, 5, 0.4), rec(0, 0, 0.4)}, {{1}, {0}}},  // lower: the 1-point floor keeps them apart
      {{rec(10, 0, 20), rec(20, 0, 30)}, {{0}, {1}}},      // touching
      {{rec(10, 0, 10), rec(10, 5, 20)}, {{0}, {1}}},      // zero height stays alone
      // Two sizes on one line, ordered by left whichever is higher.
      {{rec(100, 50, 110), rec(99, 10, 112)}, {{1, 0}}},
      // A tall segment beside three short lines within its height: four rows.
      {{rec(100, 0, 130), rec(101, 20, 109), rec(111, 20, 119), rec(121, 20, 129)}, {{0}, {1}, {2}, {3}}},
      // Tested against the grown extent: a drifting run stays one row.
      {{rec(0, 0, 10), rec(4, 10, 14), rec(7, 20, 17)}, {{0, 1, 2}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(rows_of(cases[i].recs), cases[i].want) << i;
}

