// The disjoint-set structure, rectangle decomposition and the grid records.
#include <gtest/gtest.h>

#include <algorithm>

#include "support.hpp"

using namespace orvanta::ruleframe;

// Checks the building blocks that grid detection rests on: which cell becomes the root after a
// union, how a set of cells is cut into rectangles, and what the grid records derive from their
// lines. Rectangles are written r0, c0, r1, c1 with both ends inclusive.
TEST(UnionFind, FindRegistersAndUnionRootsAtTheSecond) {
  detail::UF uf(4, 4);
  EXPECT_FALSE(uf.known({1, 2}));
  EXPECT_EQ(uf.find({1, 2}), std::make_pair(1, 2));
  EXPECT_TRUE(uf.known({1, 2}));
  uf.unite({0, 0}, {0, 0});
  EXPECT_TRUE(uf.known({0, 0}));
  EXPECT_EQ(uf.find({0, 0}), std::make_pair(0, 0));
  uf.unite({2, 0}, {2, 1});
  EXPECT_EQ(uf.find({2, 0}), std::make_pair(2, 1));
  EXPECT_EQ(uf.find({2, 1}), std::make_pair(2, 1));
  // Chains collapse to one root, the root of the last second argument.
  uf.unite({2, 1}, {3, 3});
  // (2, 0) already leads to (3, 3) through (2, 1), so (3, 0) must end there too and not at (2, 0).
  uf.unite({3, 0}, {2, 0});
  for (auto c : {std::make_pair(2, 0), std::make_pair(2, 1), std::make_pair(3, 3), std::make_pair(3, 0)})
    EXPECT_EQ(uf.find(c), std::make_pair(3, 3));
}

TEST(RectDecompose, WorkedShapes) {
  using Cells = std::vector<std::pair<int, int>>;
  struct Case {
    Cells in;
    std::vector<CellRect> out;
  };
  // Runs in a row join downwards only when the next row has the same run: the full 2 x 2 gives one
  // rectangle, the L gives two. Rows 2 and 4 stay apart because row 3 is empty, and unsorted input
  // still gives sorted output.
  const std::vector<Case> cases = {
      {{}, {}},
      {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}, {{0, 0, 1, 1}}},
      {{{0, 0}, {0, 1}, {1, 0}}, {{0, 0, 0, 1}, {1, 0, 1, 0}}},
      {{{0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 1}}, {{0, 1, 0, 1}, {1, 0, 1, 2}, {2, 1, 2, 1}}},
      {{{2, 0}, {2, 1}, {4, 0}, {4, 1}}, {{2, 0, 2, 1}, {4, 0, 4, 1}}},
      {{{0, 3}, {0, 0}, {0, 1}}, {{0, 0, 0, 1}, {0, 3, 0, 3}}},
      {{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}}, {{0, 0, 0, 2}, {1, 0, 1, 0}, {1, 2, 1, 2}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    auto got = _rect_decompose(cases[i].in);
    EXPECT_EQ(got, cases[i].out) << i;
  }
}

TEST(RectDecompose, CoversEachCellExactlyOnce) {
  // An irregular group: every cell in exactly one rectangle.
  std::vector<std::pair<int, int>> cells;
  // The pattern leaves holes in every row; row 0, for example, lacks columns 0 and 5.
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c)
      if ((r * 7 + c * 3) % 5 != 0) cells.push_back({r, c});
  // Counting hits per cell exposes overlaps as 2, gaps as 0 and spills into holes as 1.
  std::vector<int> hits(81, 0);
  for (const auto& [r0, c0, r1, c1] : _rect_decompose(cells)) {
    ASSERT_LE(r0, r1);
    ASSERT_LE(c0, c1);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) ++hits[size_t(r * 9 + c)];
  }
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c)
      EXPECT_EQ(hits[size_t(r * 9 + c)], (r * 7 + c * 3) % 5 != 0 ? 1 : 0) << r << "," << c;
}

TEST(GridRecords, DerivedValues) {
  const GridGeometry g{{10, 20, 30}, {5, 6, 7, 8}, {}};
  EXPECT_EQ(g.ncol(), 2);
  EXPECT_EQ(g.nrow(), 3);
  EXPECT_EQ(g.bbox(), (std::array<double, 4>{10, 5, 30, 8}));
  // gid is left out here to pin its default of -1; it also takes part in equality.
  GridCell a{0, 0, 0, 0, true, true, true, true};
  EXPECT_EQ(a.gid, -1);
  GridCell b = a;
  EXPECT_EQ(a, b);
  b.gid = 0;
  EXPECT_NE(a, b);
}
