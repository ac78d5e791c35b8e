// The editor window on real documents: start-up, page jobs and navigation,
// the picker and editing screens, zoom, Esc, closing, and grabs for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "canvas/edit_canvas.hpp"
#include "document_support.hpp"
#include "standalone.hpp"
#include "theme.hpp"
#include "window/rail.hpp"

using namespace editor_test;

namespace {

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Both conditions are needed: a window that has not yet put anything in its status does not count
// as started, even if its page looks settled.
bool booted(EditorWindow& w) { return !w.status_lbl->text().isEmpty() && page_settled(w); }

// The paths are built from dir, so dir has to stay the first member. Page index 5 of the long
// document is the one stored turned, on which the navigation test relies.
struct ScanDoc {
  fixtures::TempDir dir;
  fs::path pdf8 = dir.path / "eight.pdf";
  fs::path pdf1 = dir.path / "one.pdf";
  fs::path png = dir.path / "page.png";
  ScanDoc() {
    write_scan_pdf(pdf8, 8, 5);
    write_scan_pdf(pdf1, 1);
    fixtures::save_rgb(png, scan_page(0).rgb);
  }
};

// The files are written once, on the first call, and shared by several tests, so no test may
// change them.
ScanDoc& docs() {
  static ScanDoc d;
  return d;
}

// Sleeps through its whole run without an event loop, so a request to quit cannot end it early.
// That makes it a worker that outlasts the window's patience.
class SleepyWorker : public QThread {
 public:
  explicit SleepyWorker(int ms) : ms_(ms) {}
  void run() override { QThread::msleep(static_cast<unsigned long>(ms_)); }

 private:
  int ms_;
};

}  // namespace

// The two missing files fail at different stages. A PDF has to be opened to count its pages, so
// its total stays 0; an image counts as one page at once and fails when that page is prepared.
TEST(EditorWindowBoot, DocumentsAndFailures) {
  struct Row {
    fs::path path;
    int total;
    bool rail, next;
    const char* status;
  };
  const auto& d = docs();
  const std::vector<Row> rows = {
      {d.png, 1, false, false, "Страница 1 из 1. Выберите, что редактировать."},
      {d.pdf1, 1, false, false, "Страница 1 из 1. Выберите, что редактировать."},
      {d.pdf8, 8, true, true, "Страница 1 из 8. Выберите, что редактировать."},
      {d.dir.path / "missing.pdf", 0, false, false, "Не удалось открыть файл: "},
      {d.dir.path / "missing.png", 1, false, false, "Не удалось подготовить страницу: "},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path.filename().string());
    TestWindow w(q(r.path));
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Редактор исходного документа — ") + q(r.path.filename()));
    ASSERT_TRUE(wait_until([&] { return booted(w); }));
    EXPECT_EQ(w.total, r.total);
    EXPECT_EQ(!w.rail->isHidden(), r.rail);
    EXPECT_FALSE(w.prev_btn->isEnabled());
    EXPECT_EQ(w.next_btn->isEnabled(), r.next);
    // Only the start is compared, since the failure messages go on with a reason that depends on
    // the system.
    EXPECT_TRUE(w.status_lbl->text().startsWith(QString::fromUtf8(r.status))) << w.status_lbl->text().toStdString();
    // The label never shows a total below 1, so a document that failed to open with 0 pages still
    // reads "1 / 1".
    EXPECT_EQ(w.page_lbl->text(), QStringLiteral("1 / %1").arg(std::max(r.total, 1)));
    if (r.total == 8) {
      EXPECT_TRUE(w._thumbw);
      EXPECT_EQ(w._st()->picking, true);
      EXPECT_FALSE(w.head_frame->isHidden());
      EXPECT_EQ(w.markup_btn->text(), QString::fromUtf8("Редактировать страницу"));
    }
  }
  // No document, and a language that is no language list.
  TestWindow none;
  EXPECT_EQ(none.windowTitle(), QString::fromUtf8("Редактор исходного документа"));
  EXPECT_EQ(none.status_lbl->text(), QString::fromUtf8("Файл не выбран."));
  EXPECT_EQ(none.file_lbl->text(), QString::fromUtf8("—"));
  EXPECT_TRUE(none.head_frame->isHidden());
  EXPECT_EQ(none.page_lbl->text(), QStringLiteral("1 / 1"));
  for (auto* b : {none.prev_btn, none.next_btn, none.save_btn, none.undo_btn, none.redo_btn, none.add_btn,
                  none.reset_btn, none.area_btn})
    EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
  TestWindow bad_lang(q(docs().pdf8), nullptr, QStringLiteral("rus;rm -rf"));
  // Gives queued events a turn before the checks, so an opening that was merely put off would show
  // up in the total.
  QApplication::processEvents();
  EXPECT_EQ(bad_lang.status_lbl->text(), QString::fromUtf8("Недопустимый язык распознавания"));
  EXPECT_EQ(bad_lang.total, 0);
  // An empty language is not an error: the default pair is used instead.
  TestWindow empty_lang(QString(), nullptr, QString());
  EXPECT_EQ(empty_lang.lang, QStringLiteral("rus+eng"));
}

