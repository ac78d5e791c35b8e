// Handles of the selected frame and the hit tests: where the handles stand at
// a turn, which one a point picks, and which line a click opens.
#include <gtest/gtest.h>

#include "canvas_support.hpp"

using namespace canvas_test;
using orvanta::retoucher::Handle;
using orvanta::retoucher::detail::CanvasMode;

namespace {

// A 1000 × 1000 page at scale 1: page fraction f lies at widget pixel 18 + 1000·f.
struct Page {
  // The canvas points into these two containers; declared before it, they are destroyed after it.
  std::vector<LineBox> boxes;
  EditMap edits;
  EditCanvas c;
  Page() { c.set_page(paper(1000, 1000), &boxes, &edits); }
  // Line 0 with a frame whose widget rectangle is (left, top, w, h).
  void framed(double left, double top, double w, double h, double rot) {
    // Assigning new contents keeps the vector and map objects themselves, so the pointers handed
    // over in the constructor stay good when a test calls this again.
    boxes = {box((left - 18) / 1000, (top - 18) / 1000, w / 1000, h / 1000)};
    LineEdit e = edit_of(boxes[0]);
    e.frame = frame((left - 18) / 1000, (top - 18) / 1000, w / 1000, h / 1000, rot);
    edits = {{0, e}};
    c.set_selected(0);
  }
};

// The expected points must come in the order mv, e, s, se, rot, which is also the order in which
// Handle values index the map. The tolerance of 0.006 px covers expected values rounded to two
// decimals.
void expect_handles(const orvanta::retoucher::detail::HandleMap& hs,
                    const std::vector<QPointF>& want, const char* what) {
  const Handle order[] = {Handle::mv, Handle::e, Handle::s, Handle::se, Handle::rot};
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(hs[k].first, order[k]) << what;
    EXPECT_NEAR(hs[k].second.x(), want[k].x(), 0.006) << what << " handle " << k;
    EXPECT_NEAR(hs[k].second.y(), want[k].y(), 0.006) << what << " handle " << k;
  }
}

}  // namespace

// For the frame 100..300 by 100..140, mv stands 13 px up and left of the corner, e and s 11 px
// beyond their edges, se 11 px beyond both, and rot 28 px above the top. A tilt turns them
// clockwise about the centre (200, 120): at 30 degrees rot, 48 px above it, goes to 200 + 48·sin
// 30 = 224 and 120 − 48·cos 30 = 78.43.
TEST(CanvasHandles, PlacedAroundTheFrameAndTurnedWithIt) {
  const std::vector<QPointF> upright{{87, 87}, {311, 120}, {200, 151}, {311, 151}, {200, 72}};
  struct Row {
    double rot;
    std::vector<QPointF> want;
  };
  for (const Row& r : {
           Row{0.0, upright},
           Row{30.0, {{118.64, 34.92}, {296.13, 175.50}, {184.50, 146.85}, {280.63, 202.35}, {224.00, 78.43}}},
           Row{0.01, upright},  // exactly 0.01 stays upright
       }) {
    Page p;
    p.framed(100, 100, 200, 40, r.rot);
    expect_handles(p.c._handles(0), r.want, "frame");
  }
  // Just past the threshold the other way, the handles turn counter-clockwise.
  Page p;
  p.framed(100, 100, 200, 40, -0.02);
  const auto hs = p.c._handles(0);
  EXPECT_LT(hs[static_cast<size_t>(Handle::rot)].second.x(), 200.0);
  EXPECT_NE(hs[static_cast<size_t>(Handle::e)].second, QPointF(311, 120));
}

// While a field rectangle is set the handles stand around it upright, ignoring the frame's 20
// degrees: e lies at 170 + 11 = 181 and 60 + 15 = 75. Clearing it brings back the frame's handles.
TEST(CanvasHandles, FieldRectangleOverridesTheFrame) {
  Page p;
  p.framed(100, 100, 200, 40, 20.0);
  p.c.set_field_rect(QRectF(50, 60, 120, 30));
  expect_handles(p.c._handles(0), {{37, 47}, {181, 75}, {110, 101}, {181, 101}, {110, 32}}, "field");
  p.c.set_field_rect(std::nullopt);
  EXPECT_NE(p.c._handles(0)[0].second, QPointF(37, 47));
}

