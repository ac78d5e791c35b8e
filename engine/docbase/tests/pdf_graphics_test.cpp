// Vector drawings, curve counts and image placements.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "orvanta/docbase/docbase.hpp"

using namespace orvanta::docbase;
using namespace docbase_fixtures;
using detail::Pt;
using detail::Rect;

namespace {

// PDF user space, y upwards; the page is 595 x 842, so a y of v reads as
// 842 - v in the results.
const char* GRID = R"(
1 0 0 RG 2 w 72 700 m 300 700 l S
0 0 1 RG 100 100 m 100 300 l S
0 G 50 50 m 150 50 l 150 150 l S
0 0 1 rg 100 400 50 30 re f
0.95 g 200 400 50 30 re f
0 0 0 1 k 300 400 50 30 re f
0 G 400 400 50 30 re S
1 0 0 rg 0 G 100 300 50 30 re B
0 g 200 300 m 250 300 l 250 330 l 200 330 l h f
10 10 100 100 re W n
q 1 0 0 1 50 0 cm 72 200 m 172 200 l S Q
300 300 m 320 340 340 340 360 300 c S
)";

// Three circles in one path, filled and stroked: three curves, not six.
const char* CIRCLES = R"(
0 g
100 500 m 100 511 91 520 80 520 c 69 520 60 511 60 500 c 60 489 69 480 80 480 c 91 480 100 489 100 500 c h
200 500 m 200 511 191 520 180 520 c 169 520 160 511 160 500 c 160 489 169 480 180 480 c 191 480 200 489 200 500 c h
300 500 m 300 511 291 520 280 520 c 269 520 260 511 260 500 c 260 489 269 480 280 480 c 291 480 300 489 300 500 c h
B
)";

FixturePage page_with(const std::string& content, int rotate = 0) {
  FixturePage p;
  p.rotate = rotate;
  p.content = content;
  return p;
}

}  // namespace

TEST(PdfGraphics, LinesThenRectanglesWithFillStrokeAndColour) {
  auto doc = open_pdf_bytes(make_pdf({page_with(GRID)}));
  const auto ds = doc->page(0).get_drawings();
  std::vector<const DrawingPath*> lines, rects;
  for (const auto& d : ds) {
    ASSERT_EQ(d.items.size(), 1u);
    if (d.items[0].kind == "l") {
      EXPECT_TRUE(rects.empty()) << "segments come first";
      lines.push_back(&d);
    } else {
      rects.push_back(&d);
    }
  }
  // Segments: the two rules, the two legs of the polyline, the shifted rule.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0]->items[0].p1, (Pt{72, 142}));
  EXPECT_EQ(lines[0]->items[0].p2, (Pt{300, 142}));
  EXPECT_EQ(lines[0]->rect, (Rect{72, 142, 300, 142}));
  EXPECT_EQ(lines[1]->items[0].p1, (Pt{100, 742}));  // drawn upwards: ends kept as drawn
  EXPECT_EQ(lines[1]->rect, (Rect{100, 542, 100, 742}));
  EXPECT_EQ(lines[2]->rect, (Rect{50, 792, 150, 792}));
  EXPECT_EQ(lines[3]->rect, (Rect{150, 692, 150, 792}));
  EXPECT_EQ(lines[4]->rect, (Rect{122, 642, 222, 642}));  // through the transform
  for (const auto* l : lines) {
    EXPECT_FALSE(l->fill);
    EXPECT_FALSE(l->stroke);
    EXPECT_FALSE(l->fill_color);
  }

  struct Expect {
    Rect r;
    bool fill, stroke;
    std::optional<std::vector<double>> color;
  };
  using C = std::vector<double>;
  const std::vector<Expect> want = {
      {{100, 412, 150, 442}, true, false, C{0, 0, 1}},
      {{200, 412, 250, 442}, true, false, C{0.95f}},  // grey: one component
      {{300, 412, 350, 442}, true, false, C{0, 0, 0, 1}},  // CMYK: four
      {{400, 412, 450, 442}, false, true, std::nullopt},
      {{100, 512, 150, 542}, true, true, C{1, 0, 0}},  // filled and stroked, listed once
      {{200, 512, 250, 542}, true, false, C{0}},       // a closed four-corner path
  };
  ASSERT_EQ(rects.size(), want.size());  // the clipping rectangle is not painted
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(rects[i]->items[0].rect, want[i].r) << i;
    EXPECT_EQ(rects[i]->rect, want[i].r) << i;
    EXPECT_EQ(rects[i]->fill, want[i].fill) << i;
    EXPECT_EQ(rects[i]->stroke, want[i].stroke) << i;
    EXPECT_EQ(rects[i]->fill_color, want[i].color) << i;
  }
  // A rule has a box without area; a rectangle's box is finite.
  EXPECT_TRUE(lines[0]->rect.is_empty());
  EXPECT_FALSE(rects[0]->rect.is_empty());
  EXPECT_FALSE(rects[0]->rect.is_infinite());
  EXPECT_DOUBLE_EQ(rects[0]->rect.width(), 50);
  EXPECT_DOUBLE_EQ(rects[0]->rect.height(), 30);
  // The Bezier stroke is not a drawing but a curve.
  EXPECT_EQ(doc->page(0).curve_count(), 1);
}