// Each visit makes a page current, gives it an image and trims. Just the presence of an image
// matters, so a tiny matrix with unset pixels will do.
TEST(EditorWindowPages, TrimKeepsTheThreeNearest) {
  auto visit = [](const std::vector<int>& order) {
    TestWindow w;
    w.total = 8;
    for (int p : order) {
      w.cur = p;
      w._state_for(p).base = cv::Mat(4, 4, CV_8UC3);
      w._trim_bases();
    }
    std::vector<int> kept;
    for (const auto& [p, st] : w.pages)
      if (!st.base.empty()) kept.push_back(p);
    return kept;
  };
  EXPECT_EQ(visit({0, 1, 2, 3}), (std::vector<int>{1, 2, 3}));
  // At page 4 the images of 0, 7, 3 and 4 compete, and 0 is the farthest and goes. At page 5 both
  // 7 and 3 are two pages away; the tie keeps the older one, which leaves 4, 5 and 7.
  EXPECT_EQ(visit({0, 7, 3, 4, 5}), (std::vector<int>{4, 5, 7}));  // 7 was made before 3
}

// One window is taken through a whole session, and each part starts from the state the part before
// it left. Moving a block therefore changes what the later checks see.
TEST(EditorWindowPages, PickerMarkupAreaAndNavigation) {
  qApp->setStyleSheet(orvanta::theme::STYLESHEET());
  TestWindow w(q(docs().pdf8));
  w.resize(1220, 840);
  w.show();
  ASSERT_TRUE(wait_until([&] { return booted(w); }));
  ASSERT_TRUE(wait_until([&] { return w.rail->canvas->thumbs().size() == 8; }));
  save_grab(w, "editor-picker.png");
  save_grab(*w.rail, "editor-rail.png");
  EXPECT_EQ(w.canvas->mode(), orvanta::retoucher::detail::CanvasMode::view);

  // Whole page through the markup button: the picker image stays during markup.
  w.markup_btn->click();
  // The flag, the progress bar and the locked navigation are checked right after the click, before
  // any waiting, so the window has to set them as it starts the job.
  EXPECT_TRUE(w._busy_page);
  EXPECT_FALSE(w.progress->isHidden());
  EXPECT_EQ(w.status_lbl->text(), QString::fromUtf8("Распознаём строки страницы… (несколько секунд)"));
  EXPECT_FALSE(w.next_btn->isEnabled());
  ASSERT_TRUE(wait_until([&] { return page_settled(w); }));
  ASSERT_TRUE(w._st()->meta);
  const size_t lines = w._boxes().size();
  // A lower bound, because the exact number of lines depends on the recogniser.
  EXPECT_GE(lines, 3u);
  EXPECT_FALSE(w._st()->picking);
  EXPECT_EQ(w.canvas->mode(), orvanta::retoucher::detail::CanvasMode::normal);
  EXPECT_TRUE(w.markup_btn->isHidden());
  EXPECT_FALSE(w.back_btn->isHidden());
  EXPECT_EQ(w.head_title->text(), QString::fromUtf8("Правка страницы 1"));
  EXPECT_EQ(w.head_status->text(), QString::fromUtf8("✓ страница готова к редактированию"));
  EXPECT_TRUE(w.head_status->property("ready").toBool());
  EXPECT_EQ(w.status_lbl->text(),
            QString::fromUtf8("Готово: строк размечено — %1. Щёлкните по строке, чтобы исправить её.").arg(lines));
  EXPECT_TRUE(w.add_btn->isEnabled());
  save_grab(w, "editor-editing.png");

  // Back to the picker and again: the whole-page markup is reused, no job runs.
  w.back_btn->click();
  EXPECT_TRUE(w._st()->picking);
  // The worker's address is remembered. A new job would put another worker in its place, so an
  // equal pointer shows that none was started.
  const auto jobs = w._pagew.data();
  w.markup_btn->click();
  EXPECT_FALSE(w._busy_page);
  EXPECT_TRUE(w.progress->isHidden());
  EXPECT_EQ(w._pagew.data(), jobs);
  EXPECT_FALSE(w._st()->picking);

  // An area drawn with the mouse, then recognised: the editing screen of an area.
  w.area_btn->setChecked(true);
  EXPECT_TRUE(w._st()->picking);
  EXPECT_EQ(w.canvas->mode(), orvanta::retoucher::detail::CanvasMode::area);
  EXPECT_EQ(w.status_lbl->text(), QString::fromUtf8("Обведите мышью нужный кусок страницы."));
  EXPECT_EQ(w.head_status->text(), QString::fromUtf8("обведите нужный кусок"));
  // Around the first line, in canvas pixels (the picker canvas shows no boxes).
  const LineBox& first = w._st()->meta->boxes[0];
  // The image size times the canvas scale is the page's size on screen, by which the box's
  // fractions are multiplied.
  const double sx = w._st()->base.cols * w.canvas->scale(), sy = w._st()->base.rows * w.canvas->scale();
  // The page begins 18 pixels inside the canvas. For a page drawn 600 pixels wide and a line at x
  // = 0.1, the left edge is 18 + 60 - 20 = 58. The band is widened so that it takes in the line
  // whole, most of all to the right.
  const QRectF band = QRectF(18 + first.x * sx, 18 + first.y * sy, first.w * sx, first.h * sy).adjusted(-20, -12, 200, 12);
  // The drag goes through real mouse events, so it tests the path from the canvas to the pending
  // area as well as the recognition that follows.
  QTest::mousePress(w.canvas, Qt::LeftButton, {}, band.topLeft().toPoint());
  QTest::mouseMove(w.canvas, band.center().toPoint());
  QTest::mouseMove(w.canvas, band.bottomRight().toPoint());
  QTest::mouseRelease(w.canvas, Qt::LeftButton, {}, band.bottomRight().toPoint());
  ASSERT_TRUE(w._pending_area);
  EXPECT_EQ(w.markup_btn->text(), QString::fromUtf8("Распознать область"));
  EXPECT_EQ(w.head_status->text(), QString::fromUtf8("область выделена"));
  w.markup_btn->click();
  EXPECT_EQ(w.status_lbl->text(), QString::fromUtf8("Распознаём строки выделенной области…"));
  EXPECT_FALSE(w.area_btn->isChecked());
  ASSERT_TRUE(wait_until([&] { return page_settled(w); }));
  EXPECT_TRUE(w._st()->area);
  EXPECT_EQ(w.head_status->text(), QString::fromUtf8("✓ область готова к редактированию"));
  EXPECT_GE(w._boxes().size(), 1u);

  // A drawn area outside the page, or too small, is refused.
  const auto before = w._pagew.data();
  w._start_markup(std::array<double, 4>{0.5, 0.5, 0.7, 0.1});
  w._start_markup(std::array<double, 4>{0.1, 0.1, 0.01, 0.1});
  w._start_markup(std::array<double, 4>{NAN, 0.1, 0.3, 0.1});
  EXPECT_EQ(w._pagew.data(), before);
  EXPECT_TRUE(w.status_lbl->text().startsWith(QString::fromUtf8("Область выделена неверно")));

  // To page 6 (stored a quarter turned) through the rail: it comes up upright.
  QTest::mouseClick(w.rail->canvas, Qt::LeftButton, {}, w.rail->canvas->cell_rect(5).center().toPoint());
  EXPECT_EQ(w.cur, 5);
  ASSERT_TRUE(wait_until([&] { return page_settled(w); }));
  EXPECT_EQ(w._st()->rot, 90);
  // The pages are wider than high when upright, so this shows that the image itself was turned and
  // not just the angle noted.
  EXPECT_GT(w._st()->base.cols, w._st()->base.rows);
  EXPECT_EQ(w.rail->canvas->current(), 5);
  w._goto(5);  // the current page, -1 and total: nothing
  w._goto(-1);
  w._goto(8);
  EXPECT_EQ(w.cur, 5);
  w._goto(4);
  EXPECT_EQ(w.cur, 4);
  w._goto(3);  // refused while page 4 is being prepared
  EXPECT_EQ(w.cur, 4);
  // The job for the current page has to finish first, so that the close below does not meet a
  // running worker.
  ASSERT_TRUE(wait_until([&] { return page_settled(w); }));
  w.close();
}

