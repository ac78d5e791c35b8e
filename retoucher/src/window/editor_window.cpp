#include "window/editor_window.hpp"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "canvas/edit_canvas.hpp"
#include "inkpatch_binding.hpp"

namespace orvanta::retoucher {

namespace {

QString tr8(const char* s) { return QString::fromUtf8(s); }

QPushButton* seg_button(const QString& text, const QString& tip, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setProperty("seg", true);
  if (!tip.isEmpty()) b->setToolTip(tip);
  return b;
}

// A worker that outlives its window: its results go nowhere and it deletes
// itself once its thread has ended.
void orphan(QThread* w, QObject* window) {
  QObject::disconnect(w, nullptr, window, nullptr);
  QObject::connect(w, &QThread::finished, w, &QObject::deleteLater);
  if (w->isFinished()) w->deleteLater();
}

}  // namespace

EditorWindow::EditorWindow(const QString& src_path, QWidget* parent, const QString& lang_)
    : QDialog(parent) {
  QString title = tr8("Редактор исходного документа");
  if (!src_path.isEmpty()) title += tr8(" — ") + QFileInfo(src_path).fileName();
  setWindowTitle(title);
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
  resize(1220, 840);
  setSizeGripEnabled(true);
  if (!src_path.isEmpty()) src = src_path;
  lang = lang_.isEmpty() ? QStringLiteral("rus+eng") : lang_;
  _build_ui();
  _push_hist();
  if (!src) _set_status(tr8("Файл не выбран."));
}

EditorWindow::~EditorWindow() {
  for (const auto& w : _running_workers())
    if (w) orphan(w, this);
  for (auto& w : _workers)
    if (w && w->isFinished()) delete w.data();
}

void EditorWindow::_build_ui() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* bar = new QFrame(this);
  bar->setObjectName("editToolbar");
  auto* tb = new QHBoxLayout(bar);
  tb->setContentsMargins(14, 10, 14, 10);
  tb->setSpacing(8);
  undo_btn = seg_button(tr8("↶"), tr8("Отменить (Ctrl+Z)"), bar);
  redo_btn = seg_button(tr8("↷"), tr8("Вернуть (Ctrl+Y)"), bar);
  reset_btn = new QPushButton(tr8("Сбросить правки"), bar);
  count_lbl = new QLabel(tr8("Правок: 0"), bar);
  count_lbl->setObjectName("editCounter");
  save_btn = new QPushButton(tr8("Сохранить в PDF"), bar);
  save_btn->setObjectName("primary");
  tb->addWidget(undo_btn);
  tb->addWidget(redo_btn);
  tb->addWidget(reset_btn);
  tb->addStretch(1);
  tb->addWidget(count_lbl);
  tb->addWidget(save_btn);
  root->addWidget(bar);
  connect(undo_btn, &QPushButton::clicked, this, [this] { _undo(); });
  connect(redo_btn, &QPushButton::clicked, this, [this] { _redo(); });
  connect(reset_btn, &QPushButton::clicked, this, [this] { _reset_all(); });
  connect(save_btn, &QPushButton::clicked, this, [this] { _on_save(); });

  auto* midw = new QWidget(this);
  auto* mid = new QHBoxLayout(midw);
  mid->setContentsMargins(0, 0, 0, 0);
  mid->setSpacing(0);
  scroll = new QScrollArea(midw);
  scroll->setWidgetResizable(false);
  scroll->setAlignment(Qt::AlignCenter);
  canvas = new detail::EditCanvas();
  scroll->setWidget(canvas);
  mid->addWidget(scroll, 1);
  root->addWidget(midw, 1);

  progress = new QProgressBar(this);
  progress->setTextVisible(false);
  progress->setRange(0, 1);
  progress->hide();
  root->addWidget(progress);

  auto* srow = new QFrame(this);
  srow->setObjectName("editStatusRow");
  auto* sr = new QHBoxLayout(srow);
  sr->setContentsMargins(14, 6, 14, 6);
  status_lbl = new QLabel(srow);
  status_lbl->setObjectName("editStatus");
  patch_lbl = new QLabel(srow);
  patch_lbl->setObjectName("editStatus");
  sr->addWidget(status_lbl, 1);
  sr->addWidget(patch_lbl);
  root->addWidget(srow);

  save_banner = new QFrame(this);
  save_banner->setObjectName("saveBanner");
  save_banner->hide();
  auto* sb = new QHBoxLayout(save_banner);
  sb->setContentsMargins(14, 8, 10, 8);
  sb->setSpacing(8);
  save_banner_lbl = new QLabel(save_banner);
  save_banner_lbl->setObjectName("saveBannerLabel");
  auto* b_open = new QPushButton(tr8("Открыть файл"), save_banner);
  auto* b_dir = new QPushButton(tr8("Открыть папку"), save_banner);
  auto* b_close = new QPushButton(tr8("✕"), save_banner);
  b_close->setObjectName("bannerClose");
  sb->addWidget(save_banner_lbl, 1);
  sb->addWidget(b_open);
  sb->addWidget(b_dir);
  sb->addWidget(b_close);
  root->addWidget(save_banner);
  connect(b_open, &QPushButton::clicked, this, [this] { _open_path(_saved_path); });
  connect(b_dir, &QPushButton::clicked, this, [this] { _show_in_folder(_saved_path); });
  connect(b_close, &QPushButton::clicked, save_banner, &QWidget::hide);

