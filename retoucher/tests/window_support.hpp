// An editor window whose dialogs and desktop calls are answered by the test,
// and helpers that build pages without running the page worker.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

#include "window/editor_window.hpp"

namespace editor_test {

using namespace orvanta::retoucher;

struct ShownBox {
  QMessageBox::Icon icon;
  QString title, text;
};

class TestWindow : public EditorWindow {
 public:
  using EditorWindow::EditorWindow;

  std::vector<ShownBox> boxes;
  int answer = QMessageBox::No;
  // The save dialog: given the proposal, answers the chosen path.
  std::function<QString(const QString&)> choose = [](const QString& proposal) { return proposal; };
  std::vector<QString> captions;
  std::vector<QUrl> opened;

 protected:
  int _exec_box(QMessageBox& box) override {
    boxes.push_back({box.icon(), box.windowTitle(), box.text()});
    return answer;
  }
  QString _get_save_file_name(const QString& caption, const QString& proposal, const QString&) override {
    captions.push_back(caption);
    return choose(proposal);
  }
  bool _open_url(const QUrl& url) override {
    opened.push_back(url);
    return true;
  }
};

// Runs the event loop until `done` holds or a generous time passes.
inline bool wait_until(const std::function<bool()>& done, int ms = 120000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

inline LineBox make_line(int i, const std::string& text, double x, double y, double w = 0.3, double h = 0.02) {
  LineBox b;
  b.i = i;
  b.text = text;
  b.x = x, b.y = y, b.w = w, b.h = h, b.mw = w;
  b.align = "left";
  b.ff = "serif";
  b.bg = "#ffffff";
  b.ink = "#202020";
  b.pt = 12.0;
  b.conf = 90.0;
  return b;
}

// A marked-up page of `n` lines over a blank image.
inline PageState marked_page(int n, int W = 1000, int H = 1400) {
  PageState st;
  st.meta = BoxesMeta{};
  st.meta->w = W;
  st.meta->h = H;
  for (int k = 0; k < n; ++k) st.meta->boxes.push_back(make_line(k, "строка " + std::to_string(k), 0.1, 0.05 + 0.03 * k));
  st.base = cv::Mat(H, W, CV_8UC3, cv::Scalar(255, 255, 255));
  st.picking = false;
  return st;
}

}  // namespace editor_test