// Zoom is relative to the scale at which the page fits the view: 1.0 is the fitted page and not
// one image pixel per screen pixel.
TEST(EditorWindowZoom, StepsLabelsAndEsc) {
  TestWindow w;
  w.resize(1000, 700);
  w.show();
  w.pages[0] = marked_page(2, 1000, 1400);
  w._after_page_ready();
  // Each click multiplies by 1.25 and the label is rounded, so 1.5625 reads 156%. From 3.8147 the
  // next step would be 4.77 and is cut to 4.0; the repeated row shows that the limit holds.
  const std::vector<std::pair<double, const char*>> in = {
      {1.25, "125%"}, {1.5625, "156%"}, {1.953125, "195%"}, {2.44140625, "244%"},
      {3.0517578125, "305%"}, {3.814697265625, "381%"}, {4.0, "400%"}, {4.0, "400%"}};
  for (const auto& [z, label] : in) {
    w.zoom_in_btn->click();
    EXPECT_DOUBLE_EQ(w._zoom, z);
    EXPECT_EQ(w.zoom_lbl->text(), QString::fromUtf8(label));
  }
  w.fit_btn->click();
  EXPECT_EQ(w._zoom, 1.0);
  // Each click divides by 1.25. From 0.4096 the next step would be 0.328 and is raised to 0.4,
  // where it stays.
  const std::vector<std::pair<double, const char*>> out = {
      {0.8, "80%"}, {0.64, "64%"}, {0.512, "51%"}, {0.4096, "41%"}, {0.4, "40%"}, {0.4, "40%"}};
  for (const auto& [z, label] : out) {
    w.zoom_out_btn->click();
    EXPECT_NEAR(w._zoom, z, 1e-12);
    EXPECT_EQ(w.zoom_lbl->text(), QString::fromUtf8(label));
  }
  // A value that is not a number is ignored, and the zoom keeps the lower limit reached above.
  w._set_zoom(NAN);
  EXPECT_EQ(w._zoom, 0.4);
  w._set_zoom(1.0);
  // The page gets the width of the view less 18 pixels on either side and 4 to spare. The image is
  // 1000 pixels wide, so that width over 1000 is the scale.
  const double avail = w.scroll->viewport()->width() - 2 * 18 - 4;
  EXPECT_DOUBLE_EQ(w._fit_scale, avail / 1000.0);
  EXPECT_DOUBLE_EQ(w.canvas->scale(), w._fit_scale);
  w.scroll->setFixedWidth(230);  // a narrow view fits to 200 px
  QApplication::processEvents();
  // Of 230 pixels at most 230 - 36 - 4 = 190 would be left, so the lower bound of 200 takes over.
  w._fit_to_width();
  EXPECT_DOUBLE_EQ(w._fit_scale, 200.0 / 1000.0);
  // A wheel movement of 0 counts as a step out, since only positive values zoom in. The 120 below
  // then brings 0.8 back to 1.0.
  emit w.canvas->zoom_wheel(0);
  EXPECT_DOUBLE_EQ(w._zoom, 0.8);
  emit w.canvas->zoom_wheel(120);
  EXPECT_DOUBLE_EQ(w._zoom, 1.0);

  // Esc ends the add mode first, then clears the selection; the window stays.
  w.add_btn->setChecked(true);
  // The selection is made while the add mode is on, so the first Esc has two things it could end
  // and must leave the selection alone.
  w._select(1);
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.add_btn->isChecked());
  EXPECT_EQ(w._sel, 1);
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w._sel);
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.isVisible());
}

