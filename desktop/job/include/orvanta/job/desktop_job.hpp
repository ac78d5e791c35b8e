// The job supervisor: runs one recognition job from the GUI process in worker
// processes, with resource caps, a status heartbeat, checkpoints, retries, a
// stall watch, pause and cancel. `run` blocks; the other methods are called
// from another thread while it runs.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <map>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orvanta/job/job_dir.hpp"
#include "orvanta/job/perf.hpp"
#include "orvanta/job/winjob.hpp"
#include "orvanta/layout/records.hpp"

namespace orvanta::job {

inline constexpr double POLL_SEC = 0.5;
inline constexpr long long MB = 1048576;
inline constexpr long long WIN_NO_MEMORY = 3221225495LL;  // `_WIN_NO_MEMORY`
// Seconds without progress before the user is asked (ORVANTA_STALL_SEC, 300).
int stall_sec_setting();

struct JobResult {
  std::string state;  // "done", "cancelled", "error"
  std::optional<std::vector<LayoutPage>> pages;
  std::optional<std::filesystem::path> preview;
  std::string error;
  int attempts = 0;
  long long peak_mb = 0;
  double elapsed = 0.0;
  double cpu_seconds = 0.0;
  std::vector<int> blacklist;
  std::optional<double> sec_per_page;
  // What the workers reported about the file or the run (a damaged file, a
  // stand-in engine), each text once, in the order first reported.
  std::vector<std::string> notices;
};

// [this program, "--worker", job_dir], or nothing when the program file is gone.
std::optional<std::vector<std::string>> worker_command(const std::filesystem::path& job_dir);

// Page count of a PDF, judged from the file's first bytes whatever its name
// (1 for other files, 0 on failure). The desktop binds the counter of the PDF
// library; without one, PDFs count 0.
int pdf_page_count(const std::string& path);
void set_pdf_page_counter(std::function<int(const std::string&)> counter);

struct JobOptions {
  std::string mode = MODE_NORMAL;
  std::optional<MachineProfile> profile;
  std::optional<std::pair<int, int>> page_range;  // 1-based inclusive
  bool preview_pdf = true;
  std::function<void(int, int, const std::string&)> on_progress;
  std::function<void(const std::string&)> on_stage;
  std::function<void(int, double)> on_stalled;
  std::function<void(const std::string&, const std::string&)> on_notice;
  std::optional<int> stall_sec;
  bool use_logger = true;
  std::optional<int> max_attempts;
  std::optional<std::vector<std::string>> worker_cmd;
  // Stores the measured seconds per page after a successful run.
  std::function<void(double)> store_sec_per_page;
  double poll_sec = POLL_SEC;
};

class JobSupervisor {
 public:
  JobSupervisor(std::string src, std::string lang, std::string engine, std::filesystem::path job_dir,
                JobOptions options = {});

  JobResult run();
  void cancel();
  void pause();
  void resume();
  void skip_current_page();
  void keep_waiting();
  bool is_paused() const { return paused_; }
  std::optional<double> eta_seconds(int done, int total) const;

  // The plan of the current (or last) attempt.
  ResourcePlan current_plan() const;

 private:
  std::pair<int, nlohmann::ordered_json> run_child(const std::vector<std::string>& cmd,
                                                   const std::map<std::string, std::string>& env);
  std::optional<int> current_page(int total_pages) const;
  void notice(const std::string& text);
  // Passes on the status's worker notices not seen before in this run.
  void take_worker_notices(const nlohmann::ordered_json& status);
  void log(const std::string& text) const;
  // The failure of a worker whose job folder took no file, in Russian.
  std::string job_dir_message() const;
  JobResult finish(JobResult r);
  void kill_current();

  std::string src_;
  std::string lang_;
  std::string engine_;
  std::filesystem::path job_dir_;
  JobOptions opt_;
  int stall_sec_;

  mutable std::mutex mu_;
  pid_t child_ = 0;
  // The worker this supervisor ended on purpose, 0 when none.
  pid_t ended_ = 0;
  JobObject* job_ = nullptr;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> skip_{false};
  std::atomic<bool> keep_waiting_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> stall_reported_{false};

  ResourcePlan plan_;
  std::set<int> blacklist_;
  int attempts_ = 0;
  long long peak_mb_ = 0;
  double cpu_seconds_ = 0.0;
  std::optional<double> speed_;
  std::vector<std::string> worker_notices_;
  bool memory_killed_ = false;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace orvanta::job
