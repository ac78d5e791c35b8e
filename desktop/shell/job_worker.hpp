// Runs a JobSupervisor on its own thread and re-emits its callbacks as Qt
// signals, which reach the window's slots on the GUI thread.
#pragma once

#include <QString>
#include <QThread>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

#include "orvanta/job/desktop_job.hpp"

namespace orvanta::shell {

class JobWorker : public QThread {
  Q_OBJECT
 public:
  JobWorker(QString path, QString lang, QString engine, QString job_dir, QString mode,
            std::optional<std::pair<int, int>> page_range = std::nullopt, QObject* parent = nullptr,
            job::JobOptions extra = {});

  void pause();
  void resume();
  void cancel();
  void skip_current_page();
  void keep_waiting();
  bool is_paused() const;
  std::optional<double> eta_seconds(int done, int total) const;
  const std::optional<job::JobResult>& result_info() const { return result_; }

 signals:
  void progress(int page, int total, QString phase);
  void stage(QString text);
  void stalled(int page, double seconds);
  void notice(QString text, QString kind);
  void finished_ok(QVariant pages, QVariant preview_path);
  void failed(QString message);
  void cancelled();

 protected:
  void run() override;

 private:
  std::unique_ptr<job::JobSupervisor> sup_;
  std::optional<job::JobResult> result_;
};

}  // namespace orvanta::shell

Q_DECLARE_METATYPE(std::vector<orvanta::LayoutPage>)
