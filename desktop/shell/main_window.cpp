#include "main_window.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeySequence>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSaveFile>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <set>

#include "orvanta/job/orvanta_log.hpp"
#include "orvanta/job/perf.hpp"
#include "orvanta/layout/source_file.hpp"
#include "screen_capture.hpp"
#include "theme.hpp"
#include "updates_ui.hpp"

namespace orvanta::shell {

const char* const APP_VERSION = ORVANTA_APP_VERSION;

const QString MainWindow::SUPPORTED_FILTER = QString::fromUtf8(
    "Документы (*.pdf *.png *.jpg *.jpeg *.tif *.tiff *.bmp);;PDF (*.pdf);;"
    "Изображения (*.png *.jpg *.jpeg *.tif *.tiff *.bmp)");
const QString MainWindow::SAVE_FILTERS = QString::fromUtf8(
    "Word (*.docx);;OpenDocument (*.odt);;Excel (*.xlsx);;Текст (*.txt);;PDF с текстовым слоем (*.pdf)");

namespace {

const QString INVITATION = QString::fromUtf8("Перетащите файл в окно или нажмите «Открыть файл»");

job::Logger gui_log() { return job::get_logger("gui"); }

void repolish(QWidget* w) {
  w->style()->unpolish(w);
  w->style()->polish(w);
  w->update();
}

QPushButton* button(const QString& text, QWidget* parent, const QString& object_name = {}) {
  auto* b = new QPushButton(text, parent);
  if (!object_name.isEmpty()) b->setObjectName(object_name);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

QString error_text(const std::exception& e) {
  const QString msg = QString::fromStdString(e.what());
  return msg.isEmpty() ? QString::fromLatin1(typeid(e).name()) : msg;
}

// Replaces the whole of `path` at once: the new content goes to a temporary
// file in the same folder, renamed over the target only when complete, so a
// failed write (a full disk, a removed stick) leaves the old file as it was.
void save_replacing(const QString& path, const std::function<bool(QSaveFile&)>& fill) {
  QSaveFile out(path);
  // Unbuffered, so that `fill` sees every short write: a buffered save file
  // flushes on commit, and a write cut short there (a full disk) is not
  // reported: the cut file would replace the old one.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    throw std::runtime_error(out.errorString().toStdString());
  if (!fill(out)) {
    const QString why = out.errorString();
    out.cancelWriting();
    throw std::runtime_error(why.toStdString());
  }
  if (!out.commit()) throw std::runtime_error(out.errorString().toStdString());
}

// Rounds half to even, as every shown estimate does.
long round_even(double v) { return static_cast<long>(std::nearbyint(v)); }

}  // namespace

QString _plural_pages(long n) {
  n = std::labs(n);
  const long h = n % 100;
  if (h >= 11 && h <= 14) return QString::fromUtf8("страниц");
  const long d = n % 10;
  if (d == 1) return QString::fromUtf8("страница");
  if (d >= 2 && d <= 4) return QString::fromUtf8("страницы");
  return QString::fromUtf8("страниц");
}

QString _eta_text(double seconds) {
  if (seconds >= 90) return QString::fromUtf8("~%1 мин").arg(std::max(1L, round_even(seconds / 60.0)));
  return QString::fromUtf8("~%1 с").arg(round_even(seconds));
}

std::pair<QString, QString> _save_target(const QString& path, const QString& filter) {
  static const QStringList known = {".docx", ".odt", ".xlsx", ".txt", ".pdf"};
  const QString suffix = "." + QFileInfo(path).suffix().toLower();
  if (!QFileInfo(path).suffix().isEmpty() && known.contains(suffix)) return {path, suffix};
  QString fs = ".docx";
  if (filter.startsWith("OpenDocument")) fs = ".odt";
  else if (filter.startsWith("Excel")) fs = ".xlsx";
  else if (filter.startsWith(QString::fromUtf8("Текст"))) fs = ".txt";
  else if (filter.startsWith("PDF")) fs = ".pdf";
  return {path + fs, fs};
}

MainWindow::MainWindow(WindowEngine engine, QWidget* parent) : QMainWindow(parent), _eng(std::move(engine)) {
  _file_text = INVITATION;
  setWindowTitle("Orvanta");
  setAcceptDrops(true);
  _build_ui();
  _setup_defaults();
}

MainWindow::~MainWindow() {
  // A job or update thread still running keeps its object until it ends.
  if (worker) keep_until_finished(worker);
  for (auto& t : _threads)
    if (t) keep_until_finished(t);
}

// ---------------------------------------------------------------- layout

void MainWindow::_build_ui() {
  auto* central = new QWidget(this);
  central->setObjectName("central");
  auto* col = new QVBoxLayout(central);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  const QSize icon_size(18, 18);

  auto* toolbar = new QFrame(central);
  toolbar->setObjectName("toolbar");
  auto* tl = new QHBoxLayout(toolbar);
  tl->setContentsMargins(16, 12, 16, 12);
  tl->setSpacing(10);
  open_btn = button(QString::fromUtf8("Открыть файл"), toolbar);
  open_btn->setIcon(theme::svg_icon(theme::ICON_FOLDER));
  snip_btn = button(QString::fromUtf8("Область экрана"), toolbar);
  snip_btn->setIcon(theme::svg_icon(theme::ICON_CROP));
  snip_btn->setToolTip(QString::fromUtf8(
      "Вырезать часть экрана для распознавания (Ctrl+Shift+S). Окно Orvanta спрячется, экран замрёт — "
      "обведите нужный кусок мышью, затем нажмите «Распознать».\nCtrl+V вставляет картинку из буфера обмена."));
  run_btn = button(QString::fromUtf8("Распознать"), toolbar, "primary");
  run_btn->setIcon(theme::svg_icon(theme::ICON_SCAN, "#FFFFFF"));
  run_btn->setEnabled(false);
  edit_btn = button(QString::fromUtf8("Редактировать исходник"), toolbar);
  edit_btn->setIcon(theme::svg_icon(theme::ICON_EDIT));
  edit_btn->setEnabled(false);
  edit_btn->setToolTip(QString::fromUtf8(
      "Исправить текст прямо на скане, сохранив исходный вид документа (печати, подписи и фон не меняются). "
      "Результат — PDF."));
  file_label = new QLabel(toolbar);
  file_label->setObjectName("fileLabel");
  file_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  file_label->setMinimumWidth(40);
  save_btn = button(QString::fromUtf8("Сохранить как…"), toolbar);
  save_btn->setIcon(theme::svg_icon(theme::ICON_SAVE));
  save_btn->setEnabled(false);
  save_btn->setToolTip(QString::fromUtf8(
      "Сохранить результат в Word (.docx), Excel (.xlsx), текст (.txt) или PDF с текстовым слоем (.pdf)."));
  updates_btn = button(QString::fromUtf8("⚙"), toolbar, "iconBtn");
  updates_btn->setToolTip(QString::fromUtf8(
      "Настройки: нагрузка на компьютер (щадящий/обычный/максимальный режим) и обновления программы."));
  for (auto* b : {open_btn, snip_btn, run_btn, edit_btn, save_btn}) b->setIconSize(icon_size);
  tl->addWidget(open_btn);
  tl->addWidget(snip_btn);
  tl->addWidget(run_btn);
  tl->addWidget(edit_btn);
  tl->addSpacing(6);
  tl->addWidget(file_label, 1);
  tl->addWidget(save_btn);
  tl->addSpacing(6);
  tl->addWidget(updates_btn);
  col->addWidget(toolbar);

  update_row = new QFrame(central);
  update_row->setObjectName("updateRow");
  auto* ul = new QHBoxLayout(update_row);
  ul->setContentsMargins(16, 10, 16, 10);
  ul->setSpacing(12);
  update_row_icon = new QLabel(QString::fromUtf8("⬇"), update_row);
  update_row_icon->setObjectName("updateRowIcon");
  auto* ucol = new QVBoxLayout;
  ucol->setSpacing(4);
  update_row_title = new QLabel(update_row);
  update_row_title->setObjectName("updateRowTitle");
  update_progress = new QProgressBar(update_row);
  update_progress->setObjectName("updateProgress");
  update_progress->setRange(0, 100);
  update_progress->setTextVisible(false);
  update_row_info = new QLabel(update_row);
  update_row_info->setObjectName("updateRowInfo");
  ucol->addWidget(update_row_title);
  ucol->addWidget(update_progress);
  ucol->addWidget(update_row_info);
  update_row_action = button(QString::fromUtf8("Установить и перезапустить"), update_row, "primary");
  update_row_close = button(QString::fromUtf8("Отмена"), update_row);
  ul->addWidget(update_row_icon);
  ul->addLayout(ucol, 1);
  ul->addWidget(update_row_action);
  ul->addWidget(update_row_close);
  update_row->hide();
  col->addWidget(update_row);

  status_banner = new QLabel(central);
  status_banner->setObjectName("statusBanner");
  status_banner->setWordWrap(true);
  status_banner->hide();
  col->addWidget(status_banner);

  pages_row = new QFrame(central);
  pages_row->setObjectName("pagesRow");
  auto* pl = new QHBoxLayout(pages_row);
  pl->setContentsMargins(16, 7, 16, 7);
  pl->setSpacing(8);
  auto* plabel = new QLabel(QString::fromUtf8("Распознать:"), pages_row);
  plabel->setObjectName("pagesLabel");
  pages_all_btn = button(QString::fromUtf8("Весь документ"), pages_row);
  pages_range_btn = button(QString::fromUtf8("Выбрать"), pages_row);
  pages_range_btn->setToolTip(QString::fromUtf8("Выбрать, какие страницы распознавать."));
  for (auto* b : {pages_all_btn, pages_range_btn}) {
    b->setCheckable(true);
    b->setProperty("seg", true);
  }
  pages_all_btn->setChecked(true);
  pages_from_lbl = new QLabel(QString::fromUtf8("с"), pages_row);
  pages_to_lbl = new QLabel(QString::fromUtf8("по"), pages_row);
  pages_from_lbl->setObjectName("pagesLabel");
  pages_to_lbl->setObjectName("pagesLabel");
  page_from = new QSpinBox(pages_row);
  page_to = new QSpinBox(pages_row);
  page_from->setRange(1, 1);
  page_to->setRange(1, 1);
  cur_page_btn = button(QString::fromUtf8("Текущая стр."), pages_row, "curPageBtn");
  cur_page_btn->setToolTip(QString::fromUtf8("Распознать только ту страницу, которую вы сейчас смотрите."));
  pages_info = new QLabel(pages_row);
  pages_info->setObjectName("pagesInfo");
  pl->addWidget(plabel);
  pl->addWidget(pages_all_btn);
  pl->addWidget(pages_range_btn);
  pl->addWidget(pages_from_lbl);
  pl->addWidget(page_from);
  pl->addWidget(pages_to_lbl);
  pl->addWidget(page_to);
  pl->addWidget(cur_page_btn);
  pl->addWidget(pages_info, 1);
  pages_row->hide();
  col->addWidget(pages_row);

  stack = new QStackedWidget(central);
  welcome = new WelcomeView(stack);
  pdf_view = new PdfTextView(stack);
  pdf_view->setAcceptDrops(false);
  pdf_view->viewport()->setAcceptDrops(false);
  stack->addWidget(welcome);
  stack->addWidget(pdf_view);
  stack->setCurrentWidget(welcome);
  col->addWidget(stack, 1);

  progress_row = new QFrame(central);
  auto* prl = new QHBoxLayout(progress_row);
  prl->setContentsMargins(16, 6, 16, 6);
  prl->setSpacing(10);
  progress_bar = new QProgressBar(progress_row);
  progress_bar->setTextVisible(false);
  pause_btn = button(QString::fromUtf8("Пауза"), progress_row);
  pause_btn->setToolTip(QString::fromUtf8("Приостановить распознавание (можно продолжить)."));
  cancel_btn = button(QString::fromUtf8("Отмена"), progress_row, "danger");
  cancel_btn->setToolTip(QString::fromUtf8("Отменить распознавание."));
  prl->addWidget(progress_bar, 1);
  prl->addWidget(pause_btn);
  prl->addWidget(cancel_btn);
  progress_row->hide();
  col->addWidget(progress_row);

  stall_banner = new QFrame(central);
  stall_banner->setObjectName("stallBanner");
  auto* sl = new QHBoxLayout(stall_banner);
  sl->setContentsMargins(16, 8, 10, 8);
  sl->setSpacing(8);
  stall_label = new QLabel(stall_banner);
  stall_label->setObjectName("stallLabel");
  stall_label->setWordWrap(true);
  stall_wait_btn = button(QString::fromUtf8("Ждать ещё"), stall_banner);
  stall_skip_btn = button(QString::fromUtf8("Пропустить страницу"), stall_banner);
  stall_skip_btn->setToolTip(QString::fromUtf8(
      "Прервать эту страницу: в результате вместо неё будет пометка, остальные страницы распознаются."));
  stall_cancel_btn = button(QString::fromUtf8("Отмена"), stall_banner, "danger");
  sl->addWidget(stall_label, 1);
  sl->addWidget(stall_wait_btn);
  sl->addWidget(stall_skip_btn);
  sl->addWidget(stall_cancel_btn);
  stall_banner->hide();
  col->addWidget(stall_banner);

  save_banner = new QFrame(central);
  save_banner->setObjectName("saveBanner");
  auto* bl = new QHBoxLayout(save_banner);
  bl->setContentsMargins(16, 8, 10, 8);
  bl->setSpacing(8);
  save_banner_label = new QLabel(save_banner);
  save_banner_label->setObjectName("saveBannerLabel");
  save_open_btn = button(QString::fromUtf8("Открыть файл"), save_banner);
  save_folder_btn = button(QString::fromUtf8("Открыть папку"), save_banner);
  save_close_btn = button(QString::fromUtf8("✕"), save_banner, "bannerClose");
  save_close_btn->setToolTip(QString::fromUtf8("Скрыть уведомление"));
  bl->addWidget(save_banner_label, 1);
  bl->addWidget(save_open_btn);
  bl->addWidget(save_folder_btn);
  bl->addWidget(save_close_btn);
  save_banner->hide();
  col->addWidget(save_banner);

  setCentralWidget(central);
  update_badge = new QPushButton(this);
  update_badge->setObjectName("updateBadge");
  update_badge->setFlat(true);
  update_badge->setCursor(Qt::PointingHandCursor);
  update_badge->hide();
  statusBar()->addPermanentWidget(update_badge);
  statusBar()->showMessage(QString::fromUtf8("Готов"));
  _set_file_text(INVITATION);

  connect(open_btn, &QPushButton::clicked, this, &MainWindow::on_open);
  connect(snip_btn, &QPushButton::clicked, this, &MainWindow::on_capture_region);
  connect(run_btn, &QPushButton::clicked, this, &MainWindow::on_run);
  connect(edit_btn, &QPushButton::clicked, this, &MainWindow::on_edit_source);
  connect(save_btn, &QPushButton::clicked, this, &MainWindow::on_save_as);
  connect(updates_btn, &QPushButton::clicked, this, &MainWindow::open_updates_dialog);
  connect(welcome->open_btn, &QPushButton::clicked, this, &MainWindow::on_open);
  connect(welcome->snip_btn, &QPushButton::clicked, this, &MainWindow::on_capture_region);
  connect(update_row_action, &QPushButton::clicked, this, &MainWindow::on_update_row_action);
  connect(update_row_close, &QPushButton::clicked, this, &MainWindow::on_update_row_close);
  connect(update_badge, &QPushButton::clicked, this, &MainWindow::_open_app_update);
  connect(pages_all_btn, &QPushButton::clicked, this, [this] { _set_pages_mode(false); });
  connect(pages_range_btn, &QPushButton::clicked, this, &MainWindow::on_pick_pages);
  connect(page_from, &QSpinBox::valueChanged, this, &MainWindow::_on_page_from);
  connect(page_to, &QSpinBox::valueChanged, this, &MainWindow::_on_page_to);
  connect(cur_page_btn, &QPushButton::clicked, this, &MainWindow::on_current_page_clicked);
  connect(pdf_view, &PdfTextView::pageChanged, this, [this](int, int) { _sync_pages_info(); });
  connect(pause_btn, &QPushButton::clicked, this, &MainWindow::on_pause_toggle);
  connect(cancel_btn, &QPushButton::clicked, this, &MainWindow::on_cancel);
  connect(stall_wait_btn, &QPushButton::clicked, this, &MainWindow::on_stall_wait);
  connect(stall_skip_btn, &QPushButton::clicked, this, &MainWindow::on_stall_skip);
  connect(stall_cancel_btn, &QPushButton::clicked, this, &MainWindow::on_cancel);
  connect(save_open_btn, &QPushButton::clicked, this, [this] {
    if (!_saved_path.isEmpty()) _open_file(_saved_path);
  });
  connect(save_folder_btn, &QPushButton::clicked, this, [this] {
    if (!_saved_path.isEmpty()) _show_in_folder(_saved_path);
  });
  connect(save_close_btn, &QPushButton::clicked, save_banner, &QWidget::hide);
  auto* capture = new QShortcut(QKeySequence("Ctrl+Shift+S"), this);
  connect(capture, &QShortcut::activated, this, &MainWindow::on_capture_region);
  auto* paste = new QShortcut(QKeySequence::Paste, this);
  connect(paste, &QShortcut::activated, this, &MainWindow::on_paste_image);
}

void MainWindow::_setup_defaults() {
  std::vector<std::string> langs;
  try {
    if (_eng.configure_tesseract) _eng.configure_tesseract();
    if (_eng.available_languages) langs = _eng.available_languages();
  } catch (const std::exception& e) {
    gui_log().error(std::string("tesseract setup failed: ") + e.what());
    langs.clear();
  }
  const std::set<std::string> have(langs.begin(), langs.end());
  if (langs.empty()) {
    lang = "rus";
    statusBar()->showMessage(QString::fromUtf8("Tesseract не найден. См. README по установке."), 10000);
  } else if (have.count("rus") && have.count("eng")) {
    lang = "rus+eng";
  } else if (have.count("rus")) {
    lang = "rus";
  } else {
    lang = QString::fromStdString(langs.front());
  }
  bool neural = false;
  try {
    neural = _eng.neural_available && _eng.neural_available();
  } catch (...) {
    neural = false;
  }
  engine = neural ? "hybrid" : "tesseract";
}

// ---------------------------------------------------------------- modal hooks

void MainWindow::_exec_box(QMessageBox& box) { box.exec(); }
int MainWindow::_exec_dialog(QDialog& dialog) { return dialog.exec(); }
QString MainWindow::_get_open_file_name() {
  return QFileDialog::getOpenFileName(this, QString::fromUtf8("Выберите PDF или изображение"), QString(),
                                      SUPPORTED_FILTER);
}
QString MainWindow::_get_save_file_name(const QString& proposal, QString* filter) {
  return QFileDialog::getSaveFileName(this, QString::fromUtf8("Сохранить как…"), proposal, SAVE_FILTERS, filter);
}
bool MainWindow::_open_url(const QUrl& url) { return QDesktopServices::openUrl(url); }
bool MainWindow::_start_detached(const QString& program, const QStringList& args) {
  return QProcess::startDetached(program, args);
}

void MainWindow::_box(QMessageBox::Icon icon, const QString& title, const QString& text, const QString& info) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, this);
  if (!info.isEmpty()) box.setInformativeText(info);
  _exec_box(box);
}

