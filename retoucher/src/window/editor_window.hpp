// The page editor window: per-page edit model, live preview, undo history and
// saving to a new PDF. Everything here runs on the GUI thread; the preview
// and save work runs in worker threads that only report back by signals.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "model/history.hpp"
#include "model/payload.hpp"
#include "model/records.hpp"
#include "window/workers.hpp"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QThread;

namespace orvanta::retoucher {

namespace detail {
class EditCanvas;
}

class EditorWindow : public QDialog {
  Q_OBJECT

 public:
  explicit EditorWindow(const QString& src_path = {}, QWidget* parent = nullptr,
                        const QString& lang = QStringLiteral("rus+eng"));
  ~EditorWindow() override;

  // ------------------------------------------------------------- state --
  std::optional<QString> src;  // the source document; none without one
  QString lang;
  int total = 0;
  int cur = 0;
  std::map<int, PageState> pages;
  std::optional<int> _sel;

  QPointer<detail::PatchWorker> _patchw;
  QPointer<detail::ApplyWorker> _applyw;
  std::vector<QPointer<QThread>> _workers;
  bool _preview_dirty = false;
  std::optional<std::pair<std::string, cv::Mat>> _others;  // preview cache: key, composite
  bool _busy_page = false;
  QTextEdit* _field = nullptr;
  std::vector<UndoSnapshot> _hist;
  int _hist_pos = -1;
  QString _saved_path;

  // ----------------------------------------------------------- widgets --
  detail::EditCanvas* canvas = nullptr;
  QScrollArea* scroll = nullptr;
  QPushButton* undo_btn = nullptr;
  QPushButton* redo_btn = nullptr;
  QPushButton* reset_btn = nullptr;
  QPushButton* save_btn = nullptr;
  QLabel* count_lbl = nullptr;
  QProgressBar* progress = nullptr;
  QLabel* status_lbl = nullptr;
  QLabel* patch_lbl = nullptr;
  QFrame* save_banner = nullptr;
  QLabel* save_banner_lbl = nullptr;

  // ------------------------------------------------- window services --
  PageState* _st();
  EditMap& _edits();
  std::vector<LineBox>& _boxes();
  const LineBox* _box(std::optional<int> i);
  void _select(std::optional<int> i);
  void _sync_nav();
  void _sync_panel();
  void _set_status(const QString& text);
  void _busy(bool on, const QString& text = {});
  QThread* _track(QThread* worker);
  void _refresh_thumb(int page);
  void _close_field(bool commit = true, bool keep_edit = false);

  // --------------------------------------------------------- edit model --
  static PageState _new_state() { return retoucher::_new_state(); }
  LineEdit& _ensure_edit(int i);
  void _drop_if_noop(int i);
  void _drop_synthetic(int i);
  PatchPayload _payload(int i);
  std::vector<PatchPayload> _page_payloads(PageState& st);

  // ------------------------------------------------------ live preview --
  void _schedule_preview();
  void _kick_preview();
  void _on_patched(const PreviewKey& key, const cv::Mat& others, const cv::Mat& final_image,
                   const std::optional<QString>& err);

  // ----------------------------------------------------------- history --
  void _after_change(bool push = true);
  UndoSnapshot _snapshot() const;
  void _push_hist();
  void _undo();
  void _redo();
  void _restore(const UndoSnapshot& snap);
  void _reset_all();
  static EditMap _remap_edits(EditMap old, std::vector<LineBox>& boxes) {
    return retoucher::_remap_edits(std::move(old), boxes);
  }

  // ------------------------------------------------------------ saving --
  void _on_save();
  void _on_saved(const QString& out_path, const std::optional<QString>& err);
  void _open_path(const QString& path);
  void _show_in_folder(const QString& path);

 protected:
  // Dialogs and the desktop, behind hooks so tests can answer them.
  virtual int _exec_box(QMessageBox& box);
  virtual QString _get_save_file_name(const QString& caption, const QString& proposal, const QString& filter);
  virtual bool _open_url(const QUrl& url);

  // A message box with the window as parent; answers the button pressed.
  int _message(QMessageBox::Icon icon, const QString& title, const QString& text,
               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
               QMessageBox::StandardButton default_button = QMessageBox::NoButton);

 private:
  void _build_ui();
  int _edit_count() const;
  std::vector<QPointer<QThread>> _running_workers() const;

  std::vector<LineBox> _no_boxes;  // handed out while there is no markup
  EditMap _no_edits;               // handed out while there is no page
};

}  // namespace orvanta::retoucher
