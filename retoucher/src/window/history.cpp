// The common tail of every change, the undo history over all pages and the
// reset of all edits.
#include <QTextDocument>
#include <QTextEdit>

#include "canvas/edit_canvas.hpp"
#include "window/editor_window.hpp"

namespace orvanta::retoucher {

namespace {
constexpr size_t HIST_MAX = 80;
}

void EditorWindow::_after_change(bool push) {
  if (push) _push_hist();
  if (canvas) canvas->update();
  _sync_nav();
  _sync_panel();
  _schedule_preview();
}

UndoSnapshot EditorWindow::_snapshot() const { return snapshot_text(pages); }

void EditorWindow::_push_hist() {
  UndoSnapshot snap = _snapshot();
  if (_hist_pos >= 0 && static_cast<size_t>(_hist_pos) < _hist.size() && _hist[static_cast<size_t>(_hist_pos)] == snap)
    return;
  _hist.resize(static_cast<size_t>(_hist_pos + 1));
  _hist.push_back(std::move(snap));
  if (_hist.size() > HIST_MAX) _hist.erase(_hist.begin());
  _hist_pos = static_cast<int>(_hist.size()) - 1;
  _sync_nav();
}

void EditorWindow::_undo() {
  _commit_typed_size();
  // Typing in the open field is undone first; once the field has nothing of
  // its own to undo, the field closes and the history steps back, so what
  // the field shows never parts from the edit.
  if (_field && _field->isVisible()) {
    if (_field->document()->isUndoAvailable()) {
      _field->undo();
      return;
    }
    _close_field(true);
  }
  if (_hist_pos <= 0) return;
  --_hist_pos;
  _restore(_hist[static_cast<size_t>(_hist_pos)]);
}

void EditorWindow::_redo() {
  _commit_typed_size();
  if (_hist_pos + 1 >= static_cast<int>(_hist.size())) return;
  ++_hist_pos;
  _restore(_hist[static_cast<size_t>(_hist_pos)]);
}

void EditorWindow::_restore(const UndoSnapshot& snap) {
  std::map<int, EditMap> restored;
  try {
    restored = parse_snapshot(snap);
  } catch (const std::exception& e) {
    // A snapshot this window wrote always reads; leave the model as it is.
    _set_status(QString::fromUtf8("Не удалось восстановить правки: %1").arg(QString::fromUtf8(e.what())));
    return;
  }
  for (auto& [p, st] : pages) {
    auto it = restored.find(p);
    st.edits = it != restored.end() ? std::move(it->second) : EditMap{};
    st.laid.clear();
    st.shown = cv::Mat();
    if (st.meta) restore_boxes(st.meta->boxes, st.edits);
  }
  _others.reset();
  // The frames shown are those of the restored blocks, not of the step left.
  if (PageState* st = _st(); st && st->meta) {
    try {
      _page_payloads(*st);
    } catch (const std::exception&) {
      // The preview reports what cannot be laid out.
    }
  }
  if (_sel && !_box(_sel)) _select(std::nullopt);
  if (canvas) canvas->update();
  _sync_nav();
  _sync_panel();
  _schedule_preview();
}

void EditorWindow::_reset_all() {
  _commit_typed_size();
  const int n = _edit_count();
  if (n == 0) return;
  const int answer = _message(QMessageBox::Question, QString::fromUtf8("Сбросить правки"),
                              QString::fromUtf8("Убрать все правки (%1) со всех страниц?").arg(n),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  if (answer != QMessageBox::Yes) return;
  _close_field(false, true);
  for (auto& [p, st] : pages) {
    st.edits.clear();
    if (st.meta) drop_unused_synthetic_tail(st.meta->boxes, nullptr);
  }
  _select(std::nullopt);
  _after_change();
}

}  // namespace orvanta::retoucher
