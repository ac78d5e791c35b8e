// An editor window on a page built by the test (no page worker), shown and
// active, whose colour dialog is answered by the test.
#pragma once

#include <QApplication>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include "canvas/edit_canvas.hpp"
#include "window_support.hpp"

namespace editor_test {

class ColourWindow : public TestWindow {
 public:
  using TestWindow::TestWindow;
  QColor answer_colour;                 // invalid: the dialog is cancelled
  std::vector<QColor> asked;            // initial colours the dialog was opened with

 protected:
  QColor _get_color(const QColor& initial) override {
    asked.push_back(initial);
    return answer_colour;
  }
};

// Types text as key presses. QTest::keyClicks only knows Latin keys, so the
// events carry the characters themselves.
inline void type(QWidget* w, const QString& text) {
  for (const uint cp : text.toUcs4()) {
    const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
    QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, ch, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, ch, Qt::NoModifier);
  }
}

struct Editor {
  ColourWindow w;
  explicit Editor(PageState st) {
    w.pages[0] = std::move(st);
    w.resize(1220, 840);
    w.show();
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    w._after_page_ready();
    QApplication::processEvents();
  }
  ~Editor() {
    w.answer = QMessageBox::Yes;  // a close question is answered
    // Let a running preview end before the window goes.
    wait_until([&] { return !(w._patchw && w._patchw->isRunning()); });
  }
  LineBox& box(int i) { return w._boxes()[static_cast<size_t>(i)]; }
  QPoint centre(int i) { return w.canvas->box_rect(i).center().toPoint(); }
  void click(int i) { QTest::mouseClick(w.canvas, Qt::LeftButton, {}, centre(i)); }
  int steps() const { return static_cast<int>(w._hist.size()); }
  const LineEdit* edit(int i) {
    auto& e = w._edits();
    auto it = e.find(i);
    return it == e.end() ? nullptr : &it->second;
  }
  // Selects UTF-16 positions [a, b) in the open field, as a user's drag does.
  void select_u16(int a, int b) {
    QTextCursor c = w._field->textCursor();
    c.setPosition(a);
    c.setPosition(b, QTextCursor::KeepAnchor);
    w._field->setTextCursor(c);
  }
};

// A page of the given lines (text, points, bold) over paper, at 1000 × 1400.
inline PageState lines_page(const std::vector<std::tuple<std::string, double, bool>>& lines) {
  PageState st = marked_page(static_cast<int>(lines.size()));
  for (size_t k = 0; k < lines.size(); ++k) {
    auto& b = st.meta->boxes[k];
    b.text = std::get<0>(lines[k]);
    b.pt = std::get<1>(lines[k]);
    b.b = std::get<2>(lines[k]);
    b.y = 0.05 + 0.06 * static_cast<double>(k);
    b.w = 0.5;
    b.mw = 0.6;
    b.bg = "#f4efe4";
    b.ink = "#203070";
  }
  st.base.setTo(cv::Scalar(0xf4, 0xef, 0xe4));
  return st;
}

}  // namespace editor_test
