// Mouse input: presses by mode, the rubber band, Ctrl+wheel, and dragging the
// handles of the selected frame, with a receiver that stores each frame into
// the shared edit map as the window does.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "canvas_support.hpp"

using namespace canvas_test;
using orvanta::retoucher::FrameGeom;
using orvanta::retoucher::Handle;
using orvanta::retoucher::detail::CanvasMode;

namespace {

// A 1000 × 1000 page at scale 1 with one selected line and a receiver that
// stores every frame the canvas sends.
struct Drag {
  // The canvas holds the addresses of these members and the receivers below capture this, so the
  // object has to stay where it was built.
  std::vector<LineBox> boxes{box(0.2, 0.3, 0.25, 0.05)};
  EditMap edits;
  EditCanvas c;
  std::vector<BlockFrame> sent;
  std::vector<int> done;
  explicit Drag(double scale = 1.0) {
    c.set_page(paper(1000, 1000), &boxes, &edits);
    c.set_scale(scale);
    c.set_selected(0);
    QObject::connect(&c, &EditCanvas::frame_set, [this](int i, const BlockFrame& f) {
      auto it = edits.find(i);
      // The first frame sent for an untouched line finds no edit, so one is made from its box.
      // Storing the frame matters beyond the record: the canvas reads it back through the shared
      // map for the handles and the next drag.
      if (it == edits.end()) it = edits.emplace(i, edit_of(boxes[size_t(i)])).first;
      it->second.frame = f;
      sent.push_back(f);
    });
    QObject::connect(&c, &EditCanvas::frame_done, [this](int i) { done.push_back(i); });
  }
  QPointF handle(Handle h) const { return c._handles(0)[size_t(h)].second; }
  // Press on a handle, move by (dx, dy) widget pixels, release.
  BlockFrame drag(Handle h, double dx, double dy, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Read before the press and kept, because the handle moves along with the frame as soon as the
    // first move is stored.
    const QPointF from = handle(h);
    press(c, from);
    move(c, from + QPointF(dx, dy), mods);
    release(c, from + QPointF(dx, dy));
    EXPECT_FALSE(sent.empty());
    return sent.empty() ? BlockFrame{} : sent.back();
  }
};

}  // namespace

// Only sideways travel tilts the frame; the 40 px downwards have no effect. 22 px come out as 9
// degrees, or as 10 on the coarser steps with Shift, and long drags stop at 45 either way.
TEST(CanvasMouse, TurnHandleSteps) {
  struct Row {
    double dx;
    Qt::KeyboardModifiers mods;
    double rot;
  };
  for (const Row& r : {Row{22, Qt::NoModifier, 9.0}, Row{22, Qt::ShiftModifier, 10.0},
                       Row{220, Qt::NoModifier, 45.0}, Row{-300, Qt::NoModifier, -45.0}}) {
    for (double scale : {1.0, 0.5}) {  // the zoom does not change the tilt per pixel
      Drag d(scale);
      const BlockFrame f = d.drag(Handle::rot, r.dx, 40, r.mods);
      EXPECT_DOUBLE_EQ(f.rot, r.rot) << r.dx;
      EXPECT_DOUBLE_EQ(f.x, 0.2);
      EXPECT_DOUBLE_EQ(f.w, 0.25);
      // hUser is optional: this needs a stored false, an unset value would fail.
      EXPECT_EQ(f.hUser, false);
    }
  }
}

// Without sideways travel only the rounding changes the start angle. On a half-degree grid 0.25 is
// 0.5 steps and goes to 0, while 0.75 is 1.5 steps and goes to 2, which is 1 degree. The
// comparison takes a negative zero as equal to 0.
TEST(CanvasMouse, TurnRoundsHalvesToEven) {
  for (const auto& [start, want] : {std::pair{0.25, 0.0}, std::pair{0.75, 1.0}, std::pair{-0.25, 0.0}}) {
    Drag d;
    LineEdit e = edit_of(d.boxes[0]);
    e.frame = frame(0.2, 0.3, 0.25, 0.05, start);
    d.edits[0] = e;
    EXPECT_DOUBLE_EQ(d.drag(Handle::rot, 0, 15).rot, want) << start;
  }
}

