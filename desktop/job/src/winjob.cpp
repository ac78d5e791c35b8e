#include "orvanta/job/winjob.hpp"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace orvanta::job {

namespace {

struct ProcStat {
  pid_t pgrp = 0;
  long long rss_pages = 0;
  unsigned long long ticks = 0;  // user + system
};

bool read_stat(pid_t pid, ProcStat& out) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return false;
  // The command name may hold blanks and parentheses: fields start after the last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream ss(text.substr(close + 2));
  std::string f[23];
  for (auto& x : f)
    if (!(ss >> x)) return false;
  // f[0] = state (field 3), f[2] = pgrp (5), f[11] = utime (14), f[12] = stime (15), f[21] = rss (24)
  out.pgrp = static_cast<pid_t>(std::atol(f[2].c_str()));
  out.ticks = std::strtoull(f[11].c_str(), nullptr, 10) + std::strtoull(f[12].c_str(), nullptr, 10);
  out.rss_pages = std::atoll(f[21].c_str());
  return true;
}

// Proportional set size of a process in bytes: its resident pages, each page
// shared with other processes counted in proportion. Summed over a group it
// counts shared pages (the Tesseract program and its language data in every
// child) once, where resident sizes would count them once per process. None
// when the kernel gives no rollup (before Linux 4.14) or the process is gone.
std::optional<long long> proportional_bytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Pss:", 0) != 0) continue;
    long long kb = 0;
    const char* first = line.c_str() + 4;
    while (*first == ' ' || *first == '\t') ++first;
    const auto r = std::from_chars(first, line.c_str() + line.size(), kb);
    if (r.ec != std::errc() || kb < 0) return std::nullopt;
    return kb * 1024;
  }
  return std::nullopt;
}

template <class Fn>
void for_each_process(Fn fn) {
  DIR* d = opendir("/proc");
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const char* n = e->d_name;
    if (*n < '0' || *n > '9') continue;
    fn(static_cast<pid_t>(std::atol(n)));
  }
  closedir(d);
}

}  // namespace

JobObject::JobObject(long long mem_limit_bytes, int cpu_rate, bool kill_on_close)
    : mem_limit(mem_limit_bytes > 0 ? mem_limit_bytes : 0),
      cpu_rate_pct(cpu_rate > 0 && cpu_rate < 100 ? cpu_rate : 0),
      kill_on_close_(kill_on_close) {
  ok = true;
}

JobObject::~JobObject() { close(); }

bool JobObject::assign(pid_t pid) {
  if (!ok || pid <= 0) return false;
  pgid_ = pid;
  return true;
}

bool JobObject::terminate(int) {
  if (!ok || pgid_ <= 0) return false;
  return ::kill(-pgid_, SIGKILL) == 0;
}

long long JobObject::group_memory() {
  if (pgid_ <= 0) return 0;
  const long page = sysconf(_SC_PAGESIZE);
  long long total = 0;
  double cpu = 0;
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  for_each_process([&](pid_t pid) {
    ProcStat st;
    if (read_stat(pid, st) && st.pgrp == pgid_) {
      total += proportional_bytes(pid).value_or(st.rss_pages * page);
      cpu += hz > 0 ? st.ticks / hz : 0;
    }
  });
  peak_ = std::max(peak_, total);
  // Processor time of processes that already ended is not visible; keep the
  // largest sum seen.
  cpu_ = std::max(cpu_, cpu);
  return total;
}

double JobObject::cpu_seconds() const { return cpu_; }
long long JobObject::peak_memory() const { return peak_; }

void JobObject::close() {
  if (ok && kill_on_close_ && pgid_ > 0) ::kill(-pgid_, SIGKILL);
  pgid_ = 0;
  ok = false;
}

long long process_working_set(pid_t pid) {
  ProcStat st;
  if (!read_stat(pid, st)) return 0;
  return st.rss_pages * sysconf(_SC_PAGESIZE);
}

}  // namespace orvanta::job