// The guard asks only when there are edits that differ from the last saved ones; after that the
// window waits a limited time for its workers.
TEST(EditorWindowClose, GuardAndWorkers) {
  {  // No edits: closes without asking.
    TestWindow w;
    w.show();
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(w.boxes.empty());
  }
  {  // Unsaved edits: asked; No keeps the window, Yes closes. reject() asks too.
    TestWindow w;
    w.show();
    w.pages[0] = marked_page(1);
    w._ensure_edit(0).text = "правка";
    w.answer = QMessageBox::No;
    EXPECT_FALSE(w.close());
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].title, QString::fromUtf8("Закрыть редактор"));
    EXPECT_EQ(w.boxes[0].text, QString::fromUtf8("Правки не сохранены в PDF — закрыть без сохранения?"));
    // Leaving through reject() has to meet the same guard, or it would be a way to lose the edits
    // without a question.
    w.reject();
    EXPECT_EQ(w.boxes.size(), 2u);
    EXPECT_TRUE(w.isVisible());
    w.answer = QMessageBox::Yes;
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
  }
  {  // Saved and unchanged: no question; edited after the save: asked again.
    TestWindow w;
    w.show();
    w.pages[0] = marked_page(1);
    w._ensure_edit(0).text = "правка";
    // The path and the snapshot are set by hand in place of a real save; no PDF is written in this
    // block.
    w._saved_path = "/tmp/x.pdf";
    w._saved_snapshot = w._snapshot();
    w._ensure_edit(0).text = "правка после сохранения";
    w.answer = QMessageBox::No;
    EXPECT_FALSE(w.close());
    EXPECT_EQ(w.boxes.size(), 1u);
    // The edits are compared by content with the snapshot, so putting the old text back makes them
    // count as saved again. A flag raised on each change would still ask here.
    w._ensure_edit(0).text = "правка";  // back to what was saved
    EXPECT_TRUE(w.close());
    EXPECT_EQ(w.boxes.size(), 1u);
  }
  {  // A worker outliving the wait: the window closes and goes; the worker ends on its own.
    // QPointer turns null when the thread object is deleted, so the worker can be watched safely
    // after the window is gone.
    QPointer<QThread> left;
    {
      TestWindow w;
      w.show();
      w.close_wait_ms = 50;
      // Allocated on the heap because it has to outlive the window. Destroying a QThread that
      // still runs would bring the whole program down.
      auto* sleepy = new SleepyWorker(1500);
      // Tracked before it starts, so the window knows of the worker for the whole time it runs.
      w._track(sleepy);
      sleepy->start();
      left = sleepy;
      EXPECT_TRUE(w.close());
      // Closing waited about 50 ms of the worker's 1500, so it must still be running here.
      EXPECT_TRUE(sleepy->isRunning());
    }
    // The event loop has to run while waiting, since the thread object's deletion may be queued.
    ASSERT_TRUE(wait_until([&] { return left.isNull(); }, 30000));
  }
}

