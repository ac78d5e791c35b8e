// The desktop program: the GUI, or a recognition worker with --worker.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <cstdio>
#include <cstring>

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
  QMainWindow window;
  window.setWindowTitle("Orvanta");
  auto* label = new QLabel(QString::fromUtf8("Откройте документ для распознавания"));
  label->setAlignment(Qt::AlignCenter);
  window.setCentralWidget(label);
  window.resize(1000, 700);
  window.show();
  return QApplication::exec();
}