// A handle is picked within 12 px, the limit included. Among several in reach the nearest wins,
// and on a tie the earlier one in handle order, which is why s beats se below.
TEST(CanvasHandles, PickRadiusAndTies) {
  Page p;
  p.framed(100, 100, 200, 40, 0.0);
  EXPECT_EQ(p.c._handle_at(QPointF(87, 75)), Handle::mv);  // exactly 12 px away
  EXPECT_EQ(p.c._handle_at(QPointF(87, 74.9)), std::nullopt);

  p.framed(100, 100, 10, 4, 0.0);  // e (121, 102), s (105, 115), se (121, 115)
  EXPECT_EQ(p.c._handle_at(QPointF(121, 108)), Handle::e);   // 6 px from e, 7 from se
  EXPECT_EQ(p.c._handle_at(QPointF(113, 115)), Handle::s);   // 8 px from both s and se
  EXPECT_EQ(p.c._handle_at(QPointF(121, 116)), Handle::se);

  // The point lies exactly on the s handle, so each empty answer from here on is due to the mode
  // or the selection, not to distance.
  for (CanvasMode m : {CanvasMode::area, CanvasMode::add, CanvasMode::pick, CanvasMode::view}) {
    p.c.set_mode(m);
    EXPECT_EQ(p.c._handle_at(QPointF(105, 115)), std::nullopt);
  }
  p.c.set_mode(CanvasMode::normal);
  p.c.set_selected(std::nullopt);
  EXPECT_EQ(p.c._handle_at(QPointF(105, 115)), std::nullopt);
  p.c.set_selected(1);  // equal to the number of boxes: stale
  EXPECT_EQ(p.c._handle_at(QPointF(105, 115)), std::nullopt);
  p.c.set_selected(0);
  // The selection is still 0 but the list behind it is now empty, so the index has to be checked
  // against the list on each call.
  p.boxes.clear();
  p.edits.clear();
  EXPECT_EQ(p.c._handle_at(QPointF(105, 115)), std::nullopt);
}

// The point is turned back about the centre (200, 120) and then compared with the upright sides,
// edges included. At 30 degrees (272.94, 173.66) turns back to about (290, 130), inside; (290,
// 130) itself turns back to about y = 83.7, above the top edge at 100.
TEST(CanvasHits, PointInTurnedRectangle) {
  const QRectF r(100, 100, 200, 40);
  struct Row {
    double rot;
    QPointF pos;
    bool in;
  };
  for (const Row& row : {Row{0, {300, 140}, true}, Row{0, {300.01, 140}, false},
                         Row{30, {272.94, 173.66}, true}, Row{30, {290, 130}, false},
                         Row{0.005, {300.01, 140}, false}}) {
    EXPECT_EQ(EditCanvas::_contains_rot(r, row.rot, row.pos), row.in) << row.rot << " " << row.pos.x();
  }
  // At 0.01 the point is already turned back: a corner point no longer fits.
  EXPECT_TRUE(EditCanvas::_contains_rot(r, 0.0, QPointF(100, 100)));
  // Turning the corner back by 0.01 degrees puts it about 0.0035 px left of the edge. The handles
  // still count as upright at this same angle, so the two thresholds differ.
  EXPECT_FALSE(EditCanvas::_contains_rot(r, 0.01, QPointF(100, 100)));
}

