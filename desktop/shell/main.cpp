// The desktop program: the GUI, or a recognition worker with --worker.
#include <QApplication>
#include <QMainWindow>

#include <cstdio>
#include <cstring>

#include "theme.hpp"
#include "welcome.hpp"
#include "worker_engine.hpp"

int main(int argc, char** argv) {
  // The worker hand-over comes before any window code.
  if (argc >= 2 && std::strcmp(argv[1], "--worker") == 0) {
    if (argc != 3) {
      std::fprintf(stderr, "usage: orvanta --worker <job_dir>\n");
      return 2;
    }
    return orvanta::job::worker_main(argv[2], orvanta::shell::real_worker_engine());
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Orvanta");
  app.setStyleSheet(orvanta::theme::STYLESHEET());
  app.setWindowIcon(orvanta::theme::app_icon());
  QMainWindow window;
  window.setWindowTitle("Orvanta");
  window.setCentralWidget(new orvanta::shell::WelcomeView);
  window.resize(1000, 700);
  window.show();
  return QApplication::exec();
}
