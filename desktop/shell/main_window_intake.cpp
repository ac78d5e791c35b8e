// Intake: a document opened, dropped, cut from the screen or pasted, shown
// as it is, and handed to the page editor.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QStatusBar>
#include <QTemporaryFile>

#include <memory>

#include "main_window.hpp"
#include "main_window_helpers.hpp"
#include "orvanta/layout/library_loader.hpp"
#include "orvanta/layout/picture_file.hpp"
#include "orvanta/layout/source_file.hpp"
#include "screen_capture.hpp"

namespace orvanta::shell {

using detail::error_text;
using detail::gui_log;

bool MainWindow::_intake_refused() {
  // A new document during a run would be shown while the running job's
  // result, for the earlier file, arrives later: refuse it until the end.
  if (!_busy) return false;
  statusBar()->showMessage(QString::fromUtf8(
      "Идёт распознавание — дождитесь его окончания или нажмите «Отмена», затем откройте новый файл."), 6000);
  return true;
}

void MainWindow::on_open() {
  if (_intake_refused()) return;
  const QString path = _get_open_file_name();
  if (!path.isEmpty()) _load_path(path);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
  const auto urls = e->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  e->acceptProposedAction();
  if (_intake_refused()) return;
  _load_path(urls.first().toLocalFile());
}

void MainWindow::_load_path(const QString& path) {
  current_path = path;
  _set_file_text(QFileInfo(path).fileName());
  file_label->setToolTip(path);
  _set_label_has_file(true);
  run_btn->setEnabled(true);
  edit_btn->setEnabled(true);
  save_btn->setEnabled(false);
  save_banner->hide();
  result.reset();
  _last_range.reset();
  _preview_fresh = false;
  _clear_status();
  int n = 1;
  try {
    n = job::pdf_page_count(path.toStdString());
  } catch (...) {
    n = 1;
  }
  _setup_pages_row(n);
  const QString problem = _show_source_preview(path);
  _source_readable = problem.isEmpty();
  if (!_source_readable) {
    // Said now, with the file's name, rather than by a run that must fail.
    run_btn->setEnabled(false);
    edit_btn->setEnabled(false);
    gui_log().info("файл не открыт: " + QFileInfo(path).fileName().toStdString() + ": " + problem.toStdString());
    _set_status(QString::fromUtf8("Не удалось открыть «%1»: %2. Выберите другой файл.")
                    .arg(QFileInfo(path).fileName(), problem),
                "error");
    return;
  }
  statusBar()->showMessage(QString::fromUtf8("Файл загружен. Нажмите «Распознать», чтобы извлечь текст."));
}

QString MainWindow::_shots_dir() const { return _tmpdir.path() + "/shots"; }

void MainWindow::on_capture_region() {
  if (_busy) return;
  std::optional<QString> path;
  try {
    path = capture_to_file(this, _shots_dir());
  } catch (const std::exception& e) {
    job::log_exception(gui_log(), "снимок области экрана не удался", std::current_exception());
    _box(QMessageBox::Warning, QString::fromUtf8("Область экрана"),
         QString::fromUtf8("Не удалось снять экран: %1").arg(error_text(e)));
    return;
  }
  if (!path) return;
  gui_log().info(QString::fromUtf8("снята область экрана: %1 (%2 байт)")
                     .arg(QFileInfo(*path).fileName())
                     .arg(QFileInfo(*path).size())
                     .toStdString());
  _start_captured(*path, QString::fromUtf8("Область экрана вырезана"));
}

void MainWindow::on_paste_image() {
  if (_busy) return;
  std::optional<QString> path;
  try {
    path = save_clipboard_image(_shots_dir());
  } catch (const std::exception& e) {
    job::log_exception(gui_log(), "картинка из буфера обмена не вставлена", std::current_exception());
    _box(QMessageBox::Warning, QString::fromUtf8("Вставка"),
         QString::fromUtf8("Не удалось вставить картинку: %1").arg(error_text(e)));
    return;
  }
  if (!path) {
    statusBar()->showMessage(
        QString::fromUtf8("В буфере обмена нет картинки. Снимите область экрана кнопкой «Область экрана»."), 6000);
    return;
  }
  _start_captured(*path, QString::fromUtf8("Картинка из буфера обмена"));
}

void MainWindow::_start_captured(const QString& path, const QString& description) {
  _load_path(path);
  _set_status(QString::fromUtf8("%1. Нажмите «Распознать».").arg(description), "info");
}

void MainWindow::on_edit_source() {
  if (current_path.isEmpty() || !_source_readable) return;
  // The editor works on the first frame of a picture file; say so before a
  // saved PDF silently loses the other frames of a TIFF.
  const QString suffix = QFileInfo(current_path).suffix().toLower();
  if (suffix == "tif" || suffix == "tiff") {
    const int frames = QImageReader(current_path).imageCount();
    if (frames > 1) {
      QMessageBox box(QMessageBox::Question, QString::fromUtf8("Редактор страниц"),
                      QString::fromUtf8("В файле %1 страниц. Редактор откроет и сохранит только первую. "
                                        "Продолжить?").arg(frames),
                      QMessageBox::Yes | QMessageBox::No, this);
      box.setDefaultButton(QMessageBox::No);
      _exec_box(box);
      if (!box.clickedButton() || box.standardButton(box.clickedButton()) != QMessageBox::Yes) return;
    }
  }
  std::unique_ptr<QDialog> editor;
  try {
    const auto& api = editor_api();
    try {
      api.set_tesseract_cmd(tesseract_command());
    } catch (const std::exception&) {
      // Without the program's own Tesseract the editor uses the one on PATH.
    }
    // A capture lives in this window's temporary folder, removed at exit:
    // the edited PDF is proposed in Documents, as the other saves are.
    const QString proposal = _default_save_path(".pdf");
    const QString save_dir = QFileInfo(proposal).absolutePath() == QFileInfo(current_path).absolutePath()
                                 ? QString()
                                 : QFileInfo(proposal).absolutePath();
    editor.reset(api.make_editor(current_path, this, lang, save_dir));
  } catch (const std::exception& e) {
    job::log_exception(gui_log(), "редактор страниц не открылся", std::current_exception());
    _box(QMessageBox::Warning, QString::fromUtf8("Редактор страниц"),
         QString::fromUtf8("Не удалось открыть редактор страниц:\n%1").arg(error_text(e)));
    return;
  }
  editor->setModal(true);
  editor->setWindowState(editor->windowState() | Qt::WindowMaximized);
  _exec_dialog(*editor);
}

QString MainWindow::_new_preview_path() {
  QTemporaryFile f(_tmpdir.path() + "/preview_XXXXXX.pdf");
  f.setAutoRemove(false);
  if (!f.open()) throw std::runtime_error("не удалось создать временный файл");
  return f.fileName();
}

void MainWindow::_remove_file(const QString& path, const QString& keep) {
  if (path.isEmpty() || path == keep) return;
  if (QFile::exists(path)) QFile::remove(path);
}

namespace {

// A picture for the source preview: at most 2400 pixels on its longer side.
QImage fit_preview(QImage img) {
  const int longer = std::max(img.width(), img.height());
  if (longer <= 2400) return img;
  const double s = 2400.0 / longer;
  return img.scaled(std::max(1, static_cast<int>(img.width() * s)), std::max(1, static_cast<int>(img.height() * s)),
                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

QString MainWindow::_image_to_preview_pdf(const QString& path) {
  QImageReader reader(path);
  // Shown upright as the file's orientation says, as recognition reads it.
  reader.setAutoTransform(true);
  int count = reader.imageCount();
  if (count <= 0) count = 1;
  std::vector<QImage> frames;
  // A picture beyond what the image library decodes whole (a 30000-pixel
  // square in under a megabyte) is read reduced from its header on; its first
  // frame is enough for a look.
  const QSize stored = reader.size();
  if (stored.isValid() && double(stored.width()) * stored.height() > whole_decode_pixels(16)) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("не удалось прочитать изображение");
    const QByteArray bytes = file.readAll();
    const DecodedPicture pic = decode_picture(std::string_view(bytes.constData(), size_t(bytes.size())),
                                              4.0 * 2400 * 2400, false, QFileInfo(path).fileName().toStdString());
    if (pic.image.empty()) throw std::runtime_error("пустое изображение");
    frames.push_back(fit_preview(QImage(pic.image.data, pic.image.cols, pic.image.rows,
                                        static_cast<qsizetype>(pic.image.step), QImage::Format_RGB888)
                                     .copy()));
    count = 0;
  }
  for (int i = 0; i < count; ++i) {
    if (i > 0 && !reader.jumpToImage(i)) break;
    QImage img = reader.read();
    if (img.isNull()) break;
    frames.push_back(fit_preview(img.convertToFormat(QImage::Format_RGB888)));
  }
  if (frames.empty()) throw std::runtime_error("пустое изображение");
  const QString out = _new_preview_path();
  QPdfWriter writer(out);
  writer.setResolution(150);
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  auto page_size = [](const QImage& im) {
    return QPageSize(QSizeF(im.width() * 72.0 / 150.0, im.height() * 72.0 / 150.0), QPageSize::Point, QString(),
                     QPageSize::ExactMatch);
  };
  writer.setPageSize(page_size(frames[0]));
  QPainter painter(&writer);
  for (size_t i = 0; i < frames.size(); ++i) {
    if (i > 0) {
      writer.setPageSize(page_size(frames[i]));
      writer.newPage();
    }
    painter.drawImage(QRect(0, 0, frames[i].width(), frames[i].height()), frames[i]);
  }
  painter.end();
  return out;
}

QString MainWindow::_show_source_preview(const QString& path) {
  const QString old_preview = _preview_pdf_path, old_src = _src_preview_tmp;
  _preview_pdf_path.clear();
  _src_preview_tmp.clear();
  _viewing_source = true;
  pdf_view->close_doc();
  _remove_file(old_preview);
  _remove_file(old_src);
  const QFileInfo info(path);
  QString problem;
  // A named pipe or a device is no file to show: reading it would hold the
  // window for ever.
  if (!info.exists()) problem = QString::fromUtf8("файла нет");
  else if (!info.isFile()) problem = QString::fromUtf8("это не обычный файл");
  else if (info.size() == 0) problem = QString::fromUtf8("файл пуст");
  QString show = path;
  bool pdf = false;
  if (problem.isEmpty()) {
    try {
      pdf = source_is_pdf(path.toStdString());  // the contents decide, not the name
    } catch (const std::exception&) {
      problem = QString::fromUtf8("файл не читается");
    }
  }
  if (problem.isEmpty() && !pdf) {
    try {
      _src_preview_tmp = _image_to_preview_pdf(path);
      show = _src_preview_tmp;
    } catch (...) {
      problem = QString::fromUtf8("это не PDF и не изображение, или файл повреждён");
    }
  }
  if (problem.isEmpty()) {
    stack->setCurrentWidget(pdf_view);
    try {
      pdf_view->load(show);
      // A PDF cut short may open with no page left in it.
      if (pdf_view->page_count() == 0) problem = QString::fromUtf8("файл повреждён — в нём не найдено ни одной страницы");
    } catch (const LibraryLoadError&) {
      // The program's PDF module is missing, not the file at fault: a run
      // may still read it.
      pdf_view->clear();
      stack->setCurrentWidget(welcome);
    } catch (...) {
      problem = pdf ? QString::fromUtf8("файл повреждён — PDF не открывается")
                    : QString::fromUtf8("изображение не открывается");
    }
  }
  if (!problem.isEmpty()) {
    pdf_view->clear();
    stack->setCurrentWidget(welcome);
  }
  return problem;
}

}  // namespace orvanta::shell
