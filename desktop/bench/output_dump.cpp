// What a user gets from each input, written into one folder so that two
// builds can be compared byte for byte (`diff -r` or `cmp` of two folders):
// for every picture or PDF given, the real worker (`orvanta --worker`) runs
// one job, and its result file (result.pkl), its searchable preview
// (preview.pdf) and the DOCX written from the result land in
// <out>/<input name>/. One line a job goes to the standard output: the name,
// the worker's processor seconds (children included) and whether it ended
// well.
//
//   output_dump [--exe path/to/orvanta] [--jobs N] --out DIR input...
//
// The worker gets this process's environment, so a stand-in for `tesseract`
// put first on PATH (one that answers repeated runs from a cache, say) is
// the one it uses. Jobs run N at a time (2 by default).
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "orvanta/job/job_dir.hpp"
#include "orvanta/layout/page_file.hpp"
#include "orvanta/layout/spawn.hpp"
#include "orvanta/pagemind/pagemind.hpp"

namespace fs = std::filesystem;
using namespace orvanta;

namespace {

struct Job {
  fs::path input;
  std::string name;
  fs::path dir;
  pid_t pid = 0;
  double cpu = 0;
  bool ok = false;
};

// The folder name of an input: its file name, with the folder it sits in
// when two inputs share one.
std::string job_name(const fs::path& input, const std::map<std::string, int>& names_seen) {
  const std::string file = input.filename().string();
  if (names_seen.at(file) < 2) return file;
  return input.parent_path().filename().string() + "-" + file;
}

void start(Job& j, const std::string& exe, const fs::path& home) {
  fs::remove_all(j.dir);
  fs::create_directories(j.dir);
  job::JobSpec spec;
  spec.src = fs::absolute(j.input).string();
  spec.lang = "rus+eng";
  spec.engine = "tesseract";
  job::write_job_spec(j.dir, spec);
  SpawnSpec s;
  s.program = exe;
  s.argv = {exe, "--worker", j.dir.string()};
  s.env = environment_with({"LOCALAPPDATA=" + home.string()});
  const int log = ::open((j.dir / "worker.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  s.stdin_fd = devnull;
  s.stdout_fd = log;
  s.stderr_fd = log;
  j.pid = spawn_child(s);
  ::close(log);
  ::close(devnull);
}

// The files a user gets from the finished job, beside its own folder.
void collect(Job& j, const fs::path& out) {
  const fs::path dest = out / j.name;
  fs::remove_all(dest);
  fs::create_directories(dest);
  for (const char* f : {"result.pkl", "preview.pdf"})
    if (fs::exists(j.dir / f)) fs::copy_file(j.dir / f, dest / f);
  if (!fs::exists(j.dir / "result.pkl")) {
    j.ok = false;
    return;
  }
  try {
    const auto pages = load_pages(j.dir / "result.pkl");
    orvanta_pagemind_api()->layout_to_docx(pages, (dest / "document.docx").string());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: DOCX failed: %s\n", j.name.c_str(), e.what());
    j.ok = false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string exe = ORVANTA_EXE;
  fs::path out;
  size_t parallel = 2;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--exe" && i + 1 < argc) exe = fs::absolute(argv[++i]).string();
    else if (a == "--jobs" && i + 1 < argc) parallel = size_t(std::max(1, std::atoi(argv[++i])));
    else if (a == "--out" && i + 1 < argc) out = fs::absolute(argv[++i]);
    else inputs.push_back(a);
  }
  if (out.empty() || inputs.empty()) {
    std::fprintf(stderr, "usage: output_dump [--exe orvanta] [--jobs N] --out DIR input...\n");
    return 2;
  }
  const fs::path work = out / ".jobs";
  fs::create_directories(work / "home");
  std::map<std::string, int> names_seen;
  for (const auto& in : inputs) ++names_seen[in.filename().string()];
  std::vector<Job> jobs;
  for (const auto& in : inputs) {
    Job j;
    j.input = in;
    j.name = job_name(in, names_seen);
    j.dir = work / j.name;
    jobs.push_back(j);
  }

  std::map<pid_t, size_t> running;
  size_t next = 0;
  int failed = 0;
  while (next < jobs.size() || !running.empty()) {
    while (next < jobs.size() && running.size() < parallel) {
      start(jobs[next], exe, work / "home");
      running[jobs[next].pid] = next;
      ++next;
    }
    int st = 0;
    rusage ru{};
    const pid_t pid = wait4(-1, &st, 0, &ru);
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const auto it = running.find(pid);
    if (it == running.end()) continue;
    Job& j = jobs[it->second];
    running.erase(it);
    j.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    j.ok = WIFEXITED(st) && WEXITSTATUS(st) == 0;
    collect(j, out);
    if (!j.ok) ++failed;
    std::printf("%-50s %8.2f s%s\n", j.name.c_str(), j.cpu, j.ok ? "" : "  FAILED");
    std::fflush(stdout);
  }
  return failed ? 1 : 0;
}
