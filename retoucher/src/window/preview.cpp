// The live preview: the real patching engine paints the page's edits into
// copies of its clean image in a worker thread. The other edits of the page
// are cached as one composite, so typing repaints only the selected line.
#include <QLabel>
#include <QTimer>

#include "canvas/edit_canvas.hpp"
#include "inkpatch_binding.hpp"
#include "model/canonical_json.hpp"
#include "window/editor_window.hpp"

namespace orvanta::retoucher {

namespace detail {

// Takes its inputs by value and moves them into members, so the thread works from its own lists;
// the cv::Mat is only a header and still shares its pixels with whoever passed it.
PatchWorker::PatchWorker(PreviewKey key, cv::Mat base, std::optional<std::vector<inkpatch::PatchPayload>> others,
                         std::vector<inkpatch::PatchPayload> sel)
    : _key(std::move(key)), _base(std::move(base)), _others(std::move(others)), _sel(std::move(sel)) {}

void PatchWorker::run() {
  try {
    const auto& pe = _inkpatch();
    cv::Mat composite;
    if (!_others) {
      composite = _base;  // the cached composite: only read
    } else {
      // patch_page paints in place and a copied cv::Mat shares its pixels, so without the clone
      // the edits would land in the page's clean image.
      composite = _base.clone();
      if (!_others->empty()) pe.patch_page(composite, *_others);
    }
    // A second copy keeps the selected edit out of the composite, which the window caches and
    // reuses as a starting image.
    cv::Mat final_image = composite.clone();
    if (!_sel.empty()) pe.patch_page(final_image, _sel);
    // An empty composite tells _on_patched that the cached one was used and there is nothing new
    // to store.
    emit done(_key, _others ? composite : cv::Mat(), final_image, std::nullopt);
  } catch (const std::exception& e) {
    emit done(_key, cv::Mat(), cv::Mat(), QString::fromUtf8(e.what()));
  } catch (...) {
    // The empty QString still fills the optional, so the receiver takes this for a failure.
    emit done(_key, cv::Mat(), cv::Mat(), QString());
  }
}

}  // namespace detail

// Calls do not restart a timer; each starts its own and the first to fire takes all changes so
// far. With calls at 0, 20 and 40 ms, the kick at 50 does the work and those at 70 and 90 find the
// flag down.
void EditorWindow::_schedule_preview() {
  _preview_dirty = true;
  QTimer::singleShot(50, this, [this] { _kick_preview(); });
}

void EditorWindow::_kick_preview() {
  if (!_preview_dirty) return;
  // The flag stays up here, so _on_patched starts another run when the current one reports.
  if (_patch_busy) return;
  PageState* st = _st();
  if (!st || st->base.empty() || !st->meta) {
    _preview_dirty = false;
    return;
  }
  _preview_dirty = false;
  // With -1 no line is singled out: every edit goes to the others and the worker's second paint is
  // skipped.
  const int sel = (_sel && st->edits.count(*_sel)) ? *_sel : -1;
  std::vector<PatchPayload> others, chosen;
  try {
    check_edit_limit(*st);
    const auto& pe = _inkpatch();
    for (const auto& [i, e] : st->edits) {
      if (i == sel) continue;
      others.push_back(payload_at(pe, *st, i));
    }
    if (sel >= 0) chosen.push_back(payload_at(pe, *st, sel));
  } catch (const std::exception& e) {
    _set_status(QString::fromUtf8("Ошибка правки: %1").arg(QString::fromUtf8(e.what())));
    return;
  }
  // The key must be built before the list is moved into other_list below.
  std::string key = canonical_text(inkpatch::Json(others));
  const bool hit = _others && _others->first == key;
  cv::Mat start = hit ? _others->second : st->base;
  std::optional<std::vector<PatchPayload>> other_list;
  if (!hit) other_list = std::move(others);
  patch_lbl->setText(QString::fromUtf8("Обновляю предпросмотр…"));
  auto* w = new detail::PatchWorker(PreviewKey{cur, std::move(key)}, start, std::move(other_list), std::move(chosen));
  _track(w);
  _patchw = w;
  _patch_busy = true;
  connect(w, &detail::PatchWorker::done, this, &EditorWindow::_on_patched, Qt::QueuedConnection);
  w->start();
}

void EditorWindow::_on_patched(const PreviewKey& key, const cv::Mat& others, const cv::Mat& final_image,
                               const std::optional<QString>& err) {
  // Cleared first, since a kick queued from here would otherwise be turned away as busy.
  _patch_busy = false;
  patch_lbl->setText(QString());
  auto pending_next = [this] {
    if (_preview_dirty) QTimer::singleShot(0, this, [this] { _kick_preview(); });
  };
  if (err) {
    _set_status(QString::fromUtf8("Не удалось нанести правку: %1").arg(*err));
    pending_next();
    return;
  }
  // The user went to another page while the worker ran, so its image must not reach the canvas.
  if (key.page != cur) {
    pending_next();
    return;
  }
  PageState* st = _st();
  if (!st) return;
  if (final_image.empty() || final_image.type() != CV_8UC3) {
    _set_status(QString::fromUtf8("Не удалось нанести правку: пустое изображение"));
    pending_next();
    return;
  }
  // Stored under the key the job was started with, as the edits may have changed since.
  if (!others.empty()) _others = std::make_pair(key.key, others);
  st->shown = final_image;
  if (canvas) canvas->set_image(final_image);
  // With newer changes waiting, the thumbnail is left to the run that follows.
  if (_preview_dirty)
    QTimer::singleShot(0, this, [this] { _kick_preview(); });
  else
    _refresh_thumb(key.page);
}

}  // namespace orvanta::retoucher