// The file is looked for right after close(), with no event loop in between. It can be there only
// if closing waited for the worker to finish.
TEST(EditorWindowClose, WaitsForARunningSave) {
  fixtures::TempDir dir;
  const fs::path pdf = dir.path / "scan.pdf";
  write_scan_pdf(pdf, 2);
  TestWindow w;
  w.src = q(pdf);
  w.show();
  PageState st = marked_page(2, 1650, 1200);
  w.pages[0] = st;
  w._ensure_edit(0).text = "правка";
  // The edits are not yet marked as saved when the window is closed, so the question has to be
  // answered with Yes.
  w.answer = QMessageBox::Yes;
  w._on_save();
  // Without a running save the test would prove nothing about waiting, so it stops here.
  ASSERT_TRUE(w._applyw && w._applyw->isRunning());
  EXPECT_TRUE(w.close());
  EXPECT_TRUE(fs::exists(dir.path / "scan (правка).pdf"));
}

TEST(RailWidgets, GeometryClicksHoverAndScroll) {
  using orvanta::retoucher::detail::RailCanvas;
  // Counts paint events, so the test can tell a needless repaint from none at all.
  struct Counting : RailCanvas {
    int paints = 0;
    void paintEvent(QPaintEvent* e) override {
      ++paints;
      RailCanvas::paintEvent(e);
    }
  } c;
  // A negative total is taken as no pages, which leaves just the 8 pixels of top margin.
  c.set_total(-3);
  EXPECT_EQ(c.height(), 8);
  c.set_total(5);
  // Each card is 144 high with a gap of 8, so cards repeat every 152 pixels: 8 + 5 * 152 = 768.
  // The card at index 2 starts at 8 + 2 * 152 = 312.
  EXPECT_EQ(c.size(), QSize(104, 768));
  EXPECT_EQ(c.cell_rect(0), QRectF(4.0, 8, 96, 144));
  EXPECT_EQ(c.cell_rect(2), QRectF(4.0, 312, 96, 144));

  std::vector<int> clicked;
  QObject::connect(&c, &RailCanvas::page_clicked, [&](int p) { clicked.push_back(p); });
  // The gap below a card belongs to that card: 159.9 still hits card 0 and 160.0 is card 1. 7.5
  // lies above the first card, and 770 would be card 5 of five, so neither reports a click. The
  // right button works too.
  for (double y : {7.5, 8.0, 159.9, 160.0, 767.0, 770.0}) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, y), QPointF(50, y), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&c, &press);
  }
  EXPECT_EQ(clicked, (std::vector<int>{0, 0, 1, 4}));

  c.show();
  QApplication::processEvents();
  auto move_to = [&](double y) {
    QMouseEvent mv(QEvent::MouseMove, QPointF(50, y), QPointF(50, y), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&c, &mv);
    // Runs the repaint that a move has asked for, so the counter is up to date when it is read.
    QApplication::processEvents();
  };
  move_to(20);
  const int after_first = c.paints;
  move_to(60);  // the same card: nothing
  EXPECT_EQ(c.paints, after_first);
  EXPECT_EQ(c.hover(), 0);
  move_to(4);  // above the first card: hover cleared, one repaint
  EXPECT_EQ(c.paints, after_first + 1);
  EXPECT_FALSE(c.hover());
  c.set_edited({0, 2});
  QApplication::processEvents();
  const int edited = c.paints;
  // The same pages in another order and with a duplicate are the same set, so no repaint may
  // follow.
  c.set_edited({2, 0, 2});
  QApplication::processEvents();
  EXPECT_EQ(c.paints, edited);
  // A picture is kept even for a page beyond the current total of 5.
  c.set_thumb(7, cv::Mat(10, 10, CV_8UC3));
  EXPECT_TRUE(c.thumbs().count(7));

  orvanta::retoucher::detail::ThumbRail rail;
  rail.set_total(5);
  rail.resize(118, 300);
  rail.show();
  QApplication::processEvents();
  rail.set_current(4);
  const int v = rail.verticalScrollBar()->value();
  // Card 4 spans 616 to 760, or 608 to 768 with its gaps. The view must start no lower than 608
  // and end no higher than 768 to show all of it.
  EXPECT_LE(v, 608);
  EXPECT_GE(v + rail.viewport()->height(), 768);
  rail.set_current(4);
  EXPECT_EQ(rail.verticalScrollBar()->value(), v);
}