// ---------------------------------------------------------------- file label and status

void MainWindow::_set_file_text(const QString& text) {
  _file_text = text;
  _elide_file_label();
}

void MainWindow::_elide_file_label() {
  const int w = std::max(40, file_label->width() - 2);
  const auto mode = current_path.isEmpty() ? Qt::ElideRight : Qt::ElideMiddle;
  file_label->setText(file_label->fontMetrics().elidedText(_file_text, mode, w));
}

void MainWindow::_set_label_has_file(bool on) {
  file_label->setProperty("hasFile", on);
  repolish(file_label);
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  _elide_file_label();
}

void MainWindow::_set_status(const QString& text, const QString& kind) {
  status_banner->setText(text);
  if (status_banner->property("kind").toString() != kind) {
    status_banner->setProperty("kind", kind);
    repolish(status_banner);
  }
  status_banner->show();
  statusBar()->showMessage(text);
}

void MainWindow::_clear_status() {
  status_banner->clear();
  status_banner->hide();
}

// ---------------------------------------------------------------- intake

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
  _show_source_preview(path);
  statusBar()->showMessage(QString::fromUtf8("Файл загружен. Нажмите «Распознать», чтобы извлечь текст."));
}

QString MainWindow::_shots_dir() const { return _tmpdir.path() + "/shots"; }