  auto* sc_undo = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Z")), this);
  auto* sc_redo = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Y")), this);
  auto* sc_redo2 = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")), this);
  connect(sc_undo, &QShortcut::activated, this, [this] { _undo(); });
  connect(sc_redo, &QShortcut::activated, this, [this] { _redo(); });
  connect(sc_redo2, &QShortcut::activated, this, [this] { _redo(); });

  _sync_nav();
  _sync_panel();
}

// ------------------------------------------------------------ accessors --

PageState* EditorWindow::_st() {
  auto it = pages.find(cur);
  return it == pages.end() ? nullptr : &it->second;
}

EditMap& EditorWindow::_edits() {
  if (PageState* st = _st()) return st->edits;
  _no_edits.clear();
  return _no_edits;
}

std::vector<LineBox>& EditorWindow::_boxes() {
  PageState* st = _st();
  if (st && st->meta) return st->meta->boxes;
  _no_boxes.clear();
  return _no_boxes;
}

const LineBox* EditorWindow::_box(std::optional<int> i) {
  PageState* st = _st();
  if (!st || !i) return nullptr;
  return box_at(*st, *i);
}

int EditorWindow::_edit_count() const {
  int n = 0;
  for (const auto& [p, st] : pages) n += static_cast<int>(st.edits.size());
  return n;
}

// ------------------------------------------------------- window services --

void EditorWindow::_select(std::optional<int> i) {
  _sel = i;
  if (canvas) canvas->set_selected(i);
  _sync_panel();
}

void EditorWindow::_sync_nav() {
  const int n = _edit_count();
  count_lbl->setText(tr8("Правок: %1").arg(n));
  const bool saving = _applyw && _applyw->isRunning();
  save_btn->setEnabled(n > 0 && !_busy_page && !saving);
  undo_btn->setEnabled(_hist_pos > 0);
  redo_btn->setEnabled(_hist_pos + 1 < static_cast<int>(_hist.size()));
  reset_btn->setEnabled(n > 0);
}

void EditorWindow::_sync_panel() {}

void EditorWindow::_set_status(const QString& text) { status_lbl->setText(text); }

void EditorWindow::_busy(bool on, const QString& text) {
  _busy_page = on;
  progress->setVisible(on);
  progress->setRange(0, on ? 0 : 1);
  if (!text.isEmpty()) _set_status(text);
  _sync_nav();
}

QThread* EditorWindow::_track(QThread* worker) {
  std::vector<QPointer<QThread>> kept;
  for (auto& w : _workers) {
    if (!w) continue;
    if (w->isFinished()) {
      w->wait();
      w->deleteLater();
    } else {
      kept.push_back(w);
    }
  }
  kept.emplace_back(worker);
  _workers = std::move(kept);
  return worker;
}

std::vector<QPointer<QThread>> EditorWindow::_running_workers() const {
  std::vector<QPointer<QThread>> out;
  auto add = [&](QThread* w) {
    if (!w || !w->isRunning()) return;
    for (const auto& o : out)
      if (o == w) return;
    out.emplace_back(w);
  };
  for (const auto& w : _workers) add(w);
  add(_patchw);
  add(_applyw);
  return out;
}

void EditorWindow::_refresh_thumb(int) {}

void EditorWindow::_close_field(bool, bool) {}

// ------------------------------------------------------------ edit model --

LineEdit& EditorWindow::_ensure_edit(int i) {
  PageState* st = _st();
  if (!st) throw std::invalid_argument("нет открытой страницы");
  return ensure_edit(*st, i);
}

void EditorWindow::_drop_synthetic(int i) {
  PageState* st = _st();
  if (st && drop_synthetic(*st, i) && _sel == i) _select(std::nullopt);
}

void EditorWindow::_drop_if_noop(int i) {
  PageState* st = _st();
  if (st && drop_if_noop(*st, i) && _sel == i) _select(std::nullopt);
}

PatchPayload EditorWindow::_payload(int i) {
  PageState* st = _st();
  if (!st) throw std::invalid_argument("нет открытой страницы");
  return payload_at(_inkpatch(), *st, i);
}

std::vector<PatchPayload> EditorWindow::_page_payloads(PageState& st) { return page_payloads(_inkpatch(), st); }

// ----------------------------------------------------------- dialog hooks --

int EditorWindow::_exec_box(QMessageBox& box) { return box.exec(); }

QString EditorWindow::_get_save_file_name(const QString& caption, const QString& proposal,
                                          const QString& filter) {
  return QFileDialog::getSaveFileName(this, caption, proposal, filter);
}

bool EditorWindow::_open_url(const QUrl& url) { return QDesktopServices::openUrl(url); }

int EditorWindow::_message(QMessageBox::Icon icon, const QString& title, const QString& text,
                           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) {
  QMessageBox box(icon, title, text, buttons, this);
  if (default_button != QMessageBox::NoButton) box.setDefaultButton(default_button);
  return _exec_box(box);
}

}  // namespace orvanta::retoucher
