// What a page costs, as a user's machine pays for it, beside what one plain
// Tesseract pass costs for the same picture, all in one run:
//
//   pages    the scan-like pages of the corpus (prose, two columns, a table,
//            a form, an invoice) and three phone photos: processor seconds of
//            one page through the real worker (`orvanta --worker`, its
//            children included) against one `tesseract <picture> - -l
//            rus+eng` with OMP_THREAD_LIMIT=1, without and with the
//            supervisor's environment; and every Tesseract child the worker
//            started for the page: what it was asked, the picture it read,
//            its processor seconds, and whether it read pixels an earlier
//            child had read already.
//   profile  `perf record` of the worker and its children on the prose page
//            and the invoice: where the page's processor time goes, step by
//            step, each step with the Tesseract children it started.
//   blank    a job of 120 blank 300-dpi pages (clean, noisy, dusty, tinted
//            paper): wall and processor time of the whole job, per page.
//   scan40   a 40-page scan (the real pages of multipage.pdf, repeated):
//            the worker with the supervisor's environment against the same
//            pages as plain passes run side by side on every core; the
//            worker's peak memory by page count.
//   ocrmypdf the worker beside `ocrmypdf -j4 -l rus+eng --skip-text` on the
//            40 pages and on a 4-page scan of the corpus.
//
//   page_cost_bench [--reps N] [--only pages,profile,blank,scan40,ocrmypdf]
//                   [--profile stem,stem...] [--exe path/to/orvanta] [folder]
//
// --profile names the corpus pictures the profile reads, by file name
// without its extension (prose,invoice by default; `all` for every page), or
// any picture by its path (a name with a folder in it).
// --exe measures another build of the program (a copy of an earlier one, to
// compare); the engine libraries beside it are the ones it loads.
// Processor time is the children's user + system time (wait4), which a busy
// machine disturbs far less than wall time; medians of N runs (3 by default).
// The Tesseract children are seen through `tess_spy`, put first on PATH as
// `tesseract`. The profile needs `perf` and root (it places a probe on the
// engine's process runner to see which step started each child); ocrmypdf is
// left out when it is not installed.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "orvanta/job/job_dir.hpp"
#include "orvanta/job/perf.hpp"
#include "orvanta/layout/spawn.hpp"
#include "scanned_pdf.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace orvanta;