void MainWindow::on_capture_region() {
  if (_busy) return;
  std::optional<QString> path;
  try {
    path = capture_to_file(this, _shots_dir());
  } catch (const std::exception& e) {
    job::log_exception(gui_log(), "capture_region failed", std::current_exception());
    _box(QMessageBox::Warning, QString::fromUtf8("Область экрана"),
         QString::fromUtf8("Не удалось снять экран: %1").arg(error_text(e)));
    return;
  }
  if (!path) return;
  gui_log().info(QString::fromUtf8("screen region captured: %1 (%2 байт)")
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
    job::log_exception(gui_log(), "clipboard image failed", std::current_exception());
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
  if (current_path.isEmpty()) return;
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
    job::log_exception(gui_log(), "editor failed to open", std::current_exception());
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

QString MainWindow::_image_to_preview_pdf(const QString& path) {
  QImageReader reader(path);
  int count = reader.imageCount();
  if (count <= 0) count = 1;
  std::vector<QImage> frames;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && !reader.jumpToImage(i)) break;
    QImage img = reader.read();
    if (img.isNull()) break;
    img = img.convertToFormat(QImage::Format_RGB888);
    const int longer = std::max(img.width(), img.height());
    if (longer > 2400) {
      const double s = 2400.0 / longer;
      img = img.scaled(std::max(1, static_cast<int>(img.width() * s)), std::max(1, static_cast<int>(img.height() * s)),
                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    frames.push_back(std::move(img));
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

void MainWindow::_show_source_preview(const QString& path) {
  const QString old_preview = _preview_pdf_path, old_src = _src_preview_tmp;
  _preview_pdf_path.clear();
  _src_preview_tmp.clear();
  _viewing_source = true;
  pdf_view->close_doc();
  _remove_file(old_preview);
  _remove_file(old_src);
  QString show = path;
  bool pdf = false;
  try {
    pdf = source_is_pdf(path.toStdString());  // the contents decide, not the name
  } catch (const std::exception&) {
    pdf = false;
  }
  if (!pdf) {
    try {
      _src_preview_tmp = _image_to_preview_pdf(path);
      show = _src_preview_tmp;
    } catch (...) {
      show.clear();
    }
  }
  stack->setCurrentWidget(pdf_view);
  if (show.isEmpty()) {
    pdf_view->clear();
    stack->setCurrentWidget(welcome);
    return;
  }
  try {
    pdf_view->load(show);
  } catch (...) {
    pdf_view->clear();
    stack->setCurrentWidget(welcome);
  }
}

// ---------------------------------------------------------------- page range

void MainWindow::_setup_pages_row(int n) {
  _pages_total = std::max(0, n);
  if (_pages_total <= 1) {
    pages_row->hide();
    return;
  }
  for (auto* s : {page_from, page_to}) {
    QSignalBlocker b(s);
    s->setRange(1, _pages_total);
  }
  {
    QSignalBlocker b1(page_from), b2(page_to);
    page_from->setValue(1);
    page_to->setValue(_pages_total);
  }
  pages_row->show();
  _set_pages_mode(false);
}

void MainWindow::_set_pages_mode(bool range_mode) {
  _range_mode = range_mode;
  pages_all_btn->setChecked(!range_mode);
  pages_range_btn->setChecked(range_mode);
  for (QWidget* w : std::initializer_list<QWidget*>{pages_from_lbl, pages_to_lbl, page_from, page_to, cur_page_btn}) {
    w->setVisible(range_mode);
    w->setEnabled(range_mode && !_busy);
  }
  _sync_pages_info();
}

void MainWindow::on_pick_pages() {
  if (_range_mode) {
    pages_range_btn->setChecked(true);
    return;
  }
  int page = _viewing_source ? pdf_view->current_page() : 0;
  page = std::clamp(std::max(page, 1), 1, std::max(1, _pages_total));
  _apply_page_range(std::make_pair(page, page));
}

void MainWindow::_on_page_from(int v) {
  if (v > page_to->value()) {
    QSignalBlocker b(page_to);
    page_to->setValue(v);
  }
  _sync_pages_info();
}

void MainWindow::_on_page_to(int v) {
  if (v < page_from->value()) {
    QSignalBlocker b(page_from);
    page_from->setValue(v);
  }
  _sync_pages_info();
}

void MainWindow::_apply_page_range(const PageRange& range) {
  if (!range) {
    _set_pages_mode(false);
    return;
  }
  auto clamp = [this](int v) {
    v = std::max(1, v);
    return _pages_total > 0 ? std::min(v, _pages_total) : v;
  };
  {
    QSignalBlocker b1(page_from), b2(page_to);
    if (_pages_total == 0) {
      page_from->setMaximum(std::max(page_from->maximum(), range->second));
      page_to->setMaximum(std::max(page_to->maximum(), range->second));
    }
    page_from->setValue(clamp(range->first));
    page_to->setValue(clamp(range->second));
  }
  _set_pages_mode(true);
}

PageRange MainWindow::_selected_range() const {
  if (_pages_total <= 1 || !_range_mode) return std::nullopt;
  int a = page_from->value(), b = page_to->value();
  if (b < a) std::swap(a, b);
  if (a <= 1 && b >= _pages_total) return std::nullopt;
  return std::make_pair(a, b);
}

void MainWindow::_sync_pages_info() {
  if (_pages_total <= 1) return;
  const auto r = _selected_range();
  if (!r) {
    pages_info->setText(QString::fromUtf8("весь документ — %1 %2").arg(_pages_total).arg(_plural_pages(_pages_total)));
  } else {
    const int n = r->second - r->first + 1;
    const QString which = r->first == r->second ? QString::number(r->first)
                                                : QString::fromUtf8("%1–%2").arg(r->first).arg(r->second);
    pages_info->setText(QString::fromUtf8("страниц%1 %2 из %3 — %4 %5")
                            .arg(n == 1 ? QString::fromUtf8("а") : QString::fromUtf8("ы"), which)
                            .arg(_pages_total)
                            .arg(n)
                            .arg(_plural_pages(n)));
  }
  const int page = pdf_view->current_page();
  cur_page_btn->setEnabled(_viewing_source && page > 0 && !_busy && _range_mode);
  if (_viewing_source && page > 0) {
    cur_page_btn->setText(QString::fromUtf8("Текущая стр. %1").arg(page));
    cur_page_btn->setToolTip(QString::fromUtf8("Распознать только страницу %1 — ту, что вы сейчас смотрите.").arg(page));
  } else {
    cur_page_btn->setText(QString::fromUtf8("Текущая стр."));
    cur_page_btn->setToolTip(
        QString::fromUtf8("Доступно при просмотре исходного документа: пролистайте до нужной страницы."));
  }
}

void MainWindow::on_current_page_clicked() {
  const int page = pdf_view->current_page();
  if (page <= 0 || _pages_total <= 1) return;
  const int p = std::min(page, _pages_total);
  _apply_page_range(std::make_pair(p, p));
}

std::pair<bool, PageRange> MainWindow::_ask_page_range(int n, qint64 size) {
  double spp = 20.0;
  try {
    const auto v = updater::read_setting("sec_per_page");
    double x = 0;
    if (v.is_number()) x = v.get<double>();
    else if (v.is_string()) x = QString::fromStdString(v.get<std::string>()).toDouble();
    if (x != 0 && std::isfinite(x)) spp = x;
  } catch (...) {
  }
  const QString estimate = _eta_text(spp * n);
  QMessageBox box(QMessageBox::Question, QString::fromUtf8("Большой документ"),
                  QString::fromUtf8("Документ: %1 %2 (%3 МБ).")
                      .arg(n)
                      .arg(_plural_pages(n))
                      .arg(QString::number(static_cast<double>(size) / 1048576.0, 'f', 0)),
                  QMessageBox::NoButton, this);
  box.setInformativeText(
      QString::fromUtf8("Распознавание всего документа займёт примерно %1 при текущей скорости.\n"
                        "Можно распознать только нужные страницы.")
          .arg(estimate));
  auto* whole = box.addButton(QString::fromUtf8("Распознать целиком"), QMessageBox::AcceptRole);
  auto* pick = box.addButton(QString::fromUtf8("Выбрать страницы…"), QMessageBox::ActionRole);
  box.addButton(QString::fromUtf8("Отмена"), QMessageBox::RejectRole);
  box.setDefaultButton(whole);
  _exec_box(box);
  if (box.clickedButton() == whole) return {true, std::nullopt};
  if (box.clickedButton() != pick) return {false, std::nullopt};
  QDialog dlg(this);
  dlg.setWindowTitle(QString::fromUtf8("Диапазон страниц"));
  auto* form = new QFormLayout(&dlg);
  auto* from = new QSpinBox(&dlg);
  auto* to = new QSpinBox(&dlg);
  from->setObjectName("rangeFrom");
  to->setObjectName("rangeTo");
  from->setRange(1, n);
  to->setRange(1, n);
  from->setValue(1);
  to->setValue(std::min(n, 30));
  form->addRow(QString::fromUtf8("С страницы:"), from);
  form->addRow(QString::fromUtf8("По страницу:"), to);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  form->addRow(buttons);
  if (_exec_dialog(dlg) != QDialog::Accepted) return {false, std::nullopt};
  int a = from->value(), b = to->value();
  if (b < a) std::swap(a, b);
  return {true, std::make_pair(a, b)};
}

// ---------------------------------------------------------------- the run

void MainWindow::on_run() {
  if (current_path.isEmpty() || (worker && worker->isRunning())) return;
  int n = 1;
  qint64 size = 0;
  try {
    n = job::pdf_page_count(current_path.toStdString());
    size = QFileInfo(current_path).size();
  } catch (...) {
    n = 1;
    size = 0;
  }
  PageRange range = _selected_range();
  if (!range && (n > BIG_PAGES || size > BIG_BYTES)) {
    const auto [go, picked] = _ask_page_range(std::max(1, n), size);
    if (!go) return;
    range = picked;
    _apply_page_range(range);
  }
  _last_range = range;
  save_banner->hide();
  stall_banner->hide();
  _set_busy(true);
  progress_bar->setRange(0, 0);
  _done_pages = _total_pages = 0;
  _phase = "layout";
  _phase_text = QString::fromUtf8("Распознавание");
  _set_status(QString::fromUtf8("Открываю документ…"), "info");

  std::optional<std::string> stored;
  try {
    const auto v = updater::read_setting(job::SETTING_KEY);
    if (v.is_string()) stored = v.get<std::string>();
  } catch (...) {
  }
  const auto profile = job::machine_profile();
  const std::string mode = job::get_mode(stored, profile);
  const auto pl = job::plan(mode, profile);

  if (_job_seq > 0) QDir(_tmpdir.path() + "/job" + QString::number(_job_seq)).removeRecursively();
  ++_job_seq;
  _job_started = QDateTime::currentSecsSinceEpoch();
  const QString job_dir = _tmpdir.path() + "/job" + QString::number(_job_seq);
  const QString range_text =
      range ? QString("(%1, %2)").arg(range->first).arg(range->second) : QString("None");
  gui_log().info(QString::fromUtf8("run: %1 (%2 %3, %4 МБ) mode=%5 range=%6 | %7 | ram avail %8 MB")
                     .arg(QFileInfo(current_path).fileName())
                     .arg(n)
                     .arg(_plural_pages(n))
                     .arg(QString::number(static_cast<double>(size) / 1048576.0, 'f', 1))
                     .arg(QString::fromStdString(mode), range_text, QString::fromStdString(job::describe(pl)))
                     .arg(profile.ram_avail_mb)
                     .toStdString());
  if (profile.ram_avail_mb > 0 && profile.ram_avail_mb < job::LOW_RAM_WARN_MB) {
    statusBar()->showMessage(
        QString::fromUtf8("Свободной памяти мало (%1 ГБ): распознавание может идти медленнее. Закройте другие программы.")
            .arg(QString::number(profile.ram_avail_mb / 1024.0, 'f', 1)),
        15000);
  }
  job::JobOptions opt;
  opt.profile = profile;
  opt.store_sec_per_page = [](double v) { updater::write_setting("sec_per_page", v); };
  if (job_options_hook) job_options_hook(opt, job_dir);
  if (worker) keep_until_finished(worker);
  _run_path = current_path;
  worker = new JobWorker(current_path, lang, engine, job_dir, QString::fromStdString(mode), range, nullptr, opt);
  connect(worker, &JobWorker::progress, this, &MainWindow::on_progress);
  connect(worker, &JobWorker::stage, this, &MainWindow::on_stage);
  connect(worker, &JobWorker::stalled, this, &MainWindow::on_stalled);
  connect(worker, &JobWorker::notice, this, &MainWindow::on_notice);
  connect(worker, &JobWorker::finished_ok, this, &MainWindow::on_recognized);
  connect(worker, &JobWorker::failed, this, &MainWindow::on_failed);
  connect(worker, &JobWorker::cancelled, this, &MainWindow::on_cancelled);
  worker->start();
}

void MainWindow::on_progress(int done, int total, const QString& phase) {
  if (total <= 0) return;
  if (progress_bar->maximum() != total) progress_bar->setRange(0, total);
  progress_bar->setValue(done);
  _done_pages = done;
  _total_pages = total;
  _phase = phase;
}

void MainWindow::on_stage(const QString& text) {
  QString t = text;
  if (!t.endsWith(QString::fromUtf8("…"))) t += QString::fromUtf8("…");
  if (_phase == "layout" && worker && _done_pages >= 1) {
    const auto eta = worker->eta_seconds(_done_pages, _total_pages);
    if (eta && *eta != 0) t += QString::fromUtf8("  ·  осталось ") + _eta_text(*eta);
  }
  _set_status(t, "info");
}

void MainWindow::on_notice(const QString& text, const QString& kind) {
  stall_banner->hide();
  _set_status(text, kind.isEmpty() ? QString("warning") : kind);
}

void MainWindow::on_stalled(int page, double seconds) {
  const long minutes = std::max(1L, round_even(seconds / 60.0));
  stall_label->setText(QString::fromUtf8(
                           "⏳ Страница %1 обрабатывается уже %2 мин без продвижения. Это может быть очень плотный "
                           "скан — можно подождать, пропустить её или отменить распознавание.")
                           .arg(page)
                           .arg(minutes));
  stall_banner->show();
}

void MainWindow::on_stall_wait() {
  stall_banner->hide();
  if (worker) worker->keep_waiting();
}

void MainWindow::on_stall_skip() {
  stall_banner->hide();
  if (worker) worker->skip_current_page();
  _set_status(QString::fromUtf8("Пропускаю страницу, продолжаю с сохранённого места…"), "warning");
}

void MainWindow::on_pause_toggle() {
  if (!worker || !worker->isRunning()) return;
  if (worker->is_paused()) {
    worker->resume();
    pause_btn->setText(QString::fromUtf8("Пауза"));
    _set_status(QString::fromUtf8("%1 продолжается…").arg(_phase_text), "info");
  } else {
    worker->pause();
    pause_btn->setText(QString::fromUtf8("Продолжить"));
    _set_status(QString::fromUtf8("⏸ Пауза. Нажмите «Продолжить» — возобновить, «Отмена» — прекратить."), "warning");
  }
}

void MainWindow::on_cancel() {
  if (!worker || !worker->isRunning()) return;
  stall_banner->hide();
  worker->cancel();
  pause_btn->setEnabled(false);
  cancel_btn->setEnabled(false);
  _set_status(QString::fromUtf8("Отмена распознавания…"), "info");
}

void MainWindow::on_cancelled() {
  _set_busy(false);
  stall_banner->hide();
  gui_log().info("cancelled by user");
  save_btn->setEnabled(result.has_value());
  _set_status(QString::fromUtf8("Распознавание отменено. Можно запустить заново."), "info");
}

void MainWindow::on_recognized(const QVariant& pages_v, const QVariant& preview_v) {
  result = pages_v.value<std::vector<LayoutPage>>();
  stall_banner->hide();
  job::JobResult info;
  if (worker && worker->result_info()) info = *worker->result_info();
  const QString preview = preview_v.isValid() ? preview_v.toString() : QString();
  QStringList bl;
  for (int i : info.blacklist) bl << QString::number(i);
  gui_log().info(QString("done: pages=%1 preview=%2 attempts=%3 peak=%4 MB elapsed=%5s blacklist=[%6]")
                     .arg(result->size())
                     .arg(preview.isEmpty() ? "False" : "True")
                     .arg(info.attempts)
                     .arg(info.peak_mb)
                     .arg(QString::number(double(QDateTime::currentSecsSinceEpoch() - _job_started), 'f', 0))
                     .arg(bl.join(", "))
                     .toStdString());
  if (preview.isEmpty() || !QFileInfo::exists(preview)) {
    on_preview_failed(QString::fromUtf8("файл просмотра не создан"));
    return;
  }
  QString shown = preview;
  try {
    const QString copy = _new_preview_path();
    QFile::remove(copy);
    if (QFile::copy(preview, copy)) shown = copy;
  } catch (...) {
  }
  on_preview_ready(shown);
  QString warning;
  if (!info.blacklist.empty()) {
    QStringList nums;
    for (size_t i = 0; i < info.blacklist.size() && i < 10; ++i) nums << QString::number(info.blacklist[i] + 1);
    const long k = static_cast<long>(info.blacklist.size());
    warning = QString::fromUtf8("✓ Документ распознан, но %1 %2 пропущено (см. пометки в документе): %3.")
                  .arg(k)
                  .arg(_plural_pages(k), nums.join(", "));
  }
  // What the worker found wrong with the file stays on screen after the run.
  if (!info.notices.empty()) {
    QStringList texts;
    for (const auto& t : info.notices) texts << QString::fromStdString(t);
    if (warning.isEmpty()) warning = QString::fromUtf8("✓ Документ распознан, но обратите внимание:");
    warning += " " + texts.join(" ");
  }
  if (!warning.isEmpty()) _set_status(warning, "warning");
}

void MainWindow::on_preview_ready(const QString& path) {
  const QString old = _preview_pdf_path;
  _preview_pdf_path = path;
  _viewing_source = false;
  stack->setCurrentWidget(pdf_view);
  try {
    pdf_view->load(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "preview load failed: %s\n", e.what());
    on_preview_failed(QString::fromUtf8("не удалось отобразить документ"));
    return;
  }
  _preview_fresh = true;
  _remove_file(old, path);
  _remove_file(_src_preview_tmp);
  _src_preview_tmp.clear();
  _set_busy(false);
  save_btn->setEnabled(true);
  const long n = result ? static_cast<long>(result->size()) : 0;
  QString desc;
  if (!_last_range) {
    desc = QString::fromUtf8("— %1 %2").arg(n).arg(_plural_pages(n));
  } else if (_last_range->first == _last_range->second) {
    desc = QString::fromUtf8("— страница %1 из %2").arg(_last_range->first).arg(_pages_total);
  } else {
    desc = QString::fromUtf8("— страницы %1–%2 из %3 (%4 %5)")
               .arg(_last_range->first)
               .arg(_last_range->second)
               .arg(_pages_total)
               .arg(n)
               .arg(_plural_pages(n));
  }
  _set_status(QString::fromUtf8("✓ Документ распознан ") + desc +
                  QString::fromUtf8(". Нажмите «Сохранить как…», чтобы выгрузить в Word, Excel, текст или PDF."),
              "success");
}

void MainWindow::on_preview_failed(const QString& message) {
  // The preview on screen (if any) belongs to an earlier run: a PDF save
  // must not hand it out as this result.
  _preview_fresh = false;
  _set_busy(false);
  save_btn->setEnabled(result.has_value());
  _set_status(QString::fromUtf8("✓ Документ распознан — его можно сохранить. Предпросмотр в окне недоступен."),
              "warning");
  _box(QMessageBox::Warning, QString::fromUtf8("Просмотр документа"),
       QString::fromUtf8("Не удалось построить предпросмотр PDF:\n%1\n\nРезультат распознан — его можно сохранить.")
           .arg(message));
}

void MainWindow::on_failed(const QString& message) {
  _set_busy(false);
  stall_banner->hide();
  save_btn->setEnabled(result.has_value());
  gui_log().error("failed: " + message.toStdString());
  _set_status(QString::fromUtf8("Не удалось распознать документ. Подробности в окне ошибки."), "error");
  _box(QMessageBox::Critical, QString::fromUtf8("Ошибка распознавания"),
       message + QString::fromUtf8("\n\nЖурнал работы: ") + QString::fromStdString(job::log_path("gui").string()));
}

void MainWindow::_set_busy(bool busy) {
  _busy = busy;
  pages_all_btn->setEnabled(!busy);
  pages_range_btn->setEnabled(!busy);
  _set_pages_mode(_range_mode);
  run_btn->setEnabled(!busy && !current_path.isEmpty());
  edit_btn->setEnabled(!busy && !current_path.isEmpty());
  open_btn->setEnabled(!busy);
  snip_btn->setEnabled(!busy);
  if (busy) {
    save_btn->setEnabled(false);
    pause_btn->setText(QString::fromUtf8("Пауза"));
    pause_btn->setEnabled(true);
    cancel_btn->setEnabled(true);
    progress_row->show();
  } else {
    stall_banner->hide();
    progress_row->hide();
  }
}

// ---------------------------------------------------------------- saving

QString MainWindow::_default_save_path(const QString& suffix) const {
  const QFileInfo src(current_path);
  try {
    const QString shots = QFileInfo(_shots_dir()).canonicalFilePath();
    const QString parent = QFileInfo(src.absolutePath()).canonicalFilePath();
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!shots.isEmpty() && shots == parent && !docs.isEmpty()) return docs + "/" + src.completeBaseName() + suffix;
  } catch (...) {
  }
  return src.dir().filePath(src.completeBaseName() + suffix);
}

bool MainWindow::_confirm_overwrite(const QString& path) {
  QMessageBox box(QMessageBox::Question, QString::fromUtf8("Сохранить как…"),
                  QString::fromUtf8("Файл «%1» уже существует. Заменить его?").arg(QFileInfo(path).fileName()),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setDefaultButton(QMessageBox::No);
  _exec_box(box);
  return box.clickedButton() && box.standardButton(box.clickedButton()) == QMessageBox::Yes;
}

void MainWindow::on_save_as() {
  if (!result) return;
  QString filter;
  const QString chosen = _get_save_file_name(_default_save_path(".docx"), &filter);
  if (chosen.isEmpty()) return;
  const auto [path, suffix] = _save_target(chosen, filter);
  // The dialog confirmed replacing `chosen`, not a name the suffix made.
  if (path != chosen && QFileInfo::exists(path) && !_confirm_overwrite(path)) return;
  // A writer's failure stays here: the result is kept and the user is told.
  try {
    _write_result(path, suffix);
  } catch (const NotInBuild& e) {
    _box(QMessageBox::Information, QString::fromUtf8("Сохранение"),
         QString::fromUtf8("Этот формат недоступен в этой сборке программы: %1.").arg(error_text(e)));
  } catch (const std::exception& e) {
    job::log_exception(gui_log(), "save failed", std::current_exception());
    _box(QMessageBox::Warning, QString::fromUtf8("Сохранение"),
         QString::fromUtf8("Не удалось сохранить файл:\n%1").arg(error_text(e)));
  } catch (...) {
    _box(QMessageBox::Warning, QString::fromUtf8("Сохранение"), QString::fromUtf8("Не удалось сохранить файл."));
  }
}

void MainWindow::_write_result(const QString& path, const QString& suffix) {
  const std::string p = path.toStdString();
  if (suffix == ".docx") {
    _eng.layout_to_docx(*result, p);
    _notify_saved(path);
  } else if (suffix == ".odt") {
    _eng.layout_to_odt(*result, p);
    _notify_saved(path);
  } else if (suffix == ".xlsx") {
    const auto saved = _eng.layout_tables_to_xlsx(*result, p);
    const int n = saved.tables;
    if (n == 0) {
      _box(QMessageBox::Information, QString::fromUtf8("Таблицы"), QString::fromUtf8("Таблиц в документе не найдено."));
      statusBar()->showMessage(QString::fromUtf8("Сохранено: ") + path, 5000);
    } else {
      _notify_saved(path, QString::fromUtf8("Таблиц сохранено: %1").arg(n));
      if (saved.cut_cells > 0)
        _box(QMessageBox::Information, QString::fromUtf8("Таблицы"),
             QString::fromUtf8("В ячейке Excel помещается не больше 32 767 знаков. Текст длиннее обрезан "
                               "и кончается знаком «…»; таких ячеек: %1.")
                 .arg(saved.cut_cells));
    }
  } else if (suffix == ".txt") {
    QString text = QString::fromStdString(_eng.layout_to_preview_text(*result));
#ifdef _WIN32
    text.replace("\n", "\r\n");
#endif
    const QByteArray bytes = text.toUtf8();
    save_replacing(path, [&](QSaveFile& out) { return out.write(bytes) == bytes.size(); });
    _notify_saved(path);
  } else if (suffix == ".pdf") {
    if (!_preview_fresh || _preview_pdf_path.isEmpty() || !QFileInfo::exists(_preview_pdf_path)) {
      _box(QMessageBox::Information, "PDF", QString::fromUtf8("Просмотр документа ещё не готов."));
      return;
    }
    QFile preview(_preview_pdf_path);
    if (!preview.open(QIODevice::ReadOnly)) throw std::runtime_error("не удалось прочитать PDF просмотра");
    save_replacing(path, [&](QSaveFile& out) {
      QByteArray block;
      while (!(block = preview.read(1 << 20)).isEmpty())
        if (out.write(block) != block.size()) return false;
      return preview.error() == QFileDevice::NoError;
    });
    _notify_saved(path);
  }
}

void MainWindow::_notify_saved(const QString& path, const QString& extra) {
  _saved_path = path;
  QString text = QString::fromUtf8("✓  Сохранено: ") + QFileInfo(path).fileName();
  if (!extra.isEmpty()) text += QString::fromUtf8("    ·    ") + extra;
  save_banner_label->setText(text);
  save_banner_label->setToolTip(path);
  save_banner->show();
  statusBar()->showMessage(QString::fromUtf8("Сохранено: ") + path, 6000);
}

void MainWindow::_open_file(const QString& path) {
  if (_open_url(QUrl::fromLocalFile(path))) return;
  _box(QMessageBox::Warning, QString::fromUtf8("Открытие"), QString::fromUtf8("Не удалось открыть файл."));
}

void MainWindow::_show_in_folder(const QString& path) {
  QString dir = QFileInfo(path).path();
  if (dir.isEmpty()) dir = ".";
  _open_url(QUrl::fromLocalFile(QFileInfo(dir).absoluteFilePath()));
}

void MainWindow::closeEvent(QCloseEvent* e) {
  if (auto* dl = _downloading_update()) {
    if (!_ask_close_during_download(update_progress->value())) {
      e->ignore();
      return;
    }
    dl->cancel();
  }
  if (worker && worker->isRunning()) {
    worker->cancel();
    worker->wait(3000);
  }
  pdf_view->close_doc();
  // The job directory goes with the folder; a job thread that is still
  // winding down only finds its folder gone.
  _tmpdir.remove();
  e->accept();
}

}  // namespace orvanta::shell
