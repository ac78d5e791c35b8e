// Segment collection, the underlay test and band-pair collapsing.
#include <gtest/gtest.h>

#include <random>

#include "support.hpp"

using namespace orvanta::ruleframe;
using rf_test::EnvGuard;
using rf_test::line;
using rf_test::rect;

namespace {

// Wraps a single drawing in the vector that _segments_from_drawings takes; the argument is a copy,
// so the case tables stay intact.
std::vector<orvanta::docbase::DrawingPath> one(orvanta::docbase::DrawingPath d) { return {std::move(d)}; }

}  // namespace

// The ends of a line may differ by 1 across its direction and still count as straight, placed at
// their mean: y 100 and 101 give 100.5, while 100 and 101.25 give nothing. Ends drawn right to
// left come out with the smaller coordinate first.
TEST(SegmentCollection, LinesBecomeHorizontalOrVerticalSegments) {
  struct Case {
    orvanta::docbase::DrawingPath d;
    // A segment reads as its fixed coordinate, then start and end along the other axis: {100.5,
    // 10, 200} lies at y = 100.5 from x = 10 to 200.
    Segments h, v;
  };
  const std::vector<Case> cases = {
      {line(10, 100, 200, 101), {{100.5, 10, 200}}, {}},
      {line(10, 100, 200, 101.25), {}, {}},  // slanted: dropped
      {line(200, 100, 10, 100), {{100, 10, 200}}, {}},
      {line(50, 10, 50.5, 300), {}, {{50.25, 10, 300}}},
      {line(10, 10, 10, 10), {{10, 10, 10}}, {}},  // a dot counts as horizontal
  };
  for (const auto& c : cases) {
    auto [h, v] = _segments_from_drawings(one(c.d));
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(v, c.v);
  }
  auto [h, v] = _segments_from_drawings({});
  EXPECT_TRUE(h.empty() && v.empty());
}

TEST(SegmentCollection, RectanglesGiveTheirEdgesUnlessTiny) {
  {
    auto [h, v] = _segments_from_drawings(one(rect(0, 0, 5.9, 5.9)));
    EXPECT_TRUE(h.empty() && v.empty());
  }
  {
    auto [h, v] = _segments_from_drawings(one(rect(0, 0, 6, 5)));
    EXPECT_EQ(h, (Segments{{0, 0, 6}, {5, 0, 6}}));
    EXPECT_EQ(v, (Segments{{0, 0, 5}, {6, 0, 5}}));
  }
  {
    // A rule drawn as a filled bar: two long edges 0.5 apart, two short ones.
    auto [h, v] = _segments_from_drawings(one(rect(10, 50, 210, 50.5, true, false, std::vector<double>{0})));
    EXPECT_EQ(h, (Segments{{50, 10, 210}, {50.5, 10, 210}}));
    EXPECT_EQ(v, (Segments{{10, 50, 50.5}, {210, 50, 50.5}}));
  }
}

// Vector equality checks order as well as content. The rectangles with bottoms 20 and 20.5 merge
// into one segment at 20.25 and lose their own edges, so only the first rectangle still adds
// edges.
TEST(SegmentCollection, OrderIsLinesThenBandPairsThenRectangleEdges) {
  const std::vector<orvanta::docbase::DrawingPath> d = {
      rect(0, 0, 100, 20), line(0, 300, 100, 300), rect(10, 10, 200, 20), rect(10, 10, 200, 20.5),
      line(400, 0, 400, 100)};
  auto [h, v] = _segments_from_drawings(d);
  EXPECT_EQ(h, (Segments{{300, 0, 100}, {20.25, 10, 200}, {0, 0, 100}, {20, 0, 100}}));
  EXPECT_EQ(v, (Segments{{400, 0, 100}, {0, 0, 20}, {100, 0, 20}}));
}

