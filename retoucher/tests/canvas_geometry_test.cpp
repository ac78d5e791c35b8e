// Canvas state and geometry: size at a scale, page fractions and widget
// pixels both ways, frame precedence, the moved-away test and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QImage>

#include "canvas_support.hpp"

using namespace canvas_test;
using orvanta::retoucher::detail::CanvasMode;

// No page has been set, so there is no image, line list or edit map to look into; has_line and
// _hit must still answer, with false and with no line.
TEST(CanvasGeometry, NewCanvasIsEmpty) {
  EditCanvas c;
  EXPECT_EQ(c.size(), QSize(460, 300));
  EXPECT_EQ(c.mode(), CanvasMode::normal);
  EXPECT_DOUBLE_EQ(c.scale(), 1.0);
  EXPECT_FALSE(c.area());
  EXPECT_FALSE(c.has_line(0));
  EXPECT_FALSE(c._hit(QPointF(100, 100)));
}

// The widget is the scaled page plus 18 px on each side. For 1000 × 1400 at 0.333 that is 333 + 36
// = 369 wide, and 466.2 rounded to 466, + 36 = 502 high. Scales under 0.05 are stored as 0.05, and
// so are infinity, NaN and negatives, which gives 50 + 36 = 86 by 70 + 36 = 106.
TEST(CanvasGeometry, SizeFollowsImageAndScale) {
  const cv::Mat img = paper(1000, 1400);
  struct Row {
    double scale;
    QSize size;
    double stored;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const Row& r : {Row{0.5, {536, 736}, 0.5}, Row{0.333, {369, 502}, 0.333},
                       Row{0.01, {86, 106}, 0.05}, Row{0.05, {86, 106}, 0.05},
                       Row{0.06, {96, 120}, 0.06}, Row{inf, {86, 106}, 0.05},
                       Row{std::nan(""), {86, 106}, 0.05}, Row{-3.0, {86, 106}, 0.05}}) {
    EditCanvas c;
    c.set_page(img, nullptr, nullptr);
    c.set_scale(r.scale);
    EXPECT_EQ(c.size(), r.size) << r.scale;
    EXPECT_DOUBLE_EQ(c.scale(), r.stored) << r.scale;
  }
  // A finite but enormous scale stops at Qt's largest widget size.
  EditCanvas huge;
  huge.set_page(img, nullptr, nullptr);
  // The scaled width would be far beyond the range of int, so the limit has to apply before the
  // size becomes an integer.
  huge.set_scale(1e300);
  EXPECT_EQ(huge.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

  // Back to no page: the fixed placeholder size, the placeholder kept.
  EditCanvas c;
  c.set_page(img, nullptr, nullptr);
  // An empty image is accepted here and means no page, whereas set_image throws on one.
  c.set_page(cv::Mat(), nullptr, nullptr);
  EXPECT_EQ(c.size(), QSize(460, 300));
}

// A point loses the 18 px margin, is divided by the scaled page size and is clamped to 0..1. Here
// the page shows at 500 × 400 px, so (268, 218) gives 250/500 and 200/400, while x = 600 gives
// 582/500 = 1.164, cut to 1.
TEST(CanvasGeometry, PageFractionsFromWidgetPoints) {
  EditCanvas c;
  c.set_page(paper(1000, 800), nullptr, nullptr);
  c.set_scale(0.5);
  struct Row {
    QPointF pos;
    double fx, fy;
  };
  for (const Row& r : {Row{{18, 18}, 0.0, 0.0}, Row{{10, 5}, 0.0, 0.0},  // margin
                       Row{{268, 218}, 0.5, 0.5}, Row{{600, 1000}, 1.0, 1.0}}) {  // past the edge
    const auto [fx, fy] = c._frac_at(r.pos);
    EXPECT_DOUBLE_EQ(fx, r.fx) << r.pos.x();
    EXPECT_DOUBLE_EQ(fy, r.fy) << r.pos.y();
  }
}

// Box 0 starts at 18 + 0.5·800 = 418 and 18 + 0.25·400 = 118. A side of zero length is widened to
// 2 px, so a degenerate box still has an area to paint and to click.
TEST(CanvasGeometry, BoxRectsAndTheTwoPixelFloor) {
  std::vector<LineBox> boxes{box(0.5, 0.25, 0.25, 0.0), box(0.1, 0.1, 0.0, 0.05)};
  EditMap edits;
  EditCanvas c;
  c.set_page(paper(800, 400), &boxes, &edits);
  const QRectF r0 = c.box_rect(0);
  EXPECT_DOUBLE_EQ(r0.left(), 418.0);
  EXPECT_DOUBLE_EQ(r0.width(), 200.0);
  EXPECT_DOUBLE_EQ(r0.top(), 118.0);
  EXPECT_DOUBLE_EQ(r0.height(), 2.0);
  EXPECT_DOUBLE_EQ(c.box_rect(1).width(), 2.0);

  // The edit's copy of its box wins over the list entry.
  LineEdit e = edit_of(box(0.25, 0.5, 0.5, 0.125));
  // The canvas keeps the pointers passed to set_page rather than copies, so an edit added later
  // counts at once, and both containers must outlive their use by the canvas.
  edits[0] = e;
  EXPECT_EQ(c.box_rect(0), QRectF(218, 218, 400, 50));
  EXPECT_EQ(c.frame_rect(0), c.box_rect(0));
}

// Each value has its own fallback: x comes from the frame whenever there is one, even at 0, while
// the width is the laid-out one if above 0, then the frame's if above 0, then the box's.
TEST(CanvasGeometry, FrameGeomPrecedence) {
  std::vector<LineBox> boxes{box(0.2, 0.3, 0.25, 0.05)};
  EditMap edits;
  LaidBlocks laid;
  EditCanvas c;
  c.set_page(paper(1000, 1000), &boxes, &edits, &laid);
  struct Row {
    const char* name;
    std::optional<BlockFrame> frame;
    std::optional<double> fw;
    double x, w, rot;
  };
  for (const Row& r : {
           Row{"no frame: the box", std::nullopt, std::nullopt, 0.2, 0.25, 0.0},
           Row{"frame x 0 stays 0", frame(0.0, 0.3, 0.3, 0.05, 7.5), std::nullopt, 0.0, 0.3, 7.5},
           Row{"frame w 0 takes the box's", frame(0.1, 0.3, 0.0, 0.05), std::nullopt, 0.1, 0.25, 0.0},
           Row{"laid-out width over the frame's", frame(0.1, 0.3, 0.3, 0.05), 0.4, 0.1, 0.4, 0.0},
           Row{"laid-out width 0 ignored", frame(0.1, 0.3, 0.3, 0.05), 0.0, 0.1, 0.3, 0.0},
       }) {
    LineEdit e = edit_of(boxes[0]);
    e.frame = r.frame;
    edits[0] = e;
    // Emptied for each row, so that a laid-out width from one case cannot decide the next.
    laid.clear();
    if (r.fw) laid[0] = LaidBlock{*r.fw, 0.0};
    const auto g = c.frame_geom(0);
    EXPECT_DOUBLE_EQ(g.x, r.x) << r.name;
    EXPECT_DOUBLE_EQ(g.w, r.w) << r.name;
    EXPECT_DOUBLE_EQ(g.rot, r.rot) << r.name;
  }
  // The laid-out width 0 of the last row is still stored; without an edit the frame rectangle
  // falls back to the box all the same.
  edits.clear();
  EXPECT_EQ(c.frame_rect(0), c.box_rect(0));
}

TEST(CanvasGeometry, FrameAwayAtThirtyFivePercent) {
  // Box 118..318 wide at scale 1 on a 1000-px page; the frame slides right
  // so that 70 px (35 %) or 69.8 px (34.9 %) of the box stays covered.
  std::vector<LineBox> boxes{box(0.1, 0.1, 0.2, 0.1)};
  EditMap edits;
  EditCanvas c;
  c.set_page(paper(1000, 1000), &boxes, &edits);
  struct Row {
    double frame_x;
    double rot;
    bool away;
  };
  for (const Row& r : {Row{0.23, 0.0, false}, Row{0.2302, 0.0, true}, Row{0.1, 30.0, false},
                       Row{0.5, -12.5, true}}) {
    LineEdit e = edit_of(boxes[0]);
    e.frame = frame(r.frame_x, 0.1, 0.2, 0.1, r.rot);
    edits[0] = e;
    EXPECT_EQ(c._frame_away(0), r.away) << r.frame_x;
    const auto [rect, angle] = c.hit_rect(0);
    // Clicks follow the frame, with its turn, only once it is away; until then they go to the
    // upright box. That is why the row turned by 30 degrees in place expects angle 0.
    EXPECT_EQ(rect, r.away ? c.frame_rect(0) : c.box_rect(0)) << r.frame_x;
    EXPECT_DOUBLE_EQ(angle, r.away ? r.rot : 0.0) << r.frame_x;
  }
  // A frame grown over its line and its neighbours stays with its line.
  LineEdit grown = edit_of(boxes[0]);
  // The covered share is taken of the box, not of the frame: this frame contains the whole box
  // (100 %), although the box fills only 0.02 / 0.81, about 2.5 %, of the frame.
  grown.frame = frame(0.0, 0.0, 0.9, 0.9);
  edits[0] = grown;
  EXPECT_FALSE(c._frame_away(0));
  // A new block is on top even where it lies exactly on its own box.
  LineEdit block = edit_of(boxes[0]);
  block.is_new = true;
  edits[0] = block;
  EXPECT_TRUE(c._frame_away(0));
}

// The press fixes one corner at 300/400 = 0.75 and 200/400 = 0.5. _rect_to sorts the two corners,
// so an end point to the left still gives a positive width: x from 0.25 to 0.75, y from 0.5 to
// 0.75.
TEST(CanvasGeometry, RubberBandAndModes) {
  EditCanvas c;
  c.set_page(paper(400, 400), nullptr, nullptr);
  c.set_mode(CanvasMode::area);
  press(c, QPointF(18 + 300, 18 + 200));
  ASSERT_TRUE(Probe::band_started(c));
  const auto r = c._rect_to({0.25, 0.75});
  EXPECT_DOUBLE_EQ(r[0], 0.25);
  EXPECT_DOUBLE_EQ(r[1], 0.5);
  EXPECT_DOUBLE_EQ(r[2], 0.5);
  EXPECT_DOUBLE_EQ(r[3], 0.25);
  c.set_mode(CanvasMode::area);  // the band's corner survives "area" again
  EXPECT_TRUE(Probe::band_started(c));
  c.set_mode(CanvasMode::pick);
  EXPECT_FALSE(Probe::band_started(c));
  EXPECT_EQ(c.cursor().shape(), Qt::CrossCursor);
}

TEST(CanvasGeometry, RefusalsLeaveStateAlone) {
  std::vector<LineBox> boxes{box(0.1, 0.1, 0.2, 0.1)};
  EditMap edits;
  EditCanvas c;
  c.set_page(paper(300, 200), &boxes, &edits);
  c.set_scale(2.0);
  const QSize before = c.size();

  // The type check has to come before any member changes: these calls also pass null lists, so a
  // half-done set_page would show up in has_line below.
  EXPECT_THROW(c.set_page(cv::Mat(10, 10, CV_16UC3), nullptr, nullptr), std::invalid_argument);
  EXPECT_THROW(c.set_page(cv::Mat(10, 10, CV_8UC2), nullptr, nullptr), std::invalid_argument);
  EXPECT_EQ(c.size(), before);
  EXPECT_TRUE(c.has_line(0));

  const QImage shown = c.grab().toImage();
  EXPECT_THROW(c.set_image(cv::Mat()), std::invalid_argument);
  EXPECT_EQ(c.grab().toImage(), shown);  // the page is still painted
  // A new picture of the page (the preview) changes the pixels, not the geometry.
  c.set_image(paper(300, 200, cv::Scalar(40, 40, 40)));
  EXPECT_EQ(c.size(), before);
  EXPECT_NE(c.grab().toImage(), shown);
  // At scale 2 the page is 600 × 400 px, so the box still stands at 60 and 40 px inside the
  // margin, measuring 120 × 40.
  EXPECT_EQ(c.box_rect(0), QRectF(18 + 60, 18 + 40, 120, 40));

  const double nan = std::nan("");
  EXPECT_THROW(c.set_area(orvanta::retoucher::detail::PageArea{0.1, nan, 0.2, 0.2}),
               std::invalid_argument);
  c.set_area(orvanta::retoucher::detail::PageArea{0.1, 0.1, 0.2, 0.2});
  // The refused area must leave the one set just before in place, which the width 0.2 below
  // confirms.
  EXPECT_THROW(c.set_area(orvanta::retoucher::detail::PageArea{0.1, 0.1, INFINITY, 0.2}),
               std::invalid_argument);
  ASSERT_TRUE(c.area());
  EXPECT_DOUBLE_EQ((*c.area())[2], 0.2);
  c.set_area(std::nullopt);
  EXPECT_FALSE(c.area());

  EXPECT_THROW(c.set_field_rect(QRectF(0, 0, nan, 10)), std::invalid_argument);
}
