// The page editor window: per-page edit model, live preview, undo history and
// saving to a new PDF. Everything here runs on the GUI thread; the preview
// and save work runs in worker threads that only report back by signals.
#pragma once

#include <QColor>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QFont>
#include <QPointF>
#include <QString>

#include <array>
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

class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QShortcut;
class QTextEdit;
class QThread;
class QTimer;

namespace orvanta::retoucher {

namespace detail {
class EditCanvas;
class ThumbRail;
}  // namespace detail

// The order of a thumbnail pass: every page, nearest to `cur` first, the
// lower of two at the same distance first.
std::vector<int> thumb_order(int cur, int total);

// A style change of the side panel: the keys given are changed, in the
// CharStyle sense (b, i, f, k, c), or the line's alignment.
struct StyleChange {
  std::optional<bool> b, i;
  std::optional<std::string> f;
  std::optional<double> k;
  std::optional<std::string> c;
  std::optional<std::string> align;
};

class EditorWindow : public QDialog {
  Q_OBJECT
  Q_PROPERTY(QString lang MEMBER lang)

 public:
  // `save_dir`: the folder the save dialog proposes (the source's own folder
  // when empty). An invalid `lang` is refused in the status line and no page
  // is opened.
  explicit EditorWindow(const QString& src_path = {}, QWidget* parent = nullptr,
                        const QString& lang = QStringLiteral("rus+eng"), const QString& save_dir = {});
  ~EditorWindow() override;

  // How long the close waits for each running worker (15 s; tests shorten it).
  int close_wait_ms = 15000;

  // ------------------------------------------------------------- state --
  std::optional<QString> src;  // the source document; none without one
  QString lang;
  QString save_dir;
  int total = 0;
  int cur = 0;
  std::map<int, PageState> pages;
  std::optional<int> _sel;
  std::optional<std::array<double, 4>> _pending_area;
  double _zoom = 1.0;
  double _fit_scale = 0.2;

  QPointer<detail::PageWorker> _pagew;
  QPointer<detail::PatchWorker> _patchw;
  QPointer<detail::ApplyWorker> _applyw;
  QPointer<detail::ThumbWorker> _thumbw;
  std::vector<QPointer<QThread>> _workers;
  bool _preview_dirty = false;
  // A preview is being painted and its result has not come in yet. Not the
  // thread's own state: the result is queued before the thread ends, and a
  // request waiting on a thread that still looked alive would never start.
  bool _patch_busy = false;
  std::optional<std::pair<std::string, cv::Mat>> _others;  // preview cache: key, composite
  bool _busy_page = false;
  QTextEdit* _field = nullptr;
  bool _field_block = false;
  std::optional<int> _field_box;
  std::optional<std::string> _field_snapshot;
  std::optional<std::pair<int, int>> _last_sel;
  QTimer* _live_timer = nullptr;
  std::vector<UndoSnapshot> _hist;
  int _hist_pos = -1;
  QString _saved_path;
  // The edits as they were written by the last successful save, and as they
  // are being written by the save under way.
  std::optional<UndoSnapshot> _saved_snapshot;
  std::optional<UndoSnapshot> _saving_snapshot;

  // ----------------------------------------------------------- widgets --
  QLabel* file_lbl = nullptr;
  QPushButton* prev_btn = nullptr;
  QLabel* page_lbl = nullptr;
  QPushButton* next_btn = nullptr;
  QPushButton* zoom_out_btn = nullptr;
  QLabel* zoom_lbl = nullptr;
  QPushButton* zoom_in_btn = nullptr;
  QPushButton* fit_btn = nullptr;
  QPushButton* area_btn = nullptr;
  QPushButton* add_btn = nullptr;
  QPushButton* undo_btn = nullptr;
  QPushButton* redo_btn = nullptr;
  QPushButton* reset_btn = nullptr;
  QLabel* count_lbl = nullptr;
  QPushButton* save_btn = nullptr;
  QFrame* head_frame = nullptr;
  QLabel* head_title = nullptr;
  QLabel* head_hint = nullptr;
  QLabel* head_status = nullptr;
  QPushButton* back_btn = nullptr;
  QPushButton* markup_btn = nullptr;
  detail::ThumbRail* rail = nullptr;
  QScrollArea* scroll = nullptr;
  detail::EditCanvas* canvas = nullptr;
  QProgressBar* progress = nullptr;
  QLabel* status_lbl = nullptr;
  QLabel* patch_lbl = nullptr;
  QFrame* save_banner = nullptr;
  QLabel* save_banner_lbl = nullptr;
  QShortcut* sc_undo = nullptr;
  QShortcut* sc_redo = nullptr;
  QShortcut* sc_redo2 = nullptr;
  // The side panel's controls, made by _build_panel.
  QComboBox* family_cb = nullptr;
  QDoubleSpinBox* pt_spin = nullptr;
  QPushButton* bold_btn = nullptr;
  QPushButton* italic_btn = nullptr;
  QLabel* sel_hint = nullptr;
  QPushButton* color_btn = nullptr;
  QPushButton* pick_btn = nullptr;
  QPushButton* color_auto_btn = nullptr;
  QButtonGroup* align_group = nullptr;
  std::map<std::string, QPushButton*> _align_btns;
  QPushButton* delete_btn = nullptr;
  QPushButton* revert_btn = nullptr;

