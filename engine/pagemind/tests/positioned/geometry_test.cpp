// Frames of positioned lines and the free room around page elements.
#include <gtest/gtest.h>

#include "page_fixtures.hpp"
#include "positioned/frame_geometry.hpp"
#include "positioned/room.hpp"

namespace orvanta::pagemind {
namespace {

using namespace sizetest;

TEST(FrameGeometry, AnchoredEdgeStaysAndFreeSideGrows) {
  struct Case {
    int left, right;
    const char* align;
    int page_w, dpi;
    std::pair<int, int> want;
  };
  const std::vector<Case> cases = {
      // nat 1000, pad 400 + 60
      {100, 1100, "left", 2480, 300, {100, 1460}},
      {100, 1100, "right", 2480, 300, {0, 1100}},  // left growth stops at the page edge
      {100, 1100, "center", 2480, 300, {0, 1560}},
      // nat 300, pad 180
      {1200, 1500, "left", 2480, 300, {1200, 480}},
      {1200, 1500, "right", 2480, 300, {1020, 480}},
      {1200, 1500, "center", 2480, 300, {1020, 660}},
      // near the right edge: nat 70, pad 88
      {2400, 2470, "left", 2480, 300, {2400, 80}},
      {2400, 2470, "right", 2480, 300, {2312, 158}},
      {2400, 2470, "center", 2480, 300, {2312, 168}},
      // c 1050.5, half 150.5
      {1000, 1101, "center", 2480, 300, {900, 301}},
      // narrower than 20 px: to the right page edge whatever the alignment
      {2000, 2015, "left", 2480, 300, {2000, 480}},
      {2000, 2015, "center", 2480, 300, {2000, 480}},
      {2000, 2015, "right", 2480, 300, {2000, 480}},
      {2000, 1990, "right", 2480, 300, {2000, 480}},
      {2470, 2475, "left", 2480, 300, {2470, 20}},  // never narrower than 20
      // other alignments read as left
      {1200, 1500, "justify", 2480, 300, {1200, 480}},
      {1200, 1500, "Right", 2480, 300, {1200, 480}},
      // 96 dpi: the fixed margin is 19 px (19.2 cut)
      {100, 200, "left", 2480, 96, {100, 159}},
  };
  for (const auto& c : cases) {
    Paragraph el;
    el.align = c.align;
    EXPECT_EQ(_frame_geometry(el, c.left, c.right, c.page_w, c.dpi), c.want)
        << c.left << ".." << c.right << " " << c.align << " at " << c.dpi;
  }
}

TEST(VerticalRoom, TopToTopDistanceToTheNearestOverlappingElementBelow) {
  auto a = line("A", 100, 100, 900, 140);
  auto b = line("B", 120, 150, 500, 190);
  EXPECT_EQ(_vertical_room({a, b}), (std::vector<std::optional<int>>{50, std::nullopt}));

  // D starts 15 below A, less than 0.5 x 40: same visual line.
  auto d = line("D", 100, 115, 900, 150);
  EXPECT_EQ(_vertical_room({a, d}), (std::vector<std::optional<int>>{std::nullopt, std::nullopt}));
  // With 0.25 the threshold is 10, and D limits A.
  EXPECT_EQ(_vertical_room({a, d}, 0.25)[0], 15);
  // Exactly at the threshold counts: 20 = 0.5 x 40.
  auto at = line("E", 100, 120, 900, 160);
  EXPECT_EQ(_vertical_room({a, at})[0], 20);

  // Same tops never limit each other; touching edges do not overlap.
  auto twin = line("T", 100, 100, 900, 140);
  auto c = line("C", 900, 150, 1200, 190);
  EXPECT_EQ(_vertical_room({a, twin, c}),
            (std::vector<std::optional<int>>{std::nullopt, std::nullopt, std::nullopt}));

  // The nearest of several, whatever their order.
  auto far = line("F", 100, 400, 900, 440);
  auto near = line("N", 300, 200, 600, 240);
  EXPECT_EQ(_vertical_room({far, a, near})[1], 100);
  EXPECT_TRUE(_vertical_room({}).empty());
}

TEST(HorizontalRoom, FreeWidthToTheNextElementOnTheRight) {
  auto a = line("A", 100, 100, 900, 140);
  auto e = line("E", 1000, 110, 1400, 150);  // overlap 30 > 12
  EXPECT_EQ(_horizontal_room({a, e}, 2480), (std::vector<int>{100, 1080}));

  auto f = line("F", 950, 138, 1200, 178);  // overlap 2: ignored
  EXPECT_EQ(_horizontal_room({a, f}, 2480)[0], 1580);
  // Exactly 0.3 x the smaller height does not count: overlap 12 of 40.
  auto g = line("G", 950, 128, 1200, 168);
  EXPECT_EQ(_horizontal_room({a, g}, 2480)[0], 1580);

  auto touching = line("T", 900, 100, 1000, 140);
  EXPECT_EQ(_horizontal_room({a, touching}, 2480)[0], 0);
  auto starts_inside = line("S", 899, 100, 1500, 140);
  EXPECT_EQ(_horizontal_room({a, starts_inside}, 2480)[0], 1580);

  auto beyond = line("B", 2400, 100, 2600, 140);
  EXPECT_EQ(_horizontal_room({beyond}, 2480), (std::vector<int>{0}));
  EXPECT_TRUE(_horizontal_room({}, 2480).empty());
}

TEST(Room, TableWithoutBoxNeitherLimitsNorIsLimited) {
  auto t = std::make_shared<Table>();
  t->rows = {{"x"}};
  t->top = 120;
  auto a = line("A", 100, 100, 900, 140);
  auto below = line("B", 100, 300, 900, 340);
  const std::vector<Element> els{a, t, below};
  EXPECT_EQ(_vertical_room(els),
            (std::vector<std::optional<int>>{200, std::nullopt, std::nullopt}));
  EXPECT_EQ(_horizontal_room(els, 2480), (std::vector<int>{1580, 2480, 1580}));

  // A table with a box is a neighbour like any other.
  auto boxed = table_at(100, 200, 900, 260);
  EXPECT_EQ(_vertical_room({a, boxed})[0], 100);
}

}  // namespace
}  // namespace orvanta::pagemind