// Pixel travel is divided by the scaled page: 100 px are 0.1 of the page at scale 1 and 0.2 at
// half zoom. A move limits the corner to 0..0.99 and 0..0.996 and keeps the size, so a frame may
// reach past the page. Sizes have floors of 0.02 and 0.004, and the width ends at the page edge: 1
// − 0.2 = 0.8.
TEST(CanvasMouse, MoveAndResizeLimits) {
  struct Row {
    const char* name;
    Handle h;
    double dx, dy, scale;
    FrameGeom want;
  };
  for (const Row& r : {
           Row{"mv right and down", Handle::mv, 100, 50, 1.0, {0.3, 0.35, 0.25, 0.05, 0}},
           Row{"mv at half zoom moves twice as far", Handle::mv, 100, 50, 0.5, {0.4, 0.4, 0.25, 0.05, 0}},
           Row{"mv far right and down", Handle::mv, 5000, 5000, 1.0, {0.99, 0.996, 0.25, 0.05, 0}},
           Row{"mv far left and up", Handle::mv, -5000, -5000, 1.0, {0.0, 0.0, 0.25, 0.05, 0}},
           Row{"e wider", Handle::e, 100, 30, 1.0, {0.2, 0.3, 0.35, 0.05, 0}},
           Row{"e past the edge", Handle::e, 5000, 0, 1.0, {0.2, 0.3, 0.8, 0.05, 0}},
           Row{"e narrower than the floor", Handle::e, -5000, 0, 1.0, {0.2, 0.3, 0.02, 0.05, 0}},
           Row{"s taller", Handle::s, 30, 100, 1.0, {0.2, 0.3, 0.25, 0.15, 0}},
           Row{"s flatter than the floor", Handle::s, 0, -5000, 1.0, {0.2, 0.3, 0.25, 0.004, 0}},
           Row{"se both", Handle::se, 50, 50, 1.0, {0.2, 0.3, 0.3, 0.1, 0}},
       }) {
    Drag d(r.scale);
    const BlockFrame f = d.drag(r.h, r.dx, r.dy);
    EXPECT_NEAR(f.x, r.want.x, 1e-12) << r.name;
    EXPECT_NEAR(f.y, r.want.y, 1e-12) << r.name;
    EXPECT_NEAR(f.w, r.want.w, 1e-12) << r.name;
    EXPECT_NEAR(f.h, r.want.h, 1e-12) << r.name;
    // Only the two handles that change the height mark it as set by the user.
    EXPECT_EQ(f.hUser, r.h == Handle::s || r.h == Handle::se) << r.name;
    // However the drag went, the release reports frame_done once.
    EXPECT_EQ(d.done, std::vector<int>{0}) << r.name;
  }
}

// Two limits clash at x = 0.99: the page leaves room for 0.01, the floor asks for 0.02. The floor
// has to be applied last, so the frame ends slightly past the page.
TEST(CanvasMouse, WidthAtTheRightEdgeAndTurnedAxes) {
  // A frame whose left edge stands at 0.99: any width drag gives the floor 0.02.
  Drag d;
  LineEdit e = edit_of(d.boxes[0]);
  e.frame = frame(0.99, 0.3, 0.005, 0.05);
  d.edits[0] = e;
  EXPECT_DOUBLE_EQ(d.drag(Handle::e, 50, 0).w, 0.02);

  // On a frame turned by 90 degrees, travel down the screen widens it.
  Drag t;
  LineEdit turned = edit_of(t.boxes[0]);
  turned.frame = frame(0.2, 0.3, 0.25, 0.05, 90.0);
  t.edits[0] = turned;
  // The travel is turned into the frame's own axes before it is applied: at 90 degrees, 100 px
  // down the screen are 100 px along the width, so 0.25 becomes 0.35.
  const BlockFrame f = t.drag(Handle::e, 0, 100);
  EXPECT_NEAR(f.w, 0.35, 1e-12);
  EXPECT_DOUBLE_EQ(f.rot, 90.0);
}

// Each drag starts from the frame stored by the one before, so the flag has to be carried along:
// once the s handle has set it, widening, turning and moving must not reset it to false.
TEST(CanvasMouse, UserHeightStaysSet) {
  Drag d;
  d.drag(Handle::e, 20, 0);
  EXPECT_EQ(d.sent.back().hUser, false);
  d.drag(Handle::s, 0, 20);
  EXPECT_EQ(d.sent.back().hUser, true);
  d.drag(Handle::e, 20, 0);
  d.drag(Handle::rot, 30, 0);
  d.drag(Handle::mv, 10, 10);
  EXPECT_EQ(d.sent.back().hUser, true);
}