  // -------------------------------------------- pages and navigation --
  void _boot();
  void _open_page(int p);
  void _run_page(const QString& mode, int rot = 0, std::optional<std::array<double, 4>> area = std::nullopt);
  void _on_page_done(int p, const QString& mode, const PagePayload& payload, const cv::Mat& img);
  void _on_page_failed(int p, const QString& msg);
  void _trim_bases(int keep = 3);
  void _goto(int p);
  void _after_page_ready();
  // The page's state, made (and its making order kept) when it has none.
  PageState& _state_for(int p);

  // ---------------------------------------------- picker and markup --
  void _on_area_toggled(bool on);
  void _on_area_selected(double x, double y, double w, double h);
  void _on_markup_clicked();
  void _start_markup(std::optional<std::array<double, 4>> area = std::nullopt);
  void _back_to_picker();

  // ------------------------------------------------------------- zoom --
  void _fit_to_width();
  void _set_zoom(double z);
  void _zoom_step(double k);

  // ------------------------------------------------------- thumbnails --
  void _start_thumbs();
  void _on_thumb_ready(int page, const cv::Mat& img);
  void _refresh_thumb(int page);

  // ------------------------------------------------- window services --
  PageState* _st();
  EditMap& _edits();
  std::vector<LineBox>& _boxes();
  const LineBox* _box(std::optional<int> i);
  void _sync_nav();
  void _sync_head();
  void _set_status(const QString& text);
  void _busy(bool on, const QString& text = {});
  QThread* _track(QThread* worker);

  // --------------------------------------------------------- edit model --
  static PageState _new_state() { return retoucher::_new_state(); }
  LineEdit& _ensure_edit(int i);
  void _drop_if_noop(int i);
  void _drop_synthetic(int i);
  PatchPayload _payload(int i);
  std::vector<PatchPayload> _page_payloads(PageState& st);

  // ------------------------------------- commands, field and side panel --
  QFrame* _build_panel();
  void _select(std::optional<int> i);
  void _on_box_clicked(int i, QPointF pos);
  void _on_empty_clicked(double _fx, double _fy);
  void _on_add_toggled(bool on);
  void _on_add_at(double fx, double fy);
  void _on_frame_started(int i);
  void _on_frame_set(int i, const BlockFrame& fr);
  void _on_frame_done(int i);
  void _on_pick_toggled(bool on);
  void _on_color_picked(double fx, double fy);
  void _sync_panel();
  // A size typed into the size box and not yet entered: applied to the line
  // it was typed for, before a command reads or rewrites the panel.
  void _commit_typed_size();
  // The size box: the size shown and editable, or empty and off.
  void _show_size(std::optional<double> pt);
  std::optional<std::pair<int, int>> _field_selection();
  int _caret_pos();
  void _apply_style(const StyleChange& kw);
  void _set_color_swatch(const QString& color);
  void _on_family(int idx);
  void _on_pt(double val);
  void _on_bold(bool on);
  void _on_italic(bool on);
  void _on_color_dialog();
  void _on_delete();
  void _on_revert();
  void _open_field(int i, std::optional<QPointF> click_pos = std::nullopt);
  int _field_px(const LineBox& b, double k = 1.0);
  QFont _char_font(const CharStyle& style, const LineBox& b);
  void _style_field();
  void _apply_field_format();
  void _place_field();
  void select_in_field(int a, int b);
  void _remember_selection();
  QString _field_text();
  // Keeps the field's text what the model can hold, as it is typed or pasted.
  void _filter_field_text();
  void _on_field_typed();
  void _store_field_live();
  void _close_field(bool commit = true, bool keep_edit = false);
  bool eventFilter(QObject* obj, QEvent* ev) override;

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
  // The status that names a save stops naming it once the edits differ from
  // what the save wrote.
  void _sync_saved_status();
  void _open_path(const QString& path);
  void _show_in_folder(const QString& path);

  // Esc and closing never lose what the guard protects.
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* ev) override;
  void closeEvent(QCloseEvent* ev) override;
  void resizeEvent(QResizeEvent* ev) override;

  // Dialogs and the desktop, behind hooks so tests can answer them.
  virtual int _exec_box(QMessageBox& box);
  virtual QString _get_save_file_name(const QString& caption, const QString& proposal, const QString& filter);
  virtual bool _open_url(const QUrl& url);
  // The colour dialog: the colour chosen, or an invalid colour when cancelled.
  virtual QColor _get_color(const QColor& initial);

  // A message box with the window as parent; answers the button pressed.
  int _message(QMessageBox::Icon icon, const QString& title, const QString& text,
               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
               QMessageBox::StandardButton default_button = QMessageBox::NoButton);

 private:
  void _build_ui();
  int _edit_count() const;
  bool _picking() const;
  std::vector<QPointer<QThread>> _running_workers() const;

  std::vector<LineBox> _no_boxes;  // handed out while there is no markup
  EditMap _no_edits;               // handed out while there is no page
  std::vector<LineBox> _picker_boxes;  // the canvas's empty lists on the picker screen
  EditMap _picker_edits;
  std::vector<int> _page_order;    // pages in the order their states were made
  bool _closing = false;           // inside closeEvent: reject() may really close
  bool _filtering = false;         // the field's text is being filtered
  long _page_jobs = 0;             // page jobs started so far
  std::map<int, long> _page_job;   // the latest job of each page
};

}  // namespace orvanta::retoucher
