// The threads of the update flow: one check, or one download with a cancel
// flag that the download loop reads at each progress report.
#pragma once

#include <QThread>
#include <QVariant>

#include <atomic>
#include <optional>
#include <string>

#include "orvanta/updater/updater.hpp"

namespace orvanta::shell {

// The outcome of one check: ("app", manifest), ("engine", manifest),
// ("none", none) or ("error", message).
struct UpdateCheckResult {
  QString kind;
  std::optional<updater::Manifest> manifest;
  QString message;
};

// The updater's checks as the threads call them; tests replace them.
struct UpdateServices {
  std::function<updater::CheckOutcome(const std::string&)> check_app = [](const std::string& v) {
    return updater::check_app_version_ex(v);
  };
  std::function<updater::CheckOutcome()> check_engine = [] { return updater::check_engine_update_ex(); };
  std::function<bool(const updater::Manifest&, const updater::Progress&)> download_update =
      [](const updater::Manifest& m, const updater::Progress& p) { return updater::download_update(m, p); };
  std::function<std::optional<std::string>(const updater::Manifest&, const updater::Progress&)>
      download_installer = [](const updater::Manifest& m, const updater::Progress& p) {
        return updater::download_installer(m, p);
      };
};

namespace detail {
// What the progress operation throws to abort a download.
struct DownloadCancelled {};
}  // namespace detail

class UpdateCheckWorker : public QThread {
  Q_OBJECT
 public:
  UpdateCheckWorker(std::string app_version, UpdateServices services, QObject* parent = nullptr);
  static UpdateCheckResult check(const std::string& app_version, const UpdateServices& services);

 signals:
  void done(QVariant result);

 protected:
  void run() override;

 private:
  std::string version_;
  UpdateServices services_;
};

namespace detail {
class CancellableDownload : public QThread {
  Q_OBJECT
 public:
  CancellableDownload(updater::Manifest man, UpdateServices services, QObject* parent = nullptr);
  void cancel() { cancel_ = true; }
  bool cancelled() const { return cancel_; }
  const updater::Manifest& manifest() const { return man_; }

 signals:
  void progress(double fraction);

 protected:
  void _tick(double f);
  updater::Manifest man_;
  UpdateServices services_;

 private:
  std::atomic<bool> cancel_{false};
};
}  // namespace detail

class UpdateDownloader : public detail::CancellableDownload {
  Q_OBJECT
 public:
  using detail::CancellableDownload::CancellableDownload;
 signals:
  void done(bool ok);

 protected:
  void run() override;
};

class AppUpdateDownloader : public detail::CancellableDownload {
  Q_OBJECT
 public:
  using detail::CancellableDownload::CancellableDownload;
 signals:
  void done(QVariant path);  // QString, or invalid when there is none

 protected:
  void run() override;
};

// Keeps a thread object alive until its thread has ended, whoever owned it
// before; the object then deletes itself.
void keep_until_finished(QThread* thread);
// Waits, at most `ms` in all, for the threads handed to keep_until_finished.
void wait_for_kept_threads(int ms);

}  // namespace orvanta::shell

Q_DECLARE_METATYPE(orvanta::shell::UpdateCheckResult)