TEST(PdfGraphics, CurvesCountPiecesOfPaintedPaths) {
  auto doc = open_pdf_bytes(make_pdf({page_with(CIRCLES), page_with(GRID), page_with("")}));
  EXPECT_EQ(doc->page(0).curve_count(), 3);
  EXPECT_TRUE(doc->page(0).get_drawings().empty());
  EXPECT_EQ(doc->page(1).curve_count(), 1);
  EXPECT_EQ(doc->page(2).curve_count(), 0);
}

TEST(PdfGraphics, TurnedPageUsesTheShownFrame) {
  // Turned by 90 degrees the page shows 842 x 595; a point (x, y) of PDF
  // space is shown at (y, x).
  auto doc = open_pdf_bytes(make_pdf({page_with("72 700 m 300 700 l S 0 g 100 400 50 30 re f", 90)}));
  const auto ds = doc->page(0).get_drawings();
  ASSERT_EQ(ds.size(), 2u);
  EXPECT_EQ(ds[0].rect, (Rect{700, 72, 700, 300}));
  EXPECT_EQ(ds[1].items[0].kind, "re");
  EXPECT_EQ(ds[1].rect, (Rect{400, 100, 430, 150}));
}

TEST(PdfGraphics, ImagePlacementsInPaintingOrderNotClipped) {
  FixturePage p;
  cv::Mat img(8, 16, CV_8UC3, cv::Scalar(200, 30, 30));
  p.images = {{"Im1", img}, {"Im2", img}};
  p.resources = "<< >>";
  p.content =
      "q 100 0 0 50 72 600 cm /Im1 Do Q\n"
      "q 100 0 0 50 72 600 cm /Im1 Do Q\n"
      "q 40 0 0 40 -20 -20 cm /Im2 Do Q\n"
      "q 1 0 0 1 300 300 cm 0 30 -60 0 0 0 cm /Im2 Do Q\n";  // turned by 90 degrees
  auto doc = open_pdf_bytes(make_pdf({p, page_with(GRID)}));
  const auto rs = doc->page(0).get_image_rects();
  ASSERT_EQ(rs.size(), 4u);
  EXPECT_EQ(rs[0], (Rect{72, 192, 172, 242}));
  EXPECT_EQ(rs[1], rs[0]);
  EXPECT_EQ(rs[2], (Rect{-20, 822, 20, 862}));  // reaches past the page corner
  EXPECT_EQ(rs[3], (Rect{240, 512, 300, 542}));
  EXPECT_TRUE(doc->page(0).get_drawings().empty());
  EXPECT_TRUE(doc->page(1).get_image_rects().empty());
}