TEST(Thumbnails, OrderTurnAndRefresh) {
  EXPECT_EQ(orvanta::retoucher::thumb_order(0, 4), (std::vector<int>{0, 1, 2, 3}));
  // The order goes outward from the current page, the lower neighbour first. A side that has run
  // out is skipped, as the row that starts at page 0 shows.
  EXPECT_EQ(orvanta::retoucher::thumb_order(3, 7), (std::vector<int>{3, 2, 4, 1, 5, 0, 6}));

  TestWindow w;
  w.total = 3;
  // cv::Mat takes rows first and QSize takes width first, so this picture is expected as 178 x 252
  // when it is not turned.
  const cv::Mat pic(252, 178, CV_8UC3, cv::Scalar(10, 20, 30));
  w.pages[1].rot = 90;  // a known turn, no image yet: the card is turned
  w._on_thumb_ready(1, pic);
  EXPECT_EQ(w.rail->canvas->thumbs().at(1).size(), QSize(252, 178));
  w.pages[2].rot = 180;
  w._on_thumb_ready(2, pic);
  EXPECT_EQ(w.rail->canvas->thumbs().at(2).size(), QSize(178, 252));
  w._on_thumb_ready(0, pic);  // no state: unturned
  EXPECT_EQ(w.rail->canvas->thumbs().at(0).size(), QSize(178, 252));
  // The editor's own image wins and is shrunk into 252 x 252.
  w.pages[0].base = cv::Mat(3508, 2480, CV_8UC3, cv::Scalar(255, 255, 255));
  w._on_thumb_ready(0, pic);
  // The longer side sets the factor: 252 / 3508 makes the width of 2480 come out at 178.
  EXPECT_EQ(w.rail->canvas->thumbs().at(0).size(), QSize(178, 252));
  w.pages[0].shown = cv::Mat(100, 200, CV_8UC3, cv::Scalar(0, 0, 0));
  w._refresh_thumb(0);
  // The shown image is preferred to the base. At 200 x 100 it already fits into the limit and is
  // not enlarged.
  EXPECT_EQ(w.rail->canvas->thumbs().at(0).size(), QSize(200, 100));
  w.total = 1;  // a one-page document keeps no thumbnails
  w.pages[0].shown = cv::Mat(50, 50, CV_8UC3);
  w._refresh_thumb(0);
  // The card keeps its earlier 200 x 100 picture, so the call did not take up the new 50 x 50
  // image.
  EXPECT_EQ(w.rail->canvas->thumbs().at(0).size(), QSize(200, 100));

  // A worker stopped before its first page hands nothing back.
  orvanta::retoucher::detail::ThumbWorker stopped(q(docs().pdf8), {0, 1, 2}, 252);
  int got = 0;
  QObject::connect(&stopped, &orvanta::retoucher::detail::ThumbWorker::ready, [&](int, const cv::Mat&) { ++got; });
  // Stopped before it starts, so the request has to survive start(); clearing it at the beginning
  // of run() would let pages through.
  stopped.stop();
  stopped.start();
  // The thread has ended before the counter is read, so a late page cannot slip past the check.
  stopped.wait();
  QApplication::processEvents();
  EXPECT_EQ(got, 0);
}

