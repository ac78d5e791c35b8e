// The settings window: the recognition load mode and the updates section.
// It holds no network code: checks and downloads belong to the main window,
// which reports back through the three callbacks.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <optional>
#include <utility>

#include "orvanta/updater/updater.hpp"

namespace orvanta::shell {

class MainWindow;

// Whether the program can run the application installer itself. The
// installer is a Windows program; elsewhere a new version is offered as the
// download page, and nothing is downloaded for it.
#ifdef _WIN32
inline constexpr bool INSTALLER_RUNS_HERE = true;
#else
inline constexpr bool INSTALLER_RUNS_HERE = false;
#endif

// "%.0f МБ" from 1 MiB on, else "%.0f КБ"; empty for no size (≤ 0).
QString _fmt_size(const nlohmann::json& n);

class UpdatesDialog : public QDialog {
  Q_OBJECT
 public:
  UpdatesDialog(MainWindow* win, QWidget* parent = nullptr);

  void refresh();
  void on_check_result(const QString& kind, const std::optional<updater::Manifest>& manifest,
                       const QString& message = {});
  void on_progress(double fraction);
  void on_download_done(const QString& kind, bool ok);
  void set_busy(bool busy, const QString& text = {});

  QComboBox* perf_combo;
  QLabel *perf_hint, *perf_machine;
  QPushButton* check_btn;
  QLabel *ver_lbl, *eng_lbl;
  // Shown while a downloaded engine is set aside because starting it failed.
  QLabel* eng_note;
  QCheckBox* auto_cb;
  QLabel *auto_hint, *last_lbl, *result_lbl, *notes_lbl;
  QProgressBar* progress;
  QPushButton *action_btn, *site_btn, *revert_btn, *retry_btn, *close_btn;
  const std::optional<std::pair<QString, updater::Manifest>>& pending() const { return _pending; }

 protected:
  // The one question of the dialog; tests answer it.
  virtual bool _ask_revert(const QString& text);
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void _refresh_state();
  void _fit_to_content();
  void _refresh_perf();
  void _on_perf_changed(int index);
  void _on_auto_toggled(bool on);
  void _set_result(const QString& text, const QString& kind = {}, const QString& notes = {});
  void _on_check();
  void _on_action();
  void _on_revert();
  void _on_retry();

  MainWindow* _win;
  std::optional<std::pair<QString, updater::Manifest>> _pending;
};

}  // namespace orvanta::shell