// A component of 0.95 still counts as light, while one of 0.9 spoils the whole colour. An empty
// component list passes, but a missing colour fails.
TEST(UnderlayTest, LightFilledUnstrokedRectanglesOnly) {
  using V = std::vector<double>;
  struct Case {
    orvanta::docbase::DrawingPath d;
    bool blank;
  };
  const std::vector<Case> cases = {
      {rect(0, 0, 100, 12, true, false, V{1, 1, 1}), true},
      {rect(0, 0, 100, 12, true, false, V{0.95, 0.95, 0.95}), true},
      {rect(0, 0, 100, 12, true, false, V{1, 1, 0.9}), false},
      {rect(0, 0, 100, 12, true, true, V{1, 1, 1}), false},          // stroked
      {rect(0, 0, 100, 2.9, true, false, V{1, 1, 1}), false},        // too low
      {rect(0, 0, 100, 3.0, true, false, V{1, 1, 1}), true},
      {rect(0, 0, 100, 12, true, false, V{0, 0, 0, 0}), false},      // CMYK white is not light by value
      {rect(0, 0, 100, 12, true, false, V{1.0}), true},              // one grey component
      {rect(0, 0, 100, 12, true, false, V{}), true},                 // no components
      {rect(0, 0, 100, 12, true, false, std::nullopt), false},       // no colour
      {rect(0, 0, 100, 12, false, false, V{1, 1, 1}), false},        // not filled
      {line(0, 0, 100, 0), false},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(_is_blank_fill(cases[i].d), cases[i].blank) << i;
}

TEST(UnderlayTest, UnderlayIsDroppedUnlessASideMeetsADrawnX) {
  // Clearing the variable first makes the default path run whatever the caller's environment
  // holds; the inner guards restore this unset state when they leave their scope.
  EnvGuard g1("ORVANTA_NOBLANKFILL", nullptr);
  const auto white = std::vector<double>{1, 1, 1};
  auto page = [&](double left_gap) {
    // Drawn rules at x = 100 - left_gap and x = 205 (5 pt right of the fill).
    return std::vector<orvanta::docbase::DrawingPath>{
        line(100 - left_gap, 0, 100 - left_gap, 300), line(205, 0, 205, 300),
        rect(100, 50, 200, 62, true, false, white)};
  };
  {
    // The fill's sides at 100 and 200 both lie 5 from the nearest rule (95 and 205), so just the
    // two rules remain.
    auto [h, v] = _segments_from_drawings(page(5));
    EXPECT_EQ(h.size(), 0u);
    EXPECT_EQ(v.size(), 2u);
  }
  {
    // The left rule moves to 96.5, only 3.5 from the fill. One side meeting a rule keeps all four
    // edges, even the right one still 5 away: two rules plus two sides make four verticals.
    auto [h, v] = _segments_from_drawings(page(3.5));
    EXPECT_EQ(h, (Segments{{50, 100, 200}, {62, 100, 200}}));
    EXPECT_EQ(v.size(), 4u);
  }
  {
    // Only underlays: nothing drawn to confirm them, so all go.
    auto [h, v] = _segments_from_drawings(one(rect(100, 50, 200, 62, true, false, white)));
    EXPECT_TRUE(h.empty() && v.empty());
  }
  // The value "0" turns the underlay test off just as "1" does, and the fill's top and bottom come
  // back.
  for (const char* value : {"1", "0"}) {
    EnvGuard g2("ORVANTA_NOBLANKFILL", value);
    auto [h, v] = _segments_from_drawings(page(5));
    EXPECT_EQ(h.size(), 2u) << value;
  }
  {
    EnvGuard g2("ORVANTA_NOBLANKFILL", "");
    auto [h, v] = _segments_from_drawings(page(5));
    EXPECT_EQ(h.size(), 0u);
  }
}

TEST(BandPairs, WorkedCases) {
  struct Case {
    std::vector<RectQ> in;
    Segments h, v;
    std::vector<RectQ> rest;
  };
  const std::vector<Case> cases = {
      {{}, {}, {}, {}},
      {{{1, 2, 30, 40}}, {}, {}, {{1, 2, 30, 40}}},
      {{{10, 10, 200, 20}, {10, 10, 200, 20.5}}, {{20.25, 10, 200}}, {}, {}},
      {{{10, 10, 200, 20}, {10, 12.5, 200, 20}}, {{11.25, 10, 200}}, {}, {}},
      {{{10, 10, 200, 20}, {10, 12.75, 200, 20}}, {}, {}, {{10, 10, 200, 20}, {10, 12.75, 200, 20}}},
      {{{10, 10, 200, 20}, {10, 10, 200, 20}}, {}, {}, {{10, 10, 200, 20}, {10, 10, 200, 20}}},
      {{{10, 10, 20, 200}, {11.5, 10, 20, 200}}, {}, {{10.75, 10, 200}}, {}},
      {{{10, 10, 20, 200}, {10.5, 10, 20, 200}}, {}, {}, {{10, 10, 20, 200}, {10.5, 10, 20, 200}}},
      {{{10, 10, 200, 20}, {10.5, 10, 200.5, 20.5}}, {{20.25, 10, 200}}, {}, {}},
      {{{10, 10, 200, 20}, {10, 10.5, 200, 20.5}}, {{20.25, 10, 200}}, {}, {}},
      // a pairs with the earlier b; c finds no partner after it.
      {{{10, 10, 200, 20}, {10, 10, 200, 21}, {10, 10, 200, 22}}, {{20.5, 10, 200}}, {}, {{10, 10, 200, 22}}},
      // Remaining rectangles keep their order around a late pair.
      {{{0, 0, 50, 50}, {300, 300, 400, 310}, {100, 100, 150, 150}, {300, 300, 400, 311}, {0, 200, 9, 290}},
       {{310.5, 300, 400}},
       {},
       {{0, 0, 50, 50}, {100, 100, 150, 150}, {0, 200, 9, 290}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const BandPairs r = _collapse_band_pairs(cases[i].in);
    EXPECT_EQ(r.horizontal, cases[i].h) << i;
    EXPECT_EQ(r.vertical, cases[i].v) << i;
    EXPECT_EQ(r.remaining, cases[i].rest) << i;
  }
}

namespace {

// The plain pairing: every rectangle against every later one, in order.
BandPairs plain_pairs(const std::vector<RectQ>& rects) {
  BandPairs out;
  std::vector<bool> used(rects.size());
  for (size_t i = 0; i < rects.size(); ++i) {
    if (used[i]) continue;
    for (size_t j = i + 1; j < rects.size(); ++j) {
      if (used[j]) continue;
      // Asking the tested function about two rectangles reuses its own pairing rule, so this
      // reference checks only the search and its order; the rule itself is pinned by the worked
      // cases.
      BandPairs one = _collapse_band_pairs({rects[i], rects[j]});
      // Partners leave nothing over; two rectangles that do not match both come back in remaining.
      if (!one.remaining.empty()) continue;
      out.horizontal.insert(out.horizontal.end(), one.horizontal.begin(), one.horizontal.end());
      out.vertical.insert(out.vertical.end(), one.vertical.begin(), one.vertical.end());
      // Marking both and stopping gives each rectangle at most one partner, the earliest one still
      // free.
      used[i] = used[j] = true;
      break;
    }
    if (!used[i]) out.remaining.push_back(rects[i]);
  }
  return out;
}

}  // namespace

TEST(BandPairs, BucketedSearchGivesThePlainScanResult) {
  std::mt19937 rng(16);
  // Coordinates on a coarse lattice near bucket borders, so that sides are
  // often shared, often just inside or outside the tolerances.
  std::uniform_int_distribution<int> base(0, 6);
  std::uniform_int_distribution<int> jitter(0, 6);
  // Multiples of 0.25 and their midpoints are exact in binary, so the results can be compared
  // without a tolerance. Values run from -1.5 to 15: base 2 and jitter 3 give 5 + 0.75 - 1.5 =
  // 4.25.
  auto coord = [&] { return base(rng) * 2.5 + jitter(rng) * 0.25 - 1.5; };
  size_t found = 0;
  for (int round = 0; round < 30; ++round) {
    std::vector<RectQ> rects;
    for (int k = 0; k < 300; ++k) {
      const double x0 = coord(), y0 = coord();
      std::uniform_int_distribution<int> side(0, 3);
      double x1 = x0 + 6 + side(rng) * 0.25, y1 = y0 + 6 + side(rng) * 0.25;
      rects.push_back({x0, y0, x1, y1});
    }
    const BandPairs fast = _collapse_band_pairs(rects);
    const BandPairs plain = plain_pairs(rects);
    ASSERT_EQ(fast.horizontal, plain.horizontal) << round;
    ASSERT_EQ(fast.vertical, plain.vertical) << round;
    ASSERT_EQ(fast.remaining, plain.remaining) << round;
    found += fast.horizontal.size() + fast.vertical.size();
  }
  // Without enough pairs the two searches would agree trivially, by both returning their input.
  EXPECT_GT(found, 100u);
}

// The fills are black, so the underlay test leaves them alone and only the pairing switch changes
// the result: one merged segment, or two rectangles with four edges each.
TEST(BandPairs, SwitchKeepsAllEightEdges) {
  const std::vector<orvanta::docbase::DrawingPath> d = {rect(10, 10, 200, 20, true, false, std::vector<double>{0}),
                                                        rect(10, 10, 200, 20.5, true, false, std::vector<double>{0})};
  {
    EnvGuard g("ORVANTA_NOBANDPAIRS", nullptr);
    auto [h, v] = _segments_from_drawings(d);
    EXPECT_EQ(h, (Segments{{20.25, 10, 200}}));
    EXPECT_TRUE(v.empty());
  }
  {
    EnvGuard g("ORVANTA_NOBANDPAIRS", "1");
    auto [h, v] = _segments_from_drawings(d);
    EXPECT_EQ(h.size() + v.size(), 8u);
  }
}

TEST(SegmentCollection, ReadsUnderlayAndEvenOddPairFromAPdf) {
  EnvGuard g1("ORVANTA_NOBLANKFILL", nullptr);
  EnvGuard g2("ORVANTA_NOBANDPAIRS", nullptr);
  // Page height 842; y below is in PDF user space (upwards).
  const std::string content =
      // A rule drawn as an even-odd pair: outer 100..300 x 700..710, inner
      // shares left, right and top and stops 1 pt higher.
      "0 g 100 700 200 10 re 100 701 200 9 re f*\n"
      // A white underlay whose sides lie 5 pt inside two vertical rules.
      "0 G 1 w 395 500 m 395 600 l S 505 500 m 505 600 l S\n"
      "1 1 1 rg 400 520 100 12 re f\n";
  auto doc = rf_test::pdf_page(content);
  auto [h, v] = _collect_segments(doc->page(0));
  // The underlay's sides are 5 from the rules at 395 and 505, so it adds no segment. The counts
  // are asserted first because the checks below index into the lists.
  ASSERT_EQ(h.size(), 1u);
  // The pair's bottoms at 700 and 701 have their mean at 700.5, turned into downward page y by the
  // height 842, which gives 141.5.
  EXPECT_DOUBLE_EQ(h[0].c, 842 - 700.5);
  EXPECT_DOUBLE_EQ(h[0].a, 100);
  EXPECT_DOUBLE_EQ(h[0].b, 300);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_DOUBLE_EQ(v[0].c, 395);
  EXPECT_DOUBLE_EQ(v[1].c, 505);
}