TEST(StandaloneEditor, StaysUpOnAPdf) {
  QProcess p;
  auto env = QProcessEnvironment::systemEnvironment();
  // The offscreen platform lets the editor start on a machine without a display. The environment
  // has to be set before start() to reach the new process.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(EDITOR_EXE, {q(docs().pdf8)});
  ASSERT_TRUE(p.waitForStarted(30000));
  // Here a timeout is the success: the editor is still up after 3 seconds. If it ended early, its
  // error output explains the failure.
  EXPECT_FALSE(p.waitForFinished(3000)) << p.readAllStandardError().toStdString();
  EXPECT_EQ(p.state(), QProcess::Running);
  p.kill();
  // kill() does not wait, so the process is given time to end before its QProcess object is
  // destroyed.
  p.waitForFinished(30000);
}

TEST(StandaloneEditor, QtsOwnDialogsSpeakRussian) {
  // The test program installs no translation: Qt speaks English until the
  // editor's own start dresses the application.
  const auto yes_no = [] {
    QMessageBox box(QMessageBox::Question, "t", "t", QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text() + "/" + box.button(QMessageBox::No)->text();
  };
  // Shows that the English texts are in force first, so the Russian ones below must come from
  // dress_standalone.
  ASSERT_EQ(yes_no(), QString("&Yes/&No"));
  // This changes the application object that all tests share, and nothing here undoes it.
  orvanta::retoucher::detail::dress_standalone(*qApp);
  EXPECT_EQ(yes_no(), QString::fromUtf8("&Да/&Нет"));
  QColorDialog colours;
  EXPECT_EQ(colours.windowTitle(), QString::fromUtf8("Выбор цвета"));
  EXPECT_FALSE(qApp->styleSheet().isEmpty());
}