namespace {

using Env = std::map<std::string, std::string>;

// The program measured.
std::string worker_exe = ORVANTA_EXE;

// ---------------------------------------------------------------- running

struct Measure {
  double wall = 0, cpu = 0;
  long peak_mb = 0;  // the largest resident set among the commands
  bool ok = true;
};

std::vector<std::string> env_list(const Env& env) {
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

std::string find_program(const std::string& name, const Env& env);

// Runs the commands, at most `parallel` at a time, each with the
// environment; waits for all. Output goes to `out` (or nowhere).
Measure run_all(const std::vector<std::vector<std::string>>& cmds, const Env& env, size_t parallel = 0,
                const fs::path& out = {}) {
  if (parallel == 0) parallel = cmds.size();
  const auto t0 = std::chrono::steady_clock::now();
  const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const int sink = out.empty() ? devnull : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const auto e = env_list(env);
  Measure m;
  std::set<pid_t> running;
  size_t next = 0;
  auto start_one = [&] {
    SpawnSpec s;
    s.program = cmds[next][0];
    if (s.program.find('/') == std::string::npos) s.program = find_program(s.program, env);
    s.argv = cmds[next];
    s.env = e;
    s.stdin_fd = devnull;
    s.stdout_fd = sink;
    s.stderr_fd = sink;
    running.insert(spawn_child(s));
    ++next;
  };
  while (next < cmds.size() && running.size() < parallel) start_one();
  while (!running.empty()) {
    int st = 0;
    rusage ru{};
    const pid_t pid = wait4(-1, &st, 0, &ru);
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!running.erase(pid)) continue;
    m.ok = m.ok && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    m.cpu += double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    m.peak_mb = std::max(m.peak_mb, ru.ru_maxrss / 1024);
    if (next < cmds.size()) start_one();
  }
  if (sink != devnull) ::close(sink);
  ::close(devnull);
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return m;
}

std::string find_program(const std::string& name, const Env& env) {
  const auto it = env.find("PATH");
  const std::string dirs = it == env.end() ? "/usr/bin:/bin" : it->second;
  size_t pos = 0;
  while (pos <= dirs.size()) {
    const size_t colon = dirs.find(':', pos);
    const std::string dir = dirs.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    if (!dir.empty() && dir[0] == '/' && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
  return {};
}

// The process's environment without the variables the supervisor's plan
// sets, so that "without the supervisor's environment" means the program's
// own defaults.
Env plain_env() {
  Env env;
  for (char** e = environ; e && *e; ++e) {
    const std::string kv(*e);
    const auto eq = kv.find('=');
    if (eq == std::string::npos) continue;
    const std::string k = kv.substr(0, eq);
    if (k.rfind("OMP_", 0) == 0 || k.rfind("ORVANTA_", 0) == 0 || k == "OPENBLAS_NUM_THREADS" ||
        k == "MKL_NUM_THREADS")
      continue;
    env[k] = kv.substr(eq + 1);
  }
  return env;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// ---------------------------------------------------------------- the spy

struct TessCall {
  long pid = 0, ppid = 0;
  double start = 0, wall = 0, cpu = 0;
  long width = 0, height = 0;
  std::uint64_t hash = 0;
  std::vector<std::string> args;
};

std::vector<TessCall> read_spy_log(const fs::path& log) {
  std::vector<TessCall> out;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
    if (f.size() < 8) continue;
    TessCall c;
    c.pid = std::stol(f[0]);
    c.ppid = std::stol(f[1]);
    c.start = std::strtod(f[2].c_str(), nullptr);
    c.wall = std::strtod(f[3].c_str(), nullptr);
    c.cpu = std::strtod(f[4].c_str(), nullptr);
    c.width = std::stol(f[5]);
    c.height = std::stol(f[6]);
    c.hash = std::stoull(f[7]);
    if (f.size() > 8) {
      std::stringstream as(f[8]);
      for (std::string a; std::getline(as, a, '\x1f');) c.args.push_back(a);
    }
    out.push_back(std::move(c));
  }
  std::sort(out.begin(), out.end(), [](const TessCall& a, const TessCall& b) { return a.start < b.start; });
  return out;
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

std::string arg_after(const std::vector<std::string>& v, const std::string& key) {
  const auto it = std::find(v.begin(), v.end(), key);
  return it == v.end() || it + 1 == v.end() ? std::string() : *(it + 1);
}

// What one child was asked, in words.
std::string call_kind(const TessCall& c) {
  if (has(c.args, "--list-langs")) return "language list";
  if (has(c.args, "--version")) return "version";
  if (arg_after(c.args, "-l") == "osd") return "orientation (OSD)";
  if (has(c.args, "tessedit_create_hocr=1")) return "photo probe (hOCR)";
  if (has(c.args, "pdf")) return "PDF page";
  const std::string psm = arg_after(c.args, "--psm");
  const std::string lang = arg_after(c.args, "-l");
  if (!psm.empty()) return "psm " + psm + " read, " + lang;
  return "page pass, " + lang;
}

// The arguments without the temporary paths.
std::string call_args(const TessCall& c) {
  std::string out;
  for (size_t i = 0; i < c.args.size(); ++i) {
    std::string a = c.args[i];
    if (a.rfind("/tmp/", 0) == 0 || a.rfind(fs::temp_directory_path().string(), 0) == 0)
      a = fs::path(a).filename().string();
    out += (i ? " " : "") + a;
  }
  return out;
}

struct Spy {
  fs::path dir;   // holds `tesseract`, the stand-in
  std::string real;
  // The environment with the stand-in first on PATH, logging to `log`.
  Env wrap(Env env, const fs::path& log) const {
    env["PATH"] = dir.string() + ":" + env["PATH"];
    env["ORVANTA_TESS_SPY_REAL"] = real;
    env["ORVANTA_TESS_SPY_LOG"] = log.string();
    return env;
  }
};

// ---------------------------------------------------------------- the worker

struct WorkerRun {
  Measure m;
  std::vector<TessCall> calls;
};

WorkerRun run_worker(const fs::path& work, const fs::path& src, const Env& env, const std::string& tag,
                     const Spy& spy, const std::vector<std::string>& prefix = {}) {
  const fs::path job = work / ("job-" + tag);
  fs::remove_all(job);
  fs::create_directories(job);
  job::JobSpec spec;
  spec.src = src.string();
  spec.lang = "rus+eng";
  spec.engine = "tesseract";
  job::write_job_spec(job, spec);
  const fs::path log = job / "tesseract-calls.log";
  Env e = spy.wrap(env, log);
  e["LOCALAPPDATA"] = (work / "home").string();
  std::vector<std::string> cmd = prefix;
  cmd.push_back(worker_exe);
  cmd.push_back("--worker");
  cmd.push_back(job.string());
  WorkerRun r;
  r.m = run_all({cmd}, e, 1, job / "worker.out");
  r.m.ok = r.m.ok && fs::exists(job / "result.pkl");
  r.calls = read_spy_log(log);
  return r;
}

// ---------------------------------------------------------------- pages

struct Page {
  std::string label;
  fs::path file;
};

void pages_section(const fs::path& work, const std::vector<Page>& pages, const Env& plain, const Env& sup,
                   const Spy& spy, int reps) {
  Env one_thread = plain;
  one_thread["OMP_THREAD_LIMIT"] = "1";
  std::printf("\n== CPU of one page: the worker against one plain pass (medians of %d)\n\n", reps);
  std::printf("%-26s %8s %9s %6s %9s %6s %7s %7s %6s\n", "page", "plain s", "ours s", "×", "ours-sup s", "×",
              "wall s", "sup wall", "tess");
  std::map<std::string, std::vector<TessCall>> calls_of;
  for (const Page& p : pages) {
    std::vector<double> plain_cpu, ours_cpu, sup_cpu, ours_wall, sup_wall;
    bool ok = true;
    std::vector<TessCall> calls;
    for (int r = 0; r < reps; ++r) {
      const Measure t = run_all({{spy.real, p.file.string(), "-", "-l", "rus+eng"}}, one_thread);
      plain_cpu.push_back(t.cpu);
      const WorkerRun a = run_worker(work, p.file, plain, p.label, spy);
      ours_cpu.push_back(a.m.cpu);
      ours_wall.push_back(a.m.wall);
      if (r == 0) calls = a.calls;
      const WorkerRun b = run_worker(work, p.file, sup, p.label + "-sup", spy);
      sup_cpu.push_back(b.m.cpu);
      sup_wall.push_back(b.m.wall);
      ok = ok && t.ok && a.m.ok && b.m.ok;
    }
    const double base = median(plain_cpu);
    std::printf("%-26s %8.2f %9.2f %6.2f %9.2f %6.2f %7.1f %7.1f %6zu%s\n", p.label.c_str(), base,
                median(ours_cpu), median(ours_cpu) / base, median(sup_cpu), median(sup_cpu) / base,
                median(ours_wall), median(sup_wall), calls.size(), ok ? "" : "  FAILED");
    std::fflush(stdout);
    calls_of[p.label] = calls;
  }
  std::printf("\n== Tesseract children of one page (worker without the supervisor's environment)\n");
  for (const Page& p : pages) {
    std::printf("\n%s\n", p.label.c_str());
    std::set<std::uint64_t> seen;
    double total = 0;
    for (const TessCall& c : calls_of[p.label]) {
      const bool again = c.width > 0 && !seen.insert(c.hash).second;
      total += c.cpu;
      std::printf("  %6.2f s  %-24s %5ld x %-5ld %s%s\n", c.cpu, call_kind(c).c_str(), c.width, c.height,
                  call_args(c).c_str(), again ? "  [same pixels again]" : "");
    }
    std::printf("  %6.2f s  in all, %zu children\n", total, calls_of[p.label].size());
  }
}

// ---------------------------------------------------------------- profile

// One sample of `perf script`: its event, process, thread and call chain
// (leaf first).
struct Sample {
  std::string event;
  long pid = 0, tid = 0;
  double seconds = 0;  // cpu-clock: the sample's period
  long child = 0;      // fork events: the new process
  std::vector<std::string> frames;
};

std::vector<Sample> read_perf_script(const fs::path& file) {
  std::vector<Sample> out;
  std::ifstream in(file);
  static const std::regex head(R"(^\s*(\S+)\s+(\d+)/(\d+)\s+(?:(\d+)\s+)?([\w:-]+):(.*)$)");
  static const std::regex child(R"(child_pid=(\d+))");
  Sample cur;
  bool open = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find_first_not_of(" \t") == std::string::npos) {
      if (open) out.push_back(std::move(cur));
      cur = Sample{};
      open = false;
      continue;
    }
    std::smatch m;
    if (!open && std::regex_match(line, m, head)) {
      cur.pid = std::stol(m[2]);
      cur.tid = std::stol(m[3]);
      cur.seconds = m[4].matched ? std::stod(m[4]) * 1e-9 : 0;
      cur.event = m[5];
      const std::string rest = m[6];
      if (std::regex_search(rest, m, child)) cur.child = std::stol(m[1]);
      open = true;
      continue;
    }
    if (!open) continue;
    // "<address> <symbol>": the symbol without its offset.
    const auto a = line.find_first_not_of(" \t");
    const auto sp = line.find(' ', a);
    cur.frames.push_back(sp == std::string::npos ? std::string("?") : line.substr(sp + 1));
  }
  if (open) out.push_back(std::move(cur));
  return out;
}

// The step of the worker a call chain belongs to, and the engine function
// the step called on the way (the chain's nearest engine frame below it).
std::pair<std::string, std::string> step_of(const std::vector<std::string>& frames) {
  static const std::regex stage(R"(^orvanta::pagemind::pipeline::([a-z_]+))");
  static const std::vector<std::pair<std::string, std::string>> outside = {
      {"_is_blank_page", "blank check"},
      {"_auto_orient_gated", "orientation gate"},
      {"render_image", "page rendering"},
      {"decode_picture", "picture reading"},
      {"layout_to_searchable_pdf", "searchable preview"},
      {"make_searchable_pdf", "searchable preview"},
      {"_normalize_document", "document normalisation"},
      {"normalize_document", "document normalisation"},
      {"save_pages", "result and checkpoint files"},
      {"load_pages", "result and checkpoint files"},
      {"available_languages", "language check"},
      {"tesseract_word_list", "word list"},
      {"_page_pool", "page pool"},
      {"_dl_", "program and library loading"},
      {"dl_main", "program and library loading"},
      {"dlopen", "program and library loading"},
  };
  auto engine_frame = [](const std::string& f) {
    return f.rfind("orvanta::", 0) == 0 || f.rfind("cv::", 0) == 0;
  };
  auto callee = [&](size_t i) -> std::string {
    for (size_t j = i; j-- > 0;)
      if (engine_frame(frames[j])) {
        std::string f = frames[j];
        const auto paren = f.find('(');
        if (paren != std::string::npos) f = f.substr(0, paren);
        return f;
      }
    return "(itself)";
  };
  // The outermost stage counts: a lambda of a stage belongs to it.
  for (size_t i = frames.size(); i-- > 0;) {
    std::smatch m;
    if (std::regex_search(frames[i], m, stage)) {
      std::string s = m[1];
      if (s == "start_graphics_probe") s = "take_pictures";
      return {s, callee(i)};
    }
  }
  for (size_t i = frames.size(); i-- > 0;)
    for (const auto& [key, name] : outside)
      if (frames[i].find(key) != std::string::npos) return {name, callee(i)};
  return {"other", frames.empty() ? "?" : frames.front()};
}

// The engine functions between the step and the process runner, outermost
// first: which part of the step asked for the child.
std::string runner_chain(const std::vector<std::string>& frames) {
  static const std::set<std::string> plumbing = {
      "orvanta::docbase::run_process", "orvanta::pagemind::run_tesseract", "orvanta::pagemind::tesseract_tsv",
      "orvanta::pagemind::RunMemo::get", "_M_invoke", "operator()"};
  static const std::regex stage(R"(^orvanta::pagemind::pipeline::[a-z_]+$)");
  std::vector<std::string> names;
  for (const std::string& f0 : frames) {
    std::string f = f0;
    for (auto anon = f.find("(anonymous namespace)::"); anon != std::string::npos;
         anon = f.find("(anonymous namespace)::"))
      f.erase(anon, 23);
    const auto paren = f.find('(');
    if (paren != std::string::npos) f = f.substr(0, paren);
    const auto abi = f.find("[abi:");
    if (abi != std::string::npos) f = f.substr(0, abi);
    if (f.rfind("orvanta::", 0) != 0) continue;
    if (std::regex_match(f, stage) || f.find("_process_image") != std::string::npos ||
        f.find("_ocr_page") != std::string::npos)
      break;
    if (plumbing.count(f) || f == "orvanta::pagemind::run_program" || f == "orvanta::textpass::run") continue;
    for (const char* ns : {"orvanta::pagemind::", "orvanta::textpass::", "orvanta::"})
      if (f.rfind(ns, 0) == 0) {
        f = f.substr(std::string(ns).size());
        break;
      }
    if (f.empty() || f.back() == ':') continue;  // a lambda's name is its stage's
    if (names.empty() || names.back() != f) names.push_back(f);
  }
  std::string out;
  for (size_t i = names.size(); i-- > 0;) out += names[i] + (i ? " > " : "");
  return out.empty() ? "(itself)" : out;
}

struct StepCost {
  double own = 0;  // worker's own processor time
  double tess = 0;
  int calls = 0;
  std::map<std::string, double> by_fn;
};

// The stage order of the page, for the table.
const std::vector<std::string> STEP_ORDER = {
    "program and library loading", "language check", "picture reading", "page rendering", "blank check",
    "orientation gate", "prepare_page", "search_tables_and_text", "collect_engine_results", "late_upside_down",
    "build_text_lines", "assemble_tables", "add_grid_tables", "lay_out_text", "take_pictures", "finish_page",
    "flow_test", "document normalisation", "result and checkpoint files", "searchable preview", "word list",
    "page pool", "other"};

const char* PROBE = "orvanta_bench:runproc";

// A probe on the engine's one process runner (docbase's run_process): its
// call chain says which step started each child.
bool place_probe() {
  const fs::path lib = fs::path(worker_exe).parent_path() / "libdocbase.so";
  const std::string sym = "_ZN7orvanta7docbase11run_processERKSt6vectorINSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEESaIS7_EERKNS0_10RunOptionsE";
  // perf finds the function only by address in a stripped symbol table.
  const std::string nm = "nm -D --defined-only '" + lib.string() + "' | grep ' " + sym + "$' | cut -d' ' -f1";
  FILE* p = popen(nm.c_str(), "r");
  if (!p) return false;
  char buf[64] = {0};
  const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
  pclose(p);
  if (!got) return false;
  std::string addr(buf);
  addr.erase(addr.find_last_not_of("\n ") + 1);
  const std::string cmd = "perf probe -q -d " + std::string(PROBE) + " >/dev/null 2>&1; perf probe -q -x '" +
                          lib.string() + "' -a '" + std::string(PROBE) + "=0x" + addr + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

void remove_probe() { [[maybe_unused]] int rc = std::system(("perf probe -q -d " + std::string(PROBE) + " >/dev/null 2>&1").c_str()); }

void profile_page(const fs::path& work, const Page& page, const Env& env, const Spy& spy, bool probe) {
  const fs::path data = work / ("perf-" + page.label + ".data");
  std::vector<std::string> prefix = {"perf", "record", "-q", "-o", data.string(), "-F", "999", "-e", "cpu-clock",
                                     "-e", "sched:sched_process_fork"};
  if (probe) prefix.insert(prefix.end(), {"-e", PROBE});
  prefix.insert(prefix.end(), {"--call-graph", "dwarf,32768", "--"});
  const WorkerRun run = run_worker(work, page.file, env, "perf-" + page.label, spy, prefix);
  const fs::path script = work / ("perf-" + page.label + ".txt");
  const std::string cmd = "perf script -i '" + data.string() + "' -F comm,pid,tid,period,event,trace,ip,sym > '" +
                          script.string() + "' 2>/dev/null";
  if (!run.m.ok || std::system(cmd.c_str()) != 0) {
    std::printf("\n%s: perf failed\n", page.label.c_str());
    return;
  }
  const auto samples = read_perf_script(script);
  fs::remove(data);

  // Which process belongs to which Tesseract child of the worker: the child
  // a runner call forked, and everything that child forked in turn.
  long worker = 0;
  std::map<long, std::pair<std::string, std::string>> pending;  // thread -> step of its last runner call
  std::map<long, std::pair<std::string, std::string>> step_of_pid;
  std::map<long, long> root_of;  // process -> the worker's child it descends from
  for (const Sample& s : samples) {
    if (!worker && s.event == "cpu-clock") worker = s.pid;
    if (s.event == "sched:sched_process_fork") {
      if (s.pid == worker && pending.count(s.tid)) {
        step_of_pid[s.child] = pending[s.tid];
        root_of[s.child] = s.child;
        pending.erase(s.tid);
      } else if (s.pid == worker) {
        root_of[s.child] = s.child;  // a thread or an unprobed child
      } else if (root_of.count(s.pid)) {
        root_of[s.child] = root_of[s.pid];
      }
    } else if (s.event.find("runproc") != std::string::npos) {
      pending[s.tid] = {step_of(s.frames).first, runner_chain(s.frames)};
    }
  }
  std::map<std::string, StepCost> steps;
  double own_total = 0, tess_total = 0;
  for (const Sample& s : samples) {
    if (s.event != "cpu-clock") continue;
    if (s.pid == worker) {
      const auto [step, fn] = step_of(s.frames);
      steps[step].own += s.seconds;
      steps[step].by_fn[fn] += s.seconds;
      own_total += s.seconds;
    } else if (root_of.count(s.pid)) {
      tess_total += s.seconds;
    }
  }
  // Each child's exact processor time comes from the spy's log, its step
  // from the probe.
  struct Child {
    std::string step, fn;
    TessCall call;
  };
  std::vector<Child> children;
  double spy_total = 0;
  for (const TessCall& c : run.calls) {
    auto it = step_of_pid.find(c.pid);
    Child ch{"(step not seen)", "", c};
    if (it != step_of_pid.end()) ch.step = it->second.first, ch.fn = it->second.second;
    steps[ch.step].tess += c.cpu;
    steps[ch.step].calls += 1;
    spy_total += c.cpu;
    children.push_back(ch);
  }
  const double total = own_total + spy_total;
  std::printf("\n== Where the CPU of one page goes: %s (worker %.2f s by perf samples, Tesseract %.2f s by its "
              "children's own accounting; %.2f s in all, wait4 says %.2f s)\n\n",
              page.label.c_str(), own_total, spy_total, total, run.m.cpu);
  std::printf("%-30s %8s %6s | %5s %8s %6s | %6s\n", "step", "own s", "share", "tess", "tess s", "share", "total");
  std::vector<std::string> order = STEP_ORDER;
  for (const auto& [k, _] : steps)
    if (std::find(order.begin(), order.end(), k) == order.end()) order.push_back(k);
  for (const std::string& k : order) {
    auto it = steps.find(k);
    if (it == steps.end()) continue;
    const StepCost& c = it->second;
    if (c.own < 0.005 && c.calls == 0) continue;
    std::printf("%-30s %8.2f %5.1f%% | %5d %8.2f %5.1f%% | %5.1f%%\n", k.c_str(), c.own, 100 * c.own / total,
                c.calls, c.tess, 100 * c.tess / total, 100 * (c.own + c.tess) / total);
  }
  std::printf("\nThe heaviest engine functions of each step (worker's own time):\n");
  for (const std::string& k : order) {
    auto it = steps.find(k);
    if (it == steps.end() || it->second.own < 0.05) continue;
    std::vector<std::pair<double, std::string>> fns;
    for (const auto& [fn, sec] : it->second.by_fn) fns.push_back({sec, fn});
    std::sort(fns.rbegin(), fns.rend());
    std::printf("  %s:", k.c_str());
    for (size_t i = 0; i < fns.size() && i < 4; ++i)
      if (fns[i].first >= 0.02) std::printf(" %s %.2f s;", fns[i].second.c_str(), fns[i].first);
    std::printf("\n");
  }
  std::printf("\nTesseract children, in the order they started:\n");
  for (const Child& ch : children)
    std::printf("  %6.2f s  %-24s %5ld x %-5ld %s\n            asked by %s\n", ch.call.cpu, ch.step.c_str(),
                ch.call.width, ch.call.height, call_args(ch.call).c_str(), ch.fn.c_str());
  std::fflush(stdout);
}

void profile_section(const fs::path& work, const std::vector<Page>& pages, const Env& plain, const Spy& spy) {
  if (find_program("perf", plain).empty()) {
    std::printf("\n== profile: perf is not installed (left out)\n");
    return;
  }
  const bool probe = place_probe();
  if (!probe) std::printf("\n(no probe on the process runner: the Tesseract children are not given steps)\n");
  // One thread for the image library, so that its work is counted to the
  // step that asked for it rather than to a pool thread of its own.
  Env env = plain;
  env["ORVANTA_CV2_THREADS"] = "1";
  std::printf("\n(profile: the worker without the supervisor's environment, ORVANTA_CV2_THREADS=1)\n");
  for (const Page& p : pages) profile_page(work, p, env, spy, probe);
  if (probe) remove_probe();
}

// ---------------------------------------------------------------- blank

cv::Mat paper(cv::Scalar tone, double noise, int seed) {
  cv::Mat m(3508, 2480, CV_8UC3, tone);
  if (noise > 0) {
    cv::theRNG().state = std::uint64_t(seed) * 7919u + 1u;
    cv::Mat n(m.size(), CV_16SC3);
    cv::randn(n, cv::Scalar::all(0), cv::Scalar::all(noise));
    cv::Mat wide;
    m.convertTo(wide, CV_16SC3);
    wide += n;
    wide.convertTo(m, CV_8UC3);
  }
  return m;
}

void blank_section(const fs::path& work, const Env& sup, const Spy& spy) {
  // Six kinds of blank sheet, twenty of each: clean white, scanner noise,
  // dust, cream and grey paper, noise with dust.
  std::vector<cv::Mat> kinds = {paper({255, 255, 255}, 0, 1), paper({247, 247, 245}, 4, 2),
                                paper({250, 250, 250}, 2, 3), paper({240, 232, 214}, 3, 4),
                                paper({208, 208, 208}, 4, 5), paper({244, 244, 244}, 6, 6)};
  for (int i = 0; i < 40; ++i) {
    cv::Mat& d = kinds[i % 2 ? 2 : 5];
    cv::circle(d, {60 + (i * 977) % 2360, 60 + (i * 1511) % 3390}, 1 + i % 2, cv::Scalar::all(40), cv::FILLED);
  }
  std::vector<cv::Mat> pages;
  for (int i = 0; i < 120; ++i) pages.push_back(kinds[size_t(i % 6)]);
  const fs::path pdf = work / "blank120.pdf";
  {
    std::ofstream(pdf, std::ios::binary) << pagemind::testing::scanned_pdf(pages, 300, 85);
  }
  const WorkerRun r = run_worker(work, pdf, sup, "blank120", spy);
  std::printf("\n== 120 blank 300-dpi pages, one job, the supervisor's environment\n\n");
  std::printf("whole job: wall %.1f s (%.3f s a page), CPU %.1f s (%.3f s a page), peak %ld MB, %zu Tesseract "
              "children%s\n",
              r.m.wall, r.m.wall / 120, r.m.cpu, r.m.cpu / 120, r.m.peak_mb, r.calls.size(), r.m.ok ? "" : "  FAILED");
  for (const TessCall& c : r.calls) std::printf("  %6.2f s  %s\n", c.cpu, call_args(c).c_str());
  std::fflush(stdout);
}

// ---------------------------------------------------------------- scan40

// A PDF of the first `n` pages of `src` repeated.
fs::path repeated_pdf(const fs::path& work, const fs::path& src, int src_pages, int n) {
  const fs::path out = work / ("scan" + std::to_string(n) + ".pdf");
  std::string cmd = "qpdf --empty --pages";
  for (int i = 0; i < n; i += src_pages)
    cmd += " '" + src.string() + "' 1-" + std::to_string(std::min(src_pages, n - i));
  cmd += " -- '" + out.string() + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("qpdf failed: " + cmd);
  return out;
}

int pdf_pages(const fs::path& pdf) {
  FILE* p = popen(("qpdf --show-npages '" + pdf.string() + "'").c_str(), "r");
  if (!p) return 0;
  int n = 0;
  if (std::fscanf(p, "%d", &n) != 1) n = 0;
  pclose(p);
  return n;
}

void scan40_section(const fs::path& work, const fs::path& realdocs, const std::vector<Page>& four, const Env& plain,
                    const Env& sup, const Spy& spy, bool own, bool peer) {
  const fs::path src = realdocs / "multipage.pdf";
  if (!fs::exists(src)) {
    std::printf("\n== scan40: %s is missing (left out)\n", src.c_str());
    return;
  }
  const int n_src = pdf_pages(src);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  Env one_thread = plain;
  one_thread["OMP_THREAD_LIMIT"] = "1";

  std::printf("\n== A 40-page scan (multipage.pdf, %d pages, repeated)\n\n", n_src);
  std::printf("%-60s %9s %9s %8s\n", "work", "CPU s", "wall s", "peak MB");
  auto row = [](const std::string& what, const Measure& m) {
    std::printf("%-60s %9.1f %9.1f %8ld%s\n", what.c_str(), m.cpu, m.wall, m.peak_mb, m.ok ? "" : "  FAILED");
    std::fflush(stdout);
  };
  // Peak memory by page count, and the 40 pages.
  std::map<int, fs::path> pdfs;
  for (int n : {4, 10, 20, 40}) pdfs[n] = repeated_pdf(work, src, n_src, n);
  for (int n : {4, 10, 20, 40}) {
    if (!own) break;
    const WorkerRun r = run_worker(work, pdfs[n], sup, "scan" + std::to_string(n), spy);
    row("worker, " + std::to_string(n) + " pages, supervisor's environment (" + std::to_string(r.calls.size()) +
            " Tesseract children)",
        r.m);
  }
  // The same pages as plain passes, one per core at a time: the pictures
  // rendered once beforehand as the worker renders them (300 dpi).
  if (own) {
    const fs::path png_dir = work / "scan40-png";
    fs::remove_all(png_dir);
    fs::create_directories(png_dir);
    run_all({{"pdftoppm", "-r", "300", "-png", pdfs[40].string(), (png_dir / "p").string()}}, plain);
    std::vector<std::vector<std::string>> cmds;
    for (const auto& e : fs::directory_iterator(png_dir))
      cmds.push_back({spy.real, e.path().string(), "-", "-l", "rus+eng"});
    row("plain tesseract, " + std::to_string(cmds.size()) + " pages, " + std::to_string(cores) +
            " at a time, OMP_THREAD_LIMIT=1",
        run_all(cmds, one_thread, cores));
  }
  if (!peer) return;

  const std::string ocrmypdf = find_program("ocrmypdf", plain);
  if (ocrmypdf.empty()) {
    std::printf("ocrmypdf is not installed (left out)\n");
    return;
  }
  // The 4-page scan: four pages of the corpus as one scanned PDF.
  std::vector<cv::Mat> rgb;
  for (const Page& p : four) {
    cv::Mat bgr = cv::imread(p.file.string(), cv::IMREAD_COLOR);
    cv::Mat m;
    cv::cvtColor(bgr, m, cv::COLOR_BGR2RGB);
    rgb.push_back(m);
  }
  const fs::path scan4 = work / "corpus4.pdf";
  std::ofstream(scan4, std::ios::binary) << pagemind::testing::scanned_pdf(rgb, 300, 90);
  for (const auto& [what, pdf] : std::vector<std::pair<std::string, fs::path>>{{"4-page corpus scan", scan4},
                                                                             {"40 real pages", pdfs[40]}}) {
    row("worker, " + what + ", supervisor's environment", run_worker(work, pdf, sup, "vs-" + pdf.stem().string(), spy).m);
    // A page that already carries text (page 4 of multipage.pdf does) is
    // copied as it is, as the worker reads a trusted text layer; without
    // --skip-text the tool refuses the whole file.
    row("ocrmypdf -j4 --skip-text -l rus+eng, " + what,
        run_all({{ocrmypdf, "-j4", "--skip-text", "-l", "rus+eng", pdf.string(),
                  (work / ("ocrmypdf-" + pdf.stem().string() + ".pdf")).string()}},
                plain));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 3;
  std::set<std::string> only;
  std::set<std::string> profiled = {"prose", "invoice"};
  fs::path work = fs::temp_directory_path() / "orvanta-page-cost-bench";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--reps" && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
    else if (a == "--exe" && i + 1 < argc) worker_exe = fs::absolute(argv[++i]).string();
    else if (a == "--profile" && i + 1 < argc) {
      profiled.clear();
      std::stringstream ss(argv[++i]);
      for (std::string s; std::getline(ss, s, ',');) profiled.insert(s);
    }
    else if (a == "--only" && i + 1 < argc) {
      std::stringstream ss(argv[++i]);
      for (std::string s; std::getline(ss, s, ',');) only.insert(s);
    } else if (!a.empty() && a[0] == '-') {
      // An unknown option is not a folder to fill with work files.
      std::fprintf(stderr,
                   "usage: page_cost_bench [--reps N] [--only pages,profile,blank,scan40,ocrmypdf]\n"
                   "                       [--profile stem,stem...] [--exe path/to/orvanta] [folder]\n");
      return a == "--help" || a == "-h" ? 0 : 2;
    } else work = a;
  }
  auto wanted = [&](const char* s) { return only.empty() || only.count(s); };
  fs::create_directories(work / "home");

  const Env plain = plain_env();
  Spy spy{work / "spy", find_program("tesseract", plain)};
  if (spy.real.empty()) {
    std::fprintf(stderr, "tesseract is not installed\n");
    return 1;
  }
  fs::create_directories(spy.dir);
  fs::remove(spy.dir / "tesseract");
  fs::create_symlink(TESS_SPY_EXE, spy.dir / "tesseract");

  // The corpus is made (or found up to date) by its own program.
  if (run_all({{ORVANTA_SCAN_CORPUS_TOOL, ORVANTA_SCAN_CORPUS_DIR}}, plain).ok == false) {
    std::fprintf(stderr, "the scan corpus could not be made\n");
    return 1;
  }
  const fs::path corpus = ORVANTA_SCAN_CORPUS_DIR;
  const std::vector<Page> pages = {
      {"prose", corpus / "prose.png"},
      {"two columns", corpus / "columns.png"},
      {"table", corpus / "table.png"},
      {"form", corpus / "form.png"},
      {"invoice", corpus / "invoice.png"},
      {"photo: contract", corpus / "contract-photo-1.jpg"},
      {"photo: business letter", corpus / "business-letter-photo-1.jpg"},
      {"photo: waybill (TORG-12)", corpus / "torg12-photo-1.jpg"},
  };

  const auto profile = job::machine_profile();
  const auto plan = job::plan(job::get_mode(std::nullopt, profile), profile);
  const Env sup = job::child_env(plan, plain);
  std::printf("machine: %d cores, %ld MB available; load %s\n", profile.cores, profile.ram_avail_mb, [] {
    double l[1] = {0};
    getloadavg(l, 1);
    static char b[32];
    std::snprintf(b, sizeof b, "%.1f", l[0]);
    return b;
  }());
  std::printf("supervisor's plan: %s; environment:", job::describe(plan).c_str());
  for (const auto& [k, v] : sup)
    if ((k.rfind("ORVANTA_", 0) == 0 || k.rfind("OMP_", 0) == 0) && !plain.count(k))
      std::printf(" %s=%s", k.c_str(), v.c_str());
  std::printf("\n");

  if (wanted("pages")) pages_section(work, pages, plain, sup, spy, reps);
  if (wanted("profile")) {
    std::vector<Page> chosen;
    for (const Page& p : pages)
      if (profiled.count("all") || profiled.count(p.file.stem().string())) chosen.push_back(p);
    // A name with a folder in it is a picture of its own (a real photo).
    for (const std::string& name : profiled)
      if (name.find('/') != std::string::npos) chosen.push_back({fs::path(name).stem().string(), fs::absolute(name)});
    profile_section(work, chosen, plain, spy);
  }
  if (wanted("blank")) blank_section(work, sup, spy);
  if (wanted("scan40") || wanted("ocrmypdf"))
    scan40_section(work, ORVANTA_REALDOCS_DIR, {pages[0], pages[1], pages[2], pages[3]}, plain, sup, spy,
                   wanted("scan40"), wanted("ocrmypdf"));
  return 0;
}