// A double click on the turn handle runs the whole sequence in one go: frame_started, one
// frame_set with rot 0, then frame_done. It sends hUser as it was, so a line without a frame
// leaves it unset, where a drag would have stored false.
TEST(CanvasMouse, DoubleClickLevelsTheFrame) {
  Drag d;
  QSignalSpy started(&d.c, &EditCanvas::frame_started);
  // A line without a frame: its geometry, rot 0 and no user height.
  const QPointF rot = d.handle(Handle::rot);
  mouse(d.c, QEvent::MouseButtonDblClick, rot);
  ASSERT_EQ(d.sent.size(), 1u);
  EXPECT_DOUBLE_EQ(d.sent[0].x, 0.2);
  EXPECT_DOUBLE_EQ(d.sent[0].w, 0.25);
  EXPECT_DOUBLE_EQ(d.sent[0].rot, 0.0);
  EXPECT_FALSE(d.sent[0].hUser.has_value());
  EXPECT_EQ(started.count(), 1);
  EXPECT_EQ(d.done, std::vector<int>{0});

  // A turned frame whose height the user set: levelled, the height flag kept.
  BlockFrame f = frame(0.2, 0.3, 0.3, 0.1, 12.0);
  f.hUser = true;
  d.edits[0].frame = f;
  // The handle is looked up again because the frame just stored is tilted by 12 degrees and has
  // carried it elsewhere.
  mouse(d.c, QEvent::MouseButtonDblClick, d.handle(Handle::rot));
  EXPECT_DOUBLE_EQ(d.sent.back().rot, 0.0);
  EXPECT_DOUBLE_EQ(d.sent.back().w, 0.3);
  EXPECT_EQ(d.sent.back().hUser, true);
}

TEST(CanvasMouse, DragOnABlockDroppedByTheReceiver) {
  // A just-added empty block, selected; the receiver of frame_started commits
  // the field, and the empty block goes with its box, as the window does.
  Drag d;
  LineBox nb = box(0.5, 0.5, 0.2, 0.03, "");
  nb.nb = true;
  d.boxes.push_back(nb);
  LineEdit block = edit_of(nb);
  block.is_new = true;
  block.text = "";
  d.edits[1] = block;
  d.c.set_selected(1);
  // This runs inside the press, while the canvas is still handling it. When the signal returns,
  // index 1 is past the end of the list and nothing is selected.
  QObject::connect(&d.c, &EditCanvas::frame_started, [&](int i) {
    d.edits.erase(i);
    d.boxes.pop_back();
    d.c.set_selected(std::nullopt);
  });
  const QPointF h = d.c._handles(1)[size_t(Handle::se)].second;
  press(d.c, h);
  // The canvas has to check the line again after frame_started and give up the drag; otherwise the
  // following move would work on a box that no longer exists.
  EXPECT_FALSE(Probe::drag(d.c));
  move(d.c, h + QPointF(40, 40));
  release(d.c, h + QPointF(40, 40));
  EXPECT_TRUE(d.sent.empty());
  EXPECT_TRUE(d.done.empty());
}

// A drag can end without a release that counts. If its line disappears, later moves and the
// release send nothing, not even frame_done; cancel_drag likewise silences the rest of the
// gesture.
TEST(CanvasMouse, LineGoneDuringTheDragAndCancel) {
  Drag d;
  const QPointF h = d.handle(Handle::e);
  press(d.c, h);
  // Confirms that the drag did begin, so that the silence further down comes from the missing
  // line.
  ASSERT_TRUE(Probe::drag(d.c));
  move(d.c, h + QPointF(10, 0));
  EXPECT_EQ(d.sent.size(), 1u);
  d.boxes.clear();  // the window shrank the list mid-drag
  d.edits.clear();
  move(d.c, h + QPointF(20, 0));
  release(d.c, h + QPointF(20, 0));
  EXPECT_EQ(d.sent.size(), 1u);
  EXPECT_TRUE(d.done.empty());

  Drag k;
  press(k.c, k.handle(Handle::mv));
  k.c.cancel_drag();
  move(k.c, k.handle(Handle::mv) + QPointF(5, 5));
  release(k.c, k.handle(Handle::mv));
  EXPECT_TRUE(k.sent.empty());
  EXPECT_TRUE(k.done.empty());
}

