// Hostile, huge and damaged input files, made small on the spot, each with
// what the worker, the page patch tool and the window's page counter must
// make of it; and a child-process runner that reads the child's peak memory
// and time from its own accounting (wait4). Shared by the test that checks
// the outcomes and the benchmark that prints the figures.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "orvanta/job/job_dir.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/page_file.hpp"
#include "orvanta/layout/spawn.hpp"
#include "orvanta/testing/raw_files.hpp"

namespace hostile {

namespace fs = std::filesystem;

// What one input must give.
struct Case {
  std::string name;               // the file's name in the folder
  std::string lang = "rus";
  bool block_job_folder = false;  // the job folder takes no file
  // The worker.
  std::string state;              // "done" or "error"; empty: no status at all
  int exit_code = 0;
  size_t pages = 0;               // pages of the result (done only)
  std::vector<std::string> words; // in the result's text
  std::string notice;             // the start of the one notice; empty: none
  std::string error;              // the whole status error
  // The page patch tool's preview: the start of the OK line, or the ERR line.
  std::string inkpatch_ok;
  std::string inkpatch_err;
  // The window's page counter.
  int count = 1;
};

inline void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

using orvanta::testing::pdf_of_objects;

// A digital page with a line of text (object 3, its content 4, font 5) under
// the page tree `tree` (object 2); `extra` objects follow from 6 on.
inline std::string text_page_pdf(const std::string& tree, const std::string& page_keys,
                                 const std::vector<std::string>& extra = {}) {
  const std::string content = "BT /F1 14 Tf 72 700 Td (Hostile input keeps its words readable) Tj ET";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", tree,
      "<< /Type /Page /Parent 2 0 R " + page_keys + " /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  objects.insert(objects.end(), extra.begin(), extra.end());
  return pdf_of_objects(objects);
}

inline const char* const A4 = "/MediaBox [0 0 595 842]";

// Russian text drawn black on white, `px` pixels high.
inline QImage text_band(int w, int h, int px, const char* text) {
  QImage img(w, h, QImage::Format_Grayscale8);
  img.fill(255);
  QPainter p(&img);
  QFont f("Liberation Serif");
  f.setPixelSize(px);
  p.setFont(f);
  p.setPen(Qt::black);
  p.drawText(QPointF(px, h * 0.7), QString::fromUtf8(text));
  return img;
}

// A grey PNG, white, with `band` drawn from row `top`; written row by row.
inline std::string streamed_png(int w, int h, const QImage& band, int top) {
  return orvanta::testing::streamed_png(w, h, PNG_COLOR_TYPE_GRAY, false, [&](int y, std::vector<unsigned char>& row) {
    if (y >= top && y < top + band.height()) {
      std::copy_n(band.constScanLine(y - top), std::min<size_t>(row.size(), size_t(band.width())), row.begin());
      std::fill(row.begin() + std::min<long>(long(row.size()), band.width()), row.end(), 255);
    } else {
      std::fill(row.begin(), row.end(), 255);
    }
  });
}

// Writes the inputs into `dir` and says what each must give.
inline std::vector<Case> make_inputs(const fs::path& dir) {
  std::vector<Case> cases;
  const std::string words = "Hostile";
  const std::string vast_size = "352,8 × 352,8 м";

  // 1. A page tree that claims two billion pages over one.
  write_bytes(dir / "claimed.pdf", text_page_pdf("<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>", A4));
  cases.push_back({"claimed.pdf", "rus", false, "done", 0, 1, {words},
                   "Файл повреждён: список страниц испорчен — найдено страниц: 1 (заявлено: 2147483647).", "", "OK 1 ",
                   "", 1});
  // 2. A MediaBox of a million points a side.
  write_bytes(dir / "vast.pdf",
              text_page_pdf("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "/MediaBox [0 0 1000000 1000000]"));
  cases.push_back({"vast.pdf", "rus", false, "done", 0, 1, {"слишком велика для распознавания"},
                   "Страница 1 слишком велика для распознавания — вместо неё страница с пометкой.", "", "",
                   "ERR Страница 1 файла «vast.pdf» слишком велика для обработки: " + vast_size + "\n", 1});
  // 3. A white 30000 x 30000 PNG of under a megabyte, with a line of text.
  write_bytes(dir / "huge.png",
              streamed_png(30000, 30000, text_band(30000, 1200, 600, "Поставщик обязуется передать товар"), 6000));
  cases.push_back({"huge.png", "rus", false, "done", 0, 1, {"Поставщик"}, "", "", "OK 1 ", "", 1});
  // 4. 120 blank pages.
  {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < 120; ++i) {
      kids += std::to_string(3 + i) + " 0 R ";
      objects.push_back(std::string("<< /Type /Page /Parent 2 0 R ") + A4 + " >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 120 >>";
    write_bytes(dir / "blank120.pdf", pdf_of_objects(objects));
    cases.push_back({"blank120.pdf", "rus", false, "done", 0, 120, {}, "", "", "OK 120 ", "", 120});
  }
  // 5. A TIFF of three frames; only the first is read.
  {
    std::vector<cv::Mat> frames;
    for (const char* t : {"Первый лист договора", "Второй лист", "Третий лист"}) {
      const QImage band = text_band(1240, 1754, 48, t);
      frames.push_back(cv::Mat(band.height(), band.width(), CV_8UC1, const_cast<uchar*>(band.constBits()),
                               size_t(band.bytesPerLine()))
                           .clone());
    }
    cv::imwritemulti((dir / "frames.tif").string(), frames);
    cases.push_back({"frames.tif", "rus", false, "done", 0, 1, {"Первый"},
                     "В файле 3 кадра — распознан только первый.", "", "OK 1 ", "", 1});
  }
  // 6. A job folder that takes no file.
  write_bytes(dir / "blocked.pdf", text_page_pdf("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", A4));
  cases.push_back({"blocked.pdf", "rus", true, "", orvanta::job::RC_JOB_DIR, 0, {}, "", "", "OK 1 ", "", 1});
  // 7. Bytes a mail gateway put before the header; an empty file.
  write_bytes(dir / "mailed.pdf", "X-Scanned-By: gateway\r\n\r\n" +
                                      text_page_pdf("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", A4));
  cases.push_back({"mailed.pdf", "rus", false, "done", 0, 1, {words}, "", "", "OK 1 ", "", 1});
  write_bytes(dir / "empty.pdf", "");
  cases.push_back({"empty.pdf", "rus", false, "error", orvanta::job::RC_ERROR, 0, {}, "", "Файл пуст: «empty.pdf»", "",
                   "ERR Файл пуст: «empty.pdf»\n", 0});
  // 8. A page tree with a loop, its first page readable.
  write_bytes(dir / "loop.pdf", text_page_pdf("<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>", A4,
                                              {"<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 2 >>"}));
  cases.push_back({"loop.pdf", "rus", false, "done", 0, 1, {words},
                   "Файл повреждён: список страниц испорчен — найдено страниц: 1 (заявлено: 3).", "", "OK 1 ", "", 1});
  // A tree that lists one subtree twice on every level: a billion leaves.
  write_bytes(dir / "shared.pdf",
              text_page_pdf("<< /Type /Pages /Kids [6 0 R 6 0 R] /Count 1073741824 >>", A4,
                            {"<< /Type /Pages /Kids [7 0 R 7 0 R] /Count 536870912 >>",
                             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}));
  cases.push_back({"shared.pdf", "rus", false, "done", 0, 1, {words},
                   "Файл повреждён: список страниц испорчен — найдено страниц: 1 (заявлено: 1073741824).", "", "OK 1 ",
                   "", 1});
  // 9. Messages that used to come in English: an unknown language, a file that
  // is neither a PDF nor a picture.
  write_bytes(dir / "language.pdf", text_page_pdf("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", A4));
  cases.push_back({"language.pdf", "rus+zzz", false, "error", orvanta::job::RC_ERROR, 0, {}, "",
                   "Не удалось распознать «language.pdf»: для языка «zzz» не установлены данные распознавания — "
                   "выберите другой язык.",
                   "OK 1 ", "", 1});
  write_bytes(dir / "letter.pdf", "This is a letter, not a PDF.\n");
  cases.push_back({"letter.pdf", "rus", false, "error", orvanta::job::RC_ERROR, 0, {}, "",
                   "Не удалось открыть изображение «letter.pdf»: это не PDF и не картинка известного вида", "",
                   "ERR Файл «letter.pdf» повреждён или это не PDF\n", 1});
  // 10. A poster of 250 x 500 inches (UserUnit 10): drawn within the cap.
  write_bytes(dir / "poster.pdf", text_page_pdf("<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                "/MediaBox [0 0 1800 3600] /UserUnit 10"));
  cases.push_back({"poster.pdf", "rus", false, "done", 0, 1, {}, "", "", "OK 1 ", "", 1});
  return cases;
}

// ------------------------------------------------------------------ running

struct ChildRun {
  int exit_code = -1;
  bool timed_out = false;
  double seconds = 0;    // wall time
  double cpu = 0;        // user + system time of the child
  long peak_mb = 0;      // the child's peak resident memory
};

// Runs the program with the environment changes, its output into `log`,
// killed after `timeout_s`; waits with wait4 for its accounting. The peak
// counts the starting process's own memory too, which the child shared until
// it executed the program: measured figures come from a small process that
// starts the program (see the benchmark).
inline ChildRun run_measured(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                             const fs::path& log, double timeout_s) {
  ChildRun r;
  orvanta::SpawnSpec s;
  s.program = argv.at(0);
  s.argv = argv;
  s.env = orvanta::environment_with(env);
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  s.stdin_fd = in;
  s.stdout_fd = out;
  s.stderr_fd = out;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = orvanta::spawn_child(s);
  ::close(out);
  ::close(in);
  int status = 0;
  rusage ru{};
  while (true) {
    const pid_t w = wait4(pid, &status, WNOHANG, &ru);
    if (w == pid) break;
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() > timeout_s) {
      r.timed_out = true;
      ::kill(pid, SIGKILL);
      wait4(pid, &status, 0, &ru);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  r.peak_mb = ru.ru_maxrss / 1024;
  return r;
}

// What the worker left in its job folder.
struct WorkerOutcome {
  ChildRun run;
  nlohmann::ordered_json status;
  std::vector<orvanta::LayoutPage> pages;
  std::string text;  // the result as plain text
};

// How a child is run and measured: run_measured, or the benchmark's own.
using Runner = std::function<ChildRun(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                      const fs::path& log, double timeout_s)>;

inline WorkerOutcome run_worker(const std::string& exe, const fs::path& dir, const Case& c, double timeout_s,
                                const Runner& runner = run_measured) {
  const fs::path job = dir / ("job-" + c.name);
  fs::remove_all(job);
  fs::create_directories(job);
  orvanta::job::JobSpec spec;
  spec.src = (dir / c.name).string();
  spec.lang = c.lang;
  orvanta::job::write_job_spec(job, spec);
  if (c.block_job_folder) fs::create_directories(job / "status.json.tmp");
  WorkerOutcome o;
  o.run = runner({exe, "--worker", job.string()}, {"LOCALAPPDATA=" + (dir / "home").string()},
                 dir / ("worker-" + c.name + ".log"), timeout_s);
  o.status = orvanta::job::read_json_object(job / "status.json");
  if (fs::exists(job / "result.pkl")) {
    o.pages = orvanta::load_pages(job / "result.pkl");
    o.text = orvanta::layout_to_preview_text(o.pages);
  }
  return o;
}

// The patch tool's preview of the first page: its exit code and its lines.
struct ToolOutcome {
  ChildRun run;
  std::string out;
  std::string err;
};

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline ToolOutcome run_inkpatch(const std::string& exe, const fs::path& dir, const Case& c, double timeout_s,
                                const Runner& runner = run_measured) {
  ToolOutcome o;
  const fs::path out = dir / ("ink-" + c.name);
  const fs::path log = dir / ("ink-" + c.name + ".log");
  const fs::path err = dir / ("ink-" + c.name + ".err");
  // Standard output and error apart: the tool's contract is one line on each.
  o.run = runner({"/bin/sh", "-c", "exec \"$0\" preview \"$1\" \"$2\" 0 800 2>\"$3\"", exe,
                  (dir / c.name).string(), out.string(), err.string()},
                 {}, log, timeout_s);
  o.out = read_text(log);
  o.err = read_text(err);
  return o;
}

}  // namespace hostile