// Moved-away frames and new blocks are tried ahead of lines in place; within a group the smallest
// area wins, then the lower index. A line in place is hit through its upright box with 2 px of
// slack.
TEST(CanvasHits, WhichLineAClickOpens) {
  // Widget pixel = 18 + 1000 × fraction on this page.
  struct Row {
    const char* name;
    std::vector<LineBox> boxes;
    std::vector<std::pair<int, LineEdit>> edits;
    QPointF pos;
    std::optional<int> hit;
  };
  LineBox big = box(0.1, 0.1, 0.4, 0.2), small = box(0.2, 0.15, 0.1, 0.05);
  LineBox twin = box(0.1, 0.1, 0.4, 0.2);
  LineBox placeholder = box(0.6, 0.6, 0.2, 0.05, "");
  placeholder.nb = true;
  LineEdit moved = edit_of(box(0.6, 0.6, 0.3, 0.1));
  // This frame's area is 0.03 against 0.005 for the small line, so if size alone decided, the line
  // underneath would win.
  moved.frame = frame(0.15, 0.12, 0.3, 0.1);  // dragged onto the small line
  LineEdit block = edit_of(placeholder);
  block.is_new = true;
  block.text = "";
  LineEdit turned = edit_of(box(0.3, 0.5, 0.2, 0.02));
  turned.frame = frame(0.3, 0.5, 0.2, 0.02, 30.0);
  // An edit with empty text but without is_new marks a deleted line. It stays clickable, unlike a
  // box with nb set that has no edit.
  LineEdit deleted = edit_of(small);
  deleted.text = "";
  const QPointF in_small(18 + 250, 18 + 170);
  for (const Row& r : {
           Row{"nested: the smaller", {big, small}, {}, in_small, 1},
           Row{"nested, other order", {small, big}, {}, in_small, 0},
           Row{"equal areas: the lower index", {big, twin}, {}, in_small, 0},
           Row{"moved-away frame beats a smaller line", {small, box(0.6, 0.6, 0.3, 0.1)}, {{1, moved}}, in_small, 1},
           Row{"deleted line is still hit", {small}, {{0, deleted}}, in_small, 0},
           Row{"unused placeholder never hit", {placeholder}, {}, QPointF(18 + 700, 18 + 625), std::nullopt},
           Row{"placeholder with its edit", {placeholder}, {{0, block}}, QPointF(18 + 700, 18 + 625), 0},
           Row{"new block beats the line under it", {big, placeholder}, {{1, [&] {
                                                                             LineEdit b = block;
                                                                             b.frame = frame(0.2, 0.15, 0.1, 0.05);
                                                                             return b;
                                                                           }()}},
               in_small, 1},
           Row{"2 px outside the box", {small}, {}, QPointF(18 + 200 - 2, 18 + 170), 0},
           Row{"2.01 px outside the box", {small}, {}, QPointF(18 + 200 - 2.01, 18 + 170), std::nullopt},
           Row{"turned in place: hit through its upright box", {box(0.3, 0.5, 0.2, 0.02)}, {{0, turned}},
               QPointF(18 + 310, 18 + 510), 0},
           Row{"turned in place: not through the turned frame", {box(0.3, 0.5, 0.2, 0.02)}, {{0, turned}},
               QPointF(18 + 480, 18 + 560), std::nullopt},
           Row{"empty list", {}, {}, in_small, std::nullopt},
       }) {
    std::vector<LineBox> boxes = r.boxes;
    EditMap edits(r.edits.begin(), r.edits.end());
    EditCanvas c;
    c.set_page(paper(1000, 1000), &boxes, &edits);
    EXPECT_EQ(c._hit(r.pos), r.hit) << r.name;
  }
  // Two moved-away frames: the smaller wins.
  std::vector<LineBox> boxes{box(0.7, 0.7, 0.1, 0.02), box(0.7, 0.8, 0.1, 0.02)};
  LineEdit a = edit_of(boxes[0]), b = edit_of(boxes[1]);
  a.frame = frame(0.1, 0.1, 0.4, 0.2);
  b.frame = frame(0.2, 0.15, 0.1, 0.05);
  EditMap edits{{0, a}, {1, b}};
  EditCanvas c;
  c.set_page(paper(1000, 1000), &boxes, &edits);
  EXPECT_EQ(c._hit(in_small), 1);
}