TEST(CanvasMouse, PressesByMode) {
  std::vector<LineBox> boxes{box(0.2, 0.3, 0.25, 0.05)};
  EditMap edits;
  EditCanvas c;
  c.set_page(paper(1000, 1000), &boxes, &edits);
  QSignalSpy clicked(&c, &EditCanvas::box_clicked), empty(&c, &EditCanvas::empty_clicked),
      add(&c, &EditCanvas::add_requested), pick(&c, &EditCanvas::color_picked),
      area(&c, &EditCanvas::area_selected);
  // The margin point lies outside the page; its fraction is clamped, so empty_clicked reports 0.0
  // and not a negative number.
  const QPointF on_line = c.box_rect(0).center(), margin(5, 5);

  press(c, on_line, Qt::RightButton);
  press(c, on_line, Qt::MiddleButton);
  EXPECT_EQ(clicked.count() + empty.count(), 0);
  press(c, on_line);
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked[0][0].toInt(), 0);
  EXPECT_EQ(clicked[0][1].toPointF(), on_line);
  press(c, margin);
  ASSERT_EQ(empty.count(), 1);
  EXPECT_EQ(empty[0][0].toDouble(), 0.0);

  c.set_mode(CanvasMode::add);
  // Far past the lower right corner: add_requested still fires, with the position clamped to 1.0.
  press(c, QPointF(2000, 2000));
  ASSERT_EQ(add.count(), 1);
  EXPECT_EQ(add[0][0].toDouble(), 1.0);
  c.set_mode(CanvasMode::pick);
  press(c, on_line);
  EXPECT_EQ(pick.count(), 1);
  c.set_mode(CanvasMode::view);
  press(c, on_line);
  // One click, one add and one pick from the steps above; the press in view mode adds nothing.
  EXPECT_EQ(clicked.count() + add.count() + pick.count(), 3);

  // The rubber band: a click too small clears the area; up-left equals down-right.
  c.set_mode(CanvasMode::area);
  press(c, QPointF(18 + 500, 18 + 500));
  release(c, QPointF(18 + 500, 18 + 500));
  EXPECT_EQ(area.count(), 0);
  EXPECT_FALSE(c.area());
  press(c, QPointF(18 + 700, 18 + 600));
  move(c, QPointF(18 + 650, 18 + 550));
  // The area already follows the pointer during the move, while area_selected waits for the
  // release.
  ASSERT_TRUE(c.area());
  release(c, QPointF(18 + 500, 18 + 500));
  ASSERT_EQ(area.count(), 1);
  // The band runs from the press at (0.7, 0.6) up and left to (0.5, 0.5), so the signal carries
  // the smaller x, 0.5, with the positive sizes 0.2 and 0.1.
  EXPECT_DOUBLE_EQ(area[0][0].toDouble(), 0.5);
  EXPECT_DOUBLE_EQ(area[0][2].toDouble(), 0.2);
  EXPECT_DOUBLE_EQ(area[0][3].toDouble(), 0.1);
  // 0.02 × 0.005 survives, 0.0199 wide does not (from the clamped corner at 0, so the sizes are exact).
  press(c, QPointF(5, 5));
  release(c, QPointF(18 + 20, 18 + 5));
  EXPECT_EQ(area.count(), 2);
  press(c, QPointF(5, 5));
  // This band is 0.0199 wide, just under the minimum of 0.02. It sends no signal, and the area
  // accepted just before does not come back.
  release(c, QPointF(18 + 19.9, 18 + 5));
  EXPECT_EQ(area.count(), 2);
  EXPECT_FALSE(c.area());
}

TEST(CanvasMouse, WheelAndHoverCursor) {
  std::vector<LineBox> boxes{box(0.2, 0.3, 0.25, 0.05)};
  EditMap edits;
  EditCanvas c;
  c.set_page(paper(1000, 1000), &boxes, &edits);
  QSignalSpy zoom(&c, &EditCanvas::zoom_wheel);
  const auto wheel = [&](QPoint delta, Qt::KeyboardModifiers mods) {
    QWheelEvent ev(QPointF(50, 50), c.mapToGlobal(QPointF(50, 50)), QPoint(), delta, Qt::NoButton,
                   mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&c, &ev);
    return ev.isAccepted();
  };
  // Without Ctrl the event is left ignored, so Qt passes it on to the parent widget, which can
  // scroll with it.
  EXPECT_FALSE(wheel(QPoint(0, 120), Qt::NoModifier));
  EXPECT_TRUE(wheel(QPoint(0, 120), Qt::ControlModifier));
  // A sideways wheel with Ctrl is taken as well, but zoom_wheel carries only the vertical delta,
  // hence the 0 below.
  EXPECT_TRUE(wheel(QPoint(120, 0), Qt::ControlModifier));
  ASSERT_EQ(zoom.count(), 2);
  EXPECT_EQ(zoom[0][0].toInt(), 120);
  EXPECT_EQ(zoom[1][0].toInt(), 0);

  move(c, c.box_rect(0).center());
  EXPECT_EQ(Probe::hover(c), 0);
  EXPECT_EQ(c.cursor().shape(), Qt::PointingHandCursor);
  move(c, QPointF(5, 5));
  EXPECT_EQ(Probe::hover(c), std::nullopt);
  EXPECT_EQ(c.cursor().shape(), Qt::ArrowCursor);
  c.set_selected(0);
  // The mv handle stands 13 px outside the corner of the box, beyond the 2 px of slack for hits,
  // so this cursor can only come from the handle.
  move(c, c._handles(0)[0].second);
  EXPECT_EQ(c.cursor().shape(), Qt::SizeAllCursor);
}
