// Documents the window tests open: a PDF of scan-like pages (one turned a
// quarter), grabs saved for a person to look at, and waiting for page jobs.
#pragma once

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QWidget>

#include <cstdlib>
#include <string>

#include "inkpatch_fixtures.hpp"
#include "window_support.hpp"

namespace editor_test {

namespace fs = std::filesystem;

inline QImage to_qimage(const cv::Mat& rgb) {
  return QImage(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step), QImage::Format_RGB888).copy();
}

inline fixtures::ScanPage scan_page(int n) {
  return fixtures::make_scan_page({{"Страница " + std::to_string(n + 1) + ": договор поставки", true},
                                   {"Покупатель обязуется принять товар", false},
                                   {"Оплата производится в течение десяти дней", false}},
                                  cv::Vec3b(0xee, 0xeb, 0xe3), cv::Vec3b(0x20, 0x28, 0x60));
}

// `pages` scan pages at 200 dpi; page `turned` is stored a quarter turn
// anticlockwise, so it must be turned 90 degrees to read.
inline void write_scan_pdf(const fs::path& path, int pages, int turned = -1) {
  QPdfWriter w(QString::fromStdString(path.string()));
  w.setResolution(200);
  w.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter* p = nullptr;
  for (int i = 0; i < pages; ++i) {
    cv::Mat img = scan_page(i).rgb;
    if (i == turned) cv::rotate(img, img, cv::ROTATE_90_COUNTERCLOCKWISE);
    const QPageSize size(QSizeF(img.cols * 72.0 / 200, img.rows * 72.0 / 200), QPageSize::Point);
    w.setPageSize(size);
    if (!p)
      p = new QPainter(&w);
    else
      w.newPage();
    p->drawImage(QRect(0, 0, img.cols, img.rows), to_qimage(img));
  }
  delete p;
}

inline void save_grab(QWidget& w, const QString& name) {
  const char* tmp = std::getenv("TMPDIR");
  const QString dir = QString::fromUtf8(tmp ? tmp : "/tmp") + "/orvanta-screens";
  QDir().mkpath(dir);
  QApplication::processEvents();  // pending layouts first
  w.grab().save(dir + "/" + name);
}

// The window has handled its page job (or none was started).
inline bool page_settled(EditorWindow& w) { return !w._busy_page && !(w._pagew && w._pagew->isRunning()); }

}  // namespace editor_test
