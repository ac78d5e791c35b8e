// Saving: every page's edits go into a new PDF written by inkpatch's
// apply_edits in a worker thread; the source document is never changed.
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <filesystem>

#include "inkpatch_binding.hpp"
#include "window/editor_window.hpp"

namespace orvanta::retoucher {

namespace {

QString tr8(const char* s) { return QString::fromUtf8(s); }

// Also serves as a marker: _sync_saved_status compares the status text with it.
const char* const SAVED = "Готово: правки сохранены в PDF.";
const char* const CHANGED_SINCE = "Правки изменились после сохранения — сохраните PDF ещё раз.";

std::filesystem::path fs_path(const QString& s) { return std::filesystem::path(s.toStdString()); }

// Both paths name one file, whatever their written form ("./", links).
bool same_file(const QString& a, const QString& b) {
  std::error_code ec;
  const bool same = std::filesystem::equivalent(fs_path(a), fs_path(b), ec);
  // An output file that does not exist yet makes the comparison fail or return false, and both
  // count as a different file.
  return !ec && same;
}

}  // namespace

namespace detail {

ApplyWorker::ApplyWorker(QString src, inkpatch::SaveSpec spec, QString out)
    : _src(std::move(src)), _spec(std::move(spec)), _out(std::move(out)) {}

void ApplyWorker::run() {
  try {
    const auto& pe = _inkpatch();
    size_t sent = 0;
    for (const auto& [p, entry] : _spec) sent += entry.edits.size();
    const auto [pages, applied] = pe.apply_edits(fs_path(_src), _spec, fs_path(_out));
    (void)pages;
    // A partial result is a failure even when apply_edits returns normally: 5 edits sent and 4
    // applied is reported as "4 из 5".
    if (applied < 0 || static_cast<size_t>(applied) < sent) {
      emit done(_out, tr8("нанесено правок: %1 из %2").arg(applied).arg(sent));
      return;
    }
    emit done(_out, std::nullopt);
  } catch (const std::exception& e) {
    emit done(_out, QString::fromUtf8(e.what()));
  } catch (...) {
    emit done(_out, QString());
  }
}

}  // namespace detail

void EditorWindow::_on_save() {
  // A size still being typed must reach the edits, and the field must be closed, before the
  // payloads are collected below.
  _commit_typed_size();
  _close_field(true);
  inkpatch::SaveSpec spec;
  for (auto& [p, st] : pages) {
    // Pages without edits or without markup are left out of the spec.
    if (st.edits.empty() || !st.meta) continue;
    try {
      spec[p] = inkpatch::PageEntry{st.meta->rot, _page_payloads(st)};
    } catch (const std::exception& e) {
      // One page that cannot be prepared stops the whole save, so no PDF is written with that
      // page's edits missing.
      _message(QMessageBox::Warning, tr8("Сохранение"),
               tr8("Не удалось подготовить правки: %1").arg(QString::fromUtf8(e.what())));
      return;
    }
  }
  if (spec.empty() || !src) {
    _message(QMessageBox::Information, tr8("Сохранение"), tr8("Правок пока нет."));
    return;
  }
  const QFileInfo info(*src);
  const QDir folder = save_dir.isEmpty() ? info.dir() : QDir(save_dir);
  // Only the last extension is dropped: "a.b.pdf" proposes "a.b (правка).pdf".
  const QString proposal = folder.filePath(info.completeBaseName() + tr8(" (правка).pdf"));
  QString out = _get_save_file_name(tr8("Сохранить в PDF"), proposal, QStringLiteral("PDF (*.pdf)"));
  if (out.isEmpty()) return;
  if (!out.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
    out += QStringLiteral(".pdf");
    // The dialog confirmed another name; this one it never showed.
    if (QFileInfo::exists(out) &&
        _message(QMessageBox::Question, tr8("Сохранение"),
                 tr8("Файл «%1» уже существует. Заменить его?").arg(QFileInfo(out).fileName()),
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
      return;
  }
  // Checked after the extension is added, because only then is the name final: "scan" may have
  // become the source's own "scan.pdf".
  if (same_file(*src, out)) {
    _message(QMessageBox::Warning, tr8("Сохранение"),
             tr8("Нельзя сохранять поверх исходного файла — выберите другое имя."));
    return;
  }
  // Taken when the job starts, so edits made while the PDF is being written count later as unsaved
  // changes.
  _saving_snapshot = _snapshot();
  save_btn->setEnabled(false);
  _busy(true, tr8("Собираем PDF…"));
  // The spec is moved into the worker, which leaves the thread its own copy of the edits while the
  // user goes on working.
  auto* w = new detail::ApplyWorker(*src, std::move(spec), out);
  _track(w);
  _applyw = w;
  connect(w, &detail::ApplyWorker::done, this, &EditorWindow::_on_saved, Qt::QueuedConnection);
  w->start();
}

void EditorWindow::_on_saved(const QString& out_path, const std::optional<QString>& err) {
  if (_applyw) {
    // The signal is emitted from inside run(), so the thread may still be finishing; wait up to 5
    // seconds for it before dropping the pointer.
    _applyw->wait(5000);
    _applyw = nullptr;
  }
  _busy(false);
  if (err) {
    _set_status(tr8("Не удалось сохранить PDF."));
    _message(QMessageBox::Critical, tr8("Сохранение"), tr8("Не удалось сохранить PDF:\n%1").arg(*err));
    return;
  }
  _saved_path = out_path;
  // Promoted only on success; after a failed save the previous saved state stays the reference.
  _saved_snapshot = _saving_snapshot;
  save_banner_lbl->setText(tr8("✓  Сохранено: %1").arg(QFileInfo(out_path).fileName()));
  save_banner_lbl->setToolTip(out_path);
  save_banner->show();
  _set_status(tr8(SAVED));
}

void EditorWindow::_sync_saved_status() {
  // Acts only while the success text is still showing, so another message is never overwritten.
  // Once the text is replaced, later calls return here.
  if (!status_lbl || status_lbl->text() != tr8(SAVED)) return;
  if (_saved_snapshot && *_saved_snapshot != _snapshot()) _set_status(tr8(CHANGED_SINCE));
}

void EditorWindow::_open_path(const QString& path) {
  if (path.isEmpty()) return;
  _open_url(QUrl::fromLocalFile(path));
}

void EditorWindow::_show_in_folder(const QString& path) {
  if (path.isEmpty()) return;
  // Opens the containing folder; the file itself is not selected in it.
  _open_url(QUrl::fromLocalFile(QFileInfo(path).path()));
}

}  // namespace orvanta::retoucher
