// Speed of recognition as a user meets it, side by side in one run: the
// worker (`orvanta --worker`) on one scanned A4 page and on a four-page
// scanned PDF, plain `tesseract` with one thread on the same pages, and
// `ocrmypdf -j4` when it is installed; the worker with and without the
// environment the supervisor gives it; everything once on an idle machine (as
// idle as it is) and once beside one busy process per core started here.
//
//   worker_speed_bench [folder for the pages]
//
// Processor time is the children's user + system time (wait4), which a busy
// machine disturbs far less than wall time.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTransform>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orvanta/job/job_dir.hpp"
#include "orvanta/job/perf.hpp"
#include "orvanta/layout/spawn.hpp"

// Draws four synthetic scanned pages, stores them as PNG files and as a one-page and a four-page
// PDF, then times recognition commands on them and prints a table row per measurement. The main
// function prepares the pages and environments first, because both passes, idle and loaded, reuse
// them. Each timed command goes through run_all, which starts children and reaps them by pid;
// worker wraps it with a freshly made job folder. The busy loops of the second pass are children
// too, but waiting by pid keeps their time out of the results.
extern char** environ;

namespace fs = std::filesystem;
using namespace orvanta;

namespace {

// The text ends with a space so that repeated copies join with a gap between sentences.
const char* const PROSE =
    "Настоящий договор заключён между сторонами в соответствии с действующим законодательством и "
    "определяет порядок поставки товаров, их приёмки и оплаты. Поставщик обязуется передать "
    "покупателю товар в количестве и ассортименте, указанных в спецификации, а покупатель обязуется "
    "принять этот товар и оплатить его в сроки, предусмотренные настоящим договором. Качество товара "
    "должно соответствовать требованиям государственных стандартов и технических условий. При "
    "обнаружении недостатков покупатель вправе потребовать замены товара ненадлежащего качества или "
    "соразмерного уменьшения покупной цены. Все споры и разногласия, которые могут возникнуть из "
    "настоящего договора, стороны будут стремиться разрешить путём переговоров. ";

// One A4 page at 300 dpi as a scanner gives it: Russian prose, a slight
// skew, soft edges and grain.
QImage scan_page(int index) {
  // A4 is 210 x 297 mm, so 210 / 25.4 * 300 gives 2480 pixels and 297 / 25.4 * 300 gives 3508.
  QImage page(2480, 3508, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    // The inner block ends the painter before the page is read by the transform below.
    QPainter p(&page);
    QFont f("Liberation Serif");
    // 50 pixels at 300 dpi is 50 / 300 * 72 = 12 points, an ordinary body size.
    f.setPixelSize(50);
    p.setFont(f);
    p.setPen(QColor(30, 30, 30));
    p.drawText(QRectF(250, 220, 1980, 120), Qt::AlignHCenter,
               QString::fromUtf8("Раздел %1. Условия поставки").arg(index + 1));
    QString text;
    for (int i = 0; i < 5; ++i) text += QString::fromUtf8(PROSE);
    p.drawText(QRectF(250, 400, 1980, 2900), Qt::TextWordWrap | Qt::AlignJustify, text);
  }
  QTransform turn;
  // Even pages turn by +0.6 degrees and odd ones by -0.6, so the four-page run holds both
  // directions of skew.
  turn.rotate(0.6 * (index % 2 ? -1 : 1));
  // The result is the bounding box of the turned page, about 2517 x 3534, so it has to be centred
  // on a sheet of the original size. The offsets are negative (about -18 across), which crops the
  // overhang, and the white fill shows in the corners.
  QImage skewed = page.transformed(turn, Qt::SmoothTransformation);
  QImage out(2480, 3508, QImage::Format_RGB32);
  out.fill(Qt::white);
  {
    QPainter p(&out);
    p.drawImage(QPointF((2480 - skewed.width()) / 2.0, (3508 - skewed.height()) / 2.0), skewed);
  }
  // Soft edges: down and up again; grain: a little noise on every pixel.
  out = out.scaled(1860, 2631, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .scaled(2480, 3508, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // A fixed seed for each page gives the same grain on every run, so that timings from different
  // runs compare the same pixels.
  QRandomGenerator rng(7 + index);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      // bounded(17) gives 0 to 16, so the noise is -8 to 8. The clamp matters on white paper: 255
      // + 5 stays 255 instead of overflowing the channel.
      const int n = int(rng.bounded(17)) - 8;
      const int g = std::clamp(qGray(row[x]) + n, 0, 255);
      row[x] = qRgb(g, g, g);
    }
  }
  return out;
}

// Puts each image on its own full A4 page. Resolution, size and margins are set before the painter
// begins, so they hold for the first page too; the painter is declared after the writer and so is
// destroyed first, which finishes the document.
void write_pdf(const fs::path& path, const std::vector<QImage>& pages) {
  QPdfWriter w(QString::fromStdString(path.string()));
  w.setResolution(300);
  w.setPageSize(QPageSize(QPageSize::A4));
  w.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter pdf(&w);
  for (size_t i = 0; i < pages.size(); ++i) {
    // The writer already starts with a page, so a new one is needed only from the second image on.
    if (i) w.newPage();
    pdf.drawImage(QRect(0, 0, w.width(), w.height()), pages[i]);
  }
}

// Returns the first executable match in PATH order, or an empty string when there is none. Empty
// and relative entries are skipped, so the result is always an absolute path.
std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t pos = 0;
  // For "/a:/b" the first pass takes "/a" and moves to position 3, the second finds no colon,
  // takes "/b" and stops. The <= admits a trailing colon, whose empty entry is then skipped.
  while (pos <= dirs.size()) {
    const size_t colon = dirs.find(':', pos);
    const std::string dir = dirs.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    if (!dir.empty() && dir[0] == '/' && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
  return {};
}

// Result of one batch: wall covers the whole batch from first start to last exit, cpu is the sum
// over its children, and ok holds only if every child succeeded.
struct Measure {
  double wall = 0, cpu = 0;
  bool ok = true;
};

// Runs the commands at once, each with its environment; waits for all.
Measure run_all(const std::vector<std::vector<std::string>>& cmds, const std::vector<std::string>& env) {
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<pid_t> pids;
  // One descriptor serves all three streams of every child, so program output cannot mix with the
  // table.
  const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  for (const auto& c : cmds) {
    SpawnSpec s;
    s.program = c[0];
    s.argv = c;
    s.env = env;
    s.stdin_fd = devnull;
    s.stdout_fd = devnull;
    s.stderr_fd = devnull;
    pids.push_back(spawn_child(s));
  }
  ::close(devnull);
  Measure m;
  for (pid_t pid : pids) {
    int st = 0;
    rusage ru{};
    // A signal can interrupt the wait, hence the retry. Waiting in start order does not distort
    // the wall time, since the batch ends only when the last child has been reaped. The usage also
    // includes descendants the child itself waited for.
    while (wait4(pid, &st, 0, &ru) < 0 && errno == EINTR) {
    }
    m.ok = m.ok && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    // Seconds and microseconds are summed apart: 2 + 1 s and 600000 + 700000 us make 4.3 s.
    m.cpu += double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
  }
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return m;
}

std::vector<std::string> env_list(const std::map<std::string, std::string>& env) {
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// The process's environment without the variables the plan sets, so that
// "without the supervisor's environment" means the program's own defaults.
std::map<std::string, std::string> plain_env() {
  std::map<std::string, std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string kv(*e);
    const auto eq = kv.find('=');
    if (eq == std::string::npos) continue;
    // The name ends at the first '=', so a value may contain more of them: "A=b=c" gives A and
    // "b=c".
    const std::string k = kv.substr(0, eq);
    // rfind with position 0 is a prefix test, so every OMP_ and ORVANTA_ variable the caller
    // exported is dropped.
    if (k.rfind("OMP_", 0) == 0 || k.rfind("ORVANTA_", 0) == 0 || k == "OPENBLAS_NUM_THREADS" ||
        k == "MKL_NUM_THREADS")
      continue;
    env[k] = kv.substr(eq + 1);
  }
  return env;
}

// Runs the worker on one PDF in its own job folder, named by the tag. The folder is emptied first,
// otherwise a result.pkl from an earlier run would pass for success below.
Measure worker(const fs::path& dir, const fs::path& pdf, const std::map<std::string, std::string>& env,
               const std::string& tag) {
  const fs::path job = dir / ("job-" + tag);
  fs::remove_all(job);
  fs::create_directories(job);
  job::JobSpec spec;
  spec.src = pdf.string();
  spec.lang = "rus+eng";
  spec.engine = "tesseract";
  job::write_job_spec(job, spec);
  auto e = env;
  e["LOCALAPPDATA"] = (dir / "home").string();
  Measure m = run_all({{ORVANTA_EXE, "--worker", job.string()}}, env_list(e));
  // Exit status 0 alone is not enough: the result file must exist as well.
  m.ok = m.ok && fs::exists(job / "result.pkl");
  return m;
}

// One busy process per core, until the object goes away.
struct BusyLoad {
  // This object owns the processes, and its destructor kills them, so it must not be copied; main
  // builds it in place.
  std::vector<pid_t> pids;
  explicit BusyLoad(int n) {
    for (int i = 0; i < n; ++i) {
      SpawnSpec s;
      s.program = "/bin/sh";
      s.argv = {"sh", "-c", "while :; do :; done"};
      s.env = environment_with({});
      pids.push_back(spawn_child(s));
    }
  }
  ~BusyLoad() {
    // All are signalled before any is waited for, so the load stops at once; the second loop then
    // reaps them so no zombies stay.
    for (pid_t p : pids) kill(p, SIGKILL);
    for (pid_t p : pids) waitpid(p, nullptr, 0);
  }
};

// The one-minute load average, or 0 if the system call leaves the value unset.
double loadavg() {
  double l[1] = {0};
  getloadavg(l, 1);
  return l[0];
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the application object, which picks its platform on construction. The last
  // argument 0 keeps a value the user has already set.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "orvanta-speed-bench";
  fs::create_directories(dir);
  const std::string tess = find_program("tesseract");
  const std::string ocrmypdf = find_program("ocrmypdf");
  if (tess.empty()) {
    std::fprintf(stderr, "tesseract is not installed\n");
    return 1;
  }

  std::vector<QImage> pages;
  std::vector<fs::path> pngs;
  for (int i = 0; i < 4; ++i) {
    pages.push_back(scan_page(i));
    pngs.push_back(dir / ("page" + std::to_string(i + 1) + ".png"));
    pages.back().save(QString::fromStdString(pngs.back().string()));
  }
  const fs::path one = dir / "one.pdf", four = dir / "four.pdf";
  write_pdf(one, {pages[0]});
  write_pdf(four, pages);

  const auto profile = job::machine_profile();
  const auto plan = job::plan(job::get_mode(std::nullopt, profile), profile);
  const auto plain = plain_env();
  // Built on the cleaned environment, so the two worker rows differ only by what child_env
  // changes.
  const auto supervised = job::child_env(plan, plain);
  auto one_thread = plain;
  one_thread["OMP_THREAD_LIMIT"] = "1";
  auto plan_threads = plain;
  plan_threads["OMP_THREAD_LIMIT"] = std::to_string(plan.threads);

  std::printf("plan: %s (page slots %d); cores %d\n", job::describe(plan).c_str(), plan.page_slots, profile.cores);
  std::printf("ocrmypdf: %s\n\n", ocrmypdf.empty() ? "not installed (column left out)" : ocrmypdf.c_str());
  std::printf("%-58s %-7s %9s %9s\n", "work", "load", "CPU s", "wall s");

  auto row = [](const std::string& what, const std::string& load, const Measure& m) {
    std::printf("%-58s %-7s %9.1f %9.1f%s\n", what.c_str(), load.c_str(), m.cpu, m.wall, m.ok ? "" : "  FAILED");
    // Runs are long, so each row is flushed to appear at once even when the output goes to a pipe.
    std::fflush(stdout);
  };
  // hardware_concurrency may return 0 when the count is unknown; at least one busy process is
  // started then.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (bool loaded : {false, true}) {
    // Lives for one pass of the loop, so the busy processes end with the loaded pass, also when it
    // is left early.
    std::optional<BusyLoad> busy;
    if (loaded) {
      busy.emplace(int(cores));
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    char load[32];
    // Taken once per pass, so all its rows carry the same label: a load of 2.6 reads "busy 3" in
    // the loaded pass.
    std::snprintf(load, sizeof load, "%s%.0f", loaded ? "busy " : "", loadavg());
    // The second argument is the output base name; the number keeps the four simultaneous runs
    // from writing to one file.
    auto tess_cmd = [&](const fs::path& png, int i) {
      return std::vector<std::string>{tess, png.string(), (dir / ("out" + std::to_string(i))).string(),
                                      "-l", "rus+eng"};
    };
    row("tesseract, 1 page, OMP_THREAD_LIMIT=1", load, run_all({tess_cmd(pngs[0], 0)}, env_list(one_thread)));
    row("worker, 1 page", load, worker(dir, one, plain, "1p"));
    row("worker, 1 page, supervisor's environment", load, worker(dir, one, supervised, "1p-sup"));
    std::vector<std::vector<std::string>> four_cmds;
    for (int i = 0; i < 4; ++i) four_cmds.push_back(tess_cmd(pngs[size_t(i)], i));
    row("tesseract, 4 pages at once, OMP_THREAD_LIMIT=1", load, run_all(four_cmds, env_list(one_thread)));
    row("worker, 4 pages, supervisor's environment (plan's slots)", load, worker(dir, four, supervised, "4p-sup"));
    {
      auto e = supervised;
      e["OMP_THREAD_LIMIT"] = "1";
      e["OMP_NUM_THREADS"] = "1";
      row("worker, 4 pages, same with OMP_THREAD_LIMIT=1", load, worker(dir, four, e, "4p-omp1"));
    }
    if (!ocrmypdf.empty()) {
      row("ocrmypdf -j4 --force-ocr -l rus+eng, 4 pages", load,
          run_all({{ocrmypdf, "-j4", "--force-ocr", "-l", "rus+eng", four.string(), (dir / "ocrmypdf.pdf").string()}},
                  env_list(plain)));
      row("ocrmypdf, same with OMP_THREAD_LIMIT=" + std::to_string(plan.threads), load,
          run_all({{ocrmypdf, "-j4", "--force-ocr", "-l", "rus+eng", four.string(), (dir / "ocrmypdf2.pdf").string()}},
                  env_list(plan_threads)));
    }
  }
  // A failed run shows as FAILED in its row and does not change the exit status.
  return 0;
}
