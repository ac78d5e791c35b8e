// Collinear merging, levels, the writing-rule filter, sliver rows and edge
// coverage, on the worked numbers of each step.
#include <gtest/gtest.h>

#include "support.hpp"

using namespace orvanta::ruleframe;
using rf_test::EnvGuard;

TEST(MergeCollinear, JoinsPiecesOfOneLine) {
  struct Case {
    Segments in, out;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{{100, 0, 50}, {100, 54, 90}}, {{100, 0, 90}}},                 // gap exactly 4.0
      {{{100, 0, 50}, {100, 54.1, 90}}, {{100, 0, 50}, {100, 54.1, 90}}},
      {{{100, 0, 50}, {103.5, 10, 60}}, {{100, 0, 60}}},               // levels exactly tol apart
      {{{100, 0, 50}, {103.6, 10, 60}}, {{100, 0, 50}, {103.6, 10, 60}}},
      {{{100, 0, 50}, {102, 0, 50}, {104, 0, 50}}, {{100, 0, 50}, {104, 0, 50}}},
      // The third joins the first interval; the grown interval is not
      // merged again with the second.
      {{{100, 0, 10}, {100, 20, 30}, {101, 8, 22}}, {{100, 0, 22}, {100, 20, 30}}},
      {{{300, 5, 9}, {100, 0, 10}, {200, 1, 2}}, {{100, 0, 10}, {200, 1, 2}, {300, 5, 9}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(_merge_collinear(cases[i].in), cases[i].out) << i;
}

TEST(ClusterLevels, SingleLinkageMeans) {
  EXPECT_TRUE(_cluster_levels({}).empty());
  EXPECT_EQ(_cluster_levels({9, 0, 6, 3}), (std::vector<double>{4.5}));
  EXPECT_EQ(_cluster_levels({17.1, 10, 13.5}), (std::vector<double>{11.75, 17.1}));
  EXPECT_EQ(_cluster_levels({5, 5, 5}), (std::vector<double>{5}));
  // Every occurrence weighs in the mean.
  EXPECT_EQ(_cluster_levels({100, 100, 100, 103}), (std::vector<double>{100.75}));
}

TEST(WritingRules, KeepsHorizontalsThatMeetALongVertical) {
  const Segment h{100, 50, 200};
  struct Case {
    Segments V;
    bool kept;
  };
  const std::vector<Case> cases = {
      {{}, false},
      {{{120, 96, 103.9}}, false},              // 7.9 pt: too short to cross
      {{{120, 96, 104}}, true},                  // exactly 8.0
      {{{203.5, 103.5, 300}}, true},             // near miss of 3.5 in both directions
      {{{203.6, 103.5, 300}}, false},
      {{{203.5, 103.6, 300}}, false},
      {{{120, 100, 300}}, true},                 // T-junction
      {{{46.5, 0, 96.5}}, true},                 // corner at the start
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    auto [kh, kv] = _drop_writing_rules({h, h}, cases[i].V);
    EXPECT_EQ(kh.size(), cases[i].kept ? 2u : 0u) << i;
    EXPECT_EQ(kv, cases[i].V) << i;
  }
  // A rule drawn as a filled bar is met only by its own short sides.
  auto [kh, kv] = _drop_writing_rules({{300, 10, 200}, {301, 10, 200}}, {{10, 300, 301}, {200, 300, 301}});
  EXPECT_TRUE(kh.empty());
  // Order of H is kept.
  auto [k2, v2] = _drop_writing_rules({{30, 0, 100}, {500, 0, 100}, {10, 0, 100}}, {{50, 0, 40}});
  EXPECT_EQ(k2, (Segments{{30, 0, 100}, {10, 0, 100}}));
}

TEST(SliverRows, DoubleRuleLosesOneLine) {
  EnvGuard g("ORVANTA_NOSLIVERROWS", nullptr);
  const std::vector<double> xs = {50, 150, 250, 350};
  const Segments V = {{50, 100, 160}, {150, 105.6, 160}, {250, 105.6, 160}, {350, 100, 160}};
  const Segments H = {{100, 50, 350}, {105.6, 50, 350}, {130, 50, 350}, {160, 50, 350}};
  const std::vector<double> ys = {100, 105.6, 130, 160};
  // Equal ink: the lower line of the strip goes.
  EXPECT_EQ(_drop_sliver_rows(H, V, xs, ys), (std::vector<double>{100, 130, 160}));
  // The rule at 100 spans two column bands only: it has less ink and goes.
  Segments H2 = H;
  H2[0] = {100, 50, 250};
  EXPECT_EQ(_drop_sliver_rows(H2, V, xs, ys), (std::vector<double>{105.6, 130, 160}));
  {
    EnvGuard off("ORVANTA_NOSLIVERROWS", "0");
    EXPECT_EQ(_drop_sliver_rows(H, V, xs, ys), ys);
  }
  {
    EnvGuard off("ORVANTA_NOSLIVERROWS", "");
    EXPECT_EQ(_drop_sliver_rows(H, V, xs, ys), (std::vector<double>{100, 130, 160}));
  }
}

TEST(SliverRows, ThresholdsAndLimits) {
  EnvGuard g("ORVANTA_NOSLIVERROWS", nullptr);
  const std::vector<double> xs = {0, 100, 200};
  const Segments H = {{100, 0, 200}, {107, 0, 200}, {150, 0, 200}};
  // Exactly 7.0 high: no sliver.
  EXPECT_EQ(_drop_sliver_rows(H, {}, xs, {100, 107, 150}), (std::vector<double>{100, 107, 150}));
  // 6.9 high and uncrossed: a sliver.
  EXPECT_EQ(_drop_sliver_rows(H, {}, xs, {100, 106.9, 150}).size(), 2u);
  // Crossed over exactly half its height by the interior line: stays.
  EXPECT_EQ(_drop_sliver_rows(H, {{100, 100, 103}}, xs, {100, 106, 150}), (std::vector<double>{100, 106, 150}));
  EXPECT_EQ(_drop_sliver_rows(H, {{100, 100, 102.9}}, xs, {100, 106, 150}).size(), 2u);
  // A single row band is never touched.
  EXPECT_EQ(_drop_sliver_rows(H, {}, xs, {100, 101}), (std::vector<double>{100, 101}));
  // One column band: every thin band is a sliver. No columns: inks are 0, the
  // lower line goes.
  EXPECT_EQ(_drop_sliver_rows({{100, 0, 50}, {103, 0, 200}}, {}, {0, 200}, {100, 103, 150}),
            (std::vector<double>{103, 150}));
  EXPECT_EQ(_drop_sliver_rows(H, {}, {}, {100, 103, 150}), (std::vector<double>{100, 150}));
  // Two adjacent slivers drop two lines; a single survivor means no change.
  const Segments H3 = {{100, 0, 100}, {105, 0, 200}, {110, 0, 300}};
  EXPECT_EQ(_drop_sliver_rows(H3, {}, {0, 100, 200, 300}, {100, 105, 110}),
            (std::vector<double>{100, 105, 110}));
}

TEST(IndexIntervals, FilesUnderTheNearestLevel) {
  const IntervalMap m = _index_intervals({{104.0, 1, 2}, {104.1, 3, 4}}, {100, 108});
  EXPECT_EQ(m, (IntervalMap{{{1, 2}}, {{3, 4}}}));
  const IntervalMap m2 = _index_intervals({{104.5, 1, 2}, {95.4, 3, 4}}, {100});
  EXPECT_EQ(m2, (IntervalMap{{{1, 2}}}));
  EXPECT_TRUE(_index_intervals({{1, 2, 3}}, {}).empty());
  EXPECT_EQ(_index_intervals({}, {1, 50, 90}), (IntervalMap{{}, {}, {}}));
  // Filing keeps the order of the segments; nothing is sorted or merged.
  const IntervalMap m3 = _index_intervals({{50, 9, 12}, {10, 0, 5}, {49, 0, 10}}, {10, 50});
  EXPECT_EQ(m3, (IntervalMap{{{0, 5}}, {{9, 12}, {0, 10}}}));
}

TEST(Coverage, ClippedSumCappedAtOne) {
  struct Case {
    std::vector<Interval> iv;
    double a, b, want;
  };
  const std::vector<Case> cases = {
      {{{-5, 3}}, 0, 10, 0.3},    {{{2, 12}}, 0, 10, 0.8}, {{{10, 20}}, 0, 10, 0.0}, {{{7, 4}}, 0, 10, 0.0},
      {{{0, 3}, {0, 3}}, 0, 10, 0.6}, {{{0, 8}, {2, 10}}, 0, 10, 1.0}, {{}, 0, 10, 0.0},
      {{{0, 10}}, 5, 5, 0.0},     {{{0, 10}}, 6, 5, 0.0},
  };
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_DOUBLE_EQ(_coverage(cases[i].iv, cases[i].a, cases[i].b), cases[i].want) << i;
  // The threshold is inclusive.
  EXPECT_GE(_coverage({{0, 55}}, 0, 100), orvanta::ruleframe::detail::EDGE_FRAC);
  EXPECT_LT(_coverage({{0, 54.9}}, 0, 100), orvanta::ruleframe::detail::EDGE_FRAC);
}
