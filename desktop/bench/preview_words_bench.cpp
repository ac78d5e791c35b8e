// How much of the recognised text a user can find in the searchable preview:
// each file goes through the program's real worker (`orvanta --worker`), then
// the words of the result are looked up among the words `pdftotext` reads
// from preview.pdf, and `qpdf --check` judges the file. A benchmark: it
// prints figures and asserts nothing.
//
//   preview_words_bench [--engine E] [--lang L] [--keep DIR] [--missing] [--program EXE] FILE...
//
// "share" counts every word of the result (a word recognised twice must be
// found twice), "distinct" each different word once. --missing also lists,
// per file, the words of the result that the preview lacks; --program runs
// another build of the program (to compare before and after a change).
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orvanta/job/job_dir.hpp"
#include "orvanta/layout/page_file.hpp"
#include "orvanta/layout/text.hpp"

namespace fs = std::filesystem;

namespace {

struct Run {
  int exit_code = -1;
  std::string out;
};

Run run(const QString& program, const QStringList& args, int timeout_ms, const QString& home = {}) {
  QProcess p;
  if (!home.isEmpty()) {
    // The worker's logs go to a folder of the run, not the user's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LOCALAPPDATA", home);
    p.setProcessEnvironment(env);
  }
  p.start(program, args);
  Run r;
  if (!p.waitForFinished(timeout_ms)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput().toStdString();
  return r;
}

// A word without the punctuation around it; letters and digits inside stay.
std::string core(const std::string& token) {
  const std::u32string t = orvanta::text::to_u32(token);
  size_t a = 0, b = t.size();
  while (a < b && !orvanta::text::is_alnum(t[a])) ++a;
  while (b > a && !orvanta::text::is_alnum(t[b - 1])) --b;
  return orvanta::text::to_utf8(t.substr(a, b - a));
}

std::map<std::string, int> word_counts(const std::string& text) {
  std::map<std::string, int> out;
  for (const auto& tok : orvanta::text::split_ws(text)) {
    const std::string w = core(tok);
    if (!w.empty()) ++out[w];
  }
  return out;
}

// The recognised text of the pages: paragraphs, table cells, form cells; no
// page headings or picture marks.
std::string result_text(const std::vector<orvanta::LayoutPage>& pages) {
  std::string out;
  for (const auto& page : pages) {
    for (const auto& e : page.elements) {
      if (auto p = orvanta::element_as<orvanta::Paragraph>(e)) {
        out += p->text + "\n";
      } else if (auto t = orvanta::element_as<orvanta::Table>(e)) {
        for (const auto& row : t->rows)
          for (const auto& cell : row) out += cell + "\n";
      } else if (auto f = orvanta::element_as<orvanta::FormTable>(e)) {
        for (const auto& c : f->cells) {
          if (c.lines.empty()) out += c.text + "\n";
          for (const auto& l : c.lines) out += l.text + "\n";
        }
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::string engine = "tesseract", lang = "rus";
  std::optional<fs::path> keep;
  bool list_missing = false;
  QString program = QCoreApplication::applicationDirPath() + "/orvanta";
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--engine" && i + 1 < argc) engine = argv[++i];
    else if (a == "--lang" && i + 1 < argc) lang = argv[++i];
    else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    else if (a == "--missing") list_missing = true;
    else if (a == "--program" && i + 1 < argc) program = QString::fromLocal8Bit(argv[++i]);
    else files.push_back(a);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: preview_words_bench [--engine E] [--lang L] [--keep DIR] [--missing] FILE...\n");
    return 2;
  }
  QTemporaryDir tmp;
  std::printf("%-32s %6s %7s %6s %8s %9s %s\n", "file", "state", "words", "found", "share", "distinct", "qpdf");
  long all_words = 0, all_found = 0, all_kinds = 0, all_kinds_found = 0;
  for (size_t k = 0; k < files.size(); ++k) {
    const fs::path src = fs::absolute(files[k]);
    const fs::path job = (keep ? *keep : fs::path(tmp.path().toStdString())) / ("job" + std::to_string(k + 1));
    fs::remove_all(job);
    fs::create_directories(job);
    orvanta::job::JobSpec spec;
    spec.src = src.string();
    spec.lang = lang;
    spec.engine = engine;
    orvanta::job::write_job_spec(job, spec);
    run(program, {"--worker", QString::fromStdString(job.string())}, 3600 * 1000, tmp.path() + "/home");
    const auto status = orvanta::job::read_json_object(job / "status.json");
    const std::string state = status.value("state", "?");
    long words = 0, found = 0, kinds = 0, kinds_found = 0;
    std::string qpdf = "-", missing;
    if (fs::exists(job / "result.pkl") && fs::exists(job / "preview.pdf")) {
      const auto pages = orvanta::load_pages(job / "result.pkl");
      const auto wanted = word_counts(result_text(pages));
      const auto seen =
          word_counts(run("pdftotext", {QString::fromStdString((job / "preview.pdf").string()), "-"}, 120000).out);
      for (const auto& [w, n] : wanted) {
        words += n;
        const auto it = seen.find(w);
        const int got = it == seen.end() ? 0 : std::min(n, it->second);
        found += got;
        ++kinds;
        kinds_found += got > 0 ? 1 : 0;
        if (got < n) missing += " «" + w + "»" + (n - got > 1 ? "×" + std::to_string(n - got) : "");
      }
      qpdf = run("qpdf", {"--check", QString::fromStdString((job / "preview.pdf").string())}, 120000).exit_code == 0
                 ? "ok"
                 : "FAIL";
    }
    all_words += words;
    all_found += found;
    all_kinds += kinds;
    all_kinds_found += kinds_found;
    std::printf("%-32s %6s %7ld %6ld %7.1f%% %8.1f%% %s\n", src.filename().string().c_str(), state.c_str(), words,
                found, words ? 100.0 * found / words : 0.0, kinds ? 100.0 * kinds_found / kinds : 0.0, qpdf.c_str());
    if (list_missing && !missing.empty()) std::printf("  missing:%s\n", missing.c_str());
    std::fflush(stdout);
  }
  std::printf("%-32s %6s %7ld %6ld %7.1f%% %8.1f%%\n", "all", "", all_words, all_found,
              all_words ? 100.0 * all_found / all_words : 0.0,
              all_kinds ? 100.0 * all_kinds_found / all_kinds : 0.0);
  return 0;
}
