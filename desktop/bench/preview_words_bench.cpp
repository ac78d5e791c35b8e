// How well a user reads the searchable preview: each file goes through the
// program's real worker (`orvanta --worker`), and every page of preview.pdf is
// judged beside `tesseract <picture> - pdf` (and `ocrmypdf`, when installed)
// on the same picture in the same run. A benchmark: it prints figures and
// asserts nothing.
//
//   preview_words_bench [--engine E] [--lang L] [--keep DIR [--reuse]] [--missing] [--program EXE]
//                       [--corpus DIR] [--truth FILE[:PAGE]=TEXT]... FILE...
//
// Per page:
//   CER       character error rate of what `pdftotext` reads, in its reading
//             order, against the page's true text (white space runs read as
//             one blank); "-" where the true text is not known
//   tess      the same for Tesseract's own PDF of the page picture, read at
//             the resolution the program read it at
//   ocrmypdf  the same for ocrmypdf's PDF ("-" when it is not installed)
//   IoU       words of the layer whose box covers their printed word with
//             IoU >= 0.5, of the layer words that are printed on the page; the
//             printed word is the word of the same text that Tesseract finds on
//             the preview page's picture, as wide as its letters and as tall as
//             its line's type (ascenders to descenders) at that place (no
//             taller than the page's usual type where Tesseract joined a line
//             across a ruled table's rows, its type half as tall again as
//             its words' ink); a word read with more or fewer marks around
//             it than its printed word is also judged by the part of each
//             box its letters take, every character counted as wide, and
//             keeps the better figure; a layer
//             word without a printed word of its text near it (within three of
//             its heights, give or take its length across) is not judged:
//             Tesseract did not read that word there, whatever it read elsewhere
//   tIoU      the same for Tesseract's own PDF
//   words     share of the result's words that `pdftotext -bbox` finds in the
//             page's layer (a word recognised twice must be found twice)
//   qpdf      `qpdf --check` of the whole preview
//
// --corpus DIR takes the scan-like corpus built by pagemind_scan_corpus: its
// pages (documents as their PDF) are added to the files and its expected text
// is the true text (a form's in its document's order, as pagemind's quality
// bench takes it). A picture's true text is also read from a .txt file of
// the same name beside it; --truth names it for a file or one page of it.
// --missing lists, per page, the result's words that the preview lacks and
// the layer words that miss their printed word (with their best IoU);
// --program runs another build of the program (to compare before and after).
// --reuse judges the jobs kept in --keep DIR by an earlier run as they stand,
// without running the worker or Tesseract again: a preview re-written from
// the same result by another build is judged on the same recognition.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvanta/job/job_dir.hpp"
#include "orvanta/layout/page_file.hpp"
#include "orvanta/layout/text.hpp"
#include "orvanta/testing/edit_distance.hpp"

namespace fs = std::filesystem;

namespace {

struct Run {
  int exit_code = -1;
  std::string out;
};

Run run(const QString& program, const QStringList& args, int timeout_ms, const QString& home = {}) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Every Tesseract child reads with one thread, as the program's own do.
  env.insert("OMP_THREAD_LIMIT", "1");
  // The worker's logs go to a folder of the run, not the user's.
  if (!home.isEmpty()) env.insert("LOCALAPPDATA", home);
  p.setProcessEnvironment(env);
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

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

bool on_path(const QString& program) {
  return QProcess::execute("sh", {"-c", "command -v " + program + " >/dev/null"}) == 0;
}

// ------------------------------------------------------------------ text

// Where a word's letters and digits begin and end among its code points:
// the punctuation around it left out, what stands inside kept.
std::pair<size_t, size_t> core_span(const std::u32string& t) {
  size_t a = 0, b = t.size();
  while (a < b && !orvanta::text::is_alnum(t[a])) ++a;
  while (b > a && !orvanta::text::is_alnum(t[b - 1])) --b;
  return {a, b};
}

// A word without the punctuation around it; letters and digits inside stay.
std::string core(const std::string& token) {
  const std::u32string t = orvanta::text::to_u32(token);
  const auto [a, b] = core_span(t);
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

// The recognised text of a page: paragraphs, table cells, form cells; no
// page headings or picture marks.
std::string result_text(const orvanta::LayoutPage& page) {
  std::string out;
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
  return out;
}

// Character error rate of what a reader reads against the true text.
double cer(const std::string& truth, const std::string& read) {
  using orvanta::testing::norm;
  const auto a = norm(truth), b = norm(read);
  return a.empty() ? (b.empty() ? 0.0 : 1.0) : double(orvanta::testing::edit_distance(a, b)) / double(a.size());
}

std::string unescape_xml(std::string s) {
  static const std::pair<const char*, const char*> ents[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : ents) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + std::string(to).size()))
      s.replace(at, std::string(from).size(), to);
  }
  return s;
}

std::string strip_tags(const std::string& s) {
  std::string out;
  bool in_tag = false;
  for (char c : s) {
    if (c == '<') in_tag = true;
    else if (c == '>') in_tag = false;
    else if (!in_tag) out += c;
  }
  return out;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// --------------------------------------------------------- word boxes

// A word and its box as a share of the page's width and height (top left
// origin), so that boxes from pictures and from PDF pages compare.
struct BoxWord {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::string word;  // core(), lower case
  // How many marks stand before and after its letters and digits as read, and
  // where those begin and end across the box, as a share of its width, every
  // character taken as wide as the others.
  size_t before = 0, after = 0;
  double from = 0, to = 1;
};

BoxWord box_word(double x1, double y1, double x2, double y2, const std::string& token) {
  const std::u32string t = orvanta::text::to_u32(orvanta::text::lower(token));
  const auto [a, b] = core_span(t);
  BoxWord w{x1, y1, x2, y2, orvanta::text::to_utf8(t.substr(a, std::max(a, b) - a))};
  if (a < b) {
    w.before = a;
    w.after = t.size() - b;
    w.from = double(a) / double(t.size());
    w.to = double(b) / double(t.size());
  }
  return w;
}

// The part of a word's box its letters and digits take.
BoxWord letters_of(BoxWord w) {
  const double width = w.x2 - w.x1;
  w.x2 = w.x1 + width * w.to;
  w.x1 += width * w.from;
  return w;
}

double number_after(const std::string& s, const std::string& key, size_t from = 0) {
  const size_t at = s.find(key, from);
  return at == std::string::npos ? 0.0 : std::atof(s.c_str() + at + key.size());
}

// Words of `pdftotext -bbox` of one page.
std::vector<BoxWord> layer_words(const fs::path& pdf, int page) {
  const std::string html =
      run("pdftotext",
          {"-bbox", "-f", QString::number(page), "-l", QString::number(page), q(pdf), "-"}, 120000)
          .out;
  std::vector<BoxWord> out;
  const double w = number_after(html, "<page width=\""), h = number_after(html, "height=\"", html.find("<page"));
  if (w <= 0 || h <= 0) return out;
  for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    const size_t gt = html.find('>', at), end = html.find("</word>", at);
    if (gt == std::string::npos || end == std::string::npos) break;
    const std::string tag = html.substr(at, gt - at);
    BoxWord b = box_word(number_after(tag, "xMin=\"") / w, number_after(tag, "yMin=\"") / h,
                         number_after(tag, "xMax=\"") / w, number_after(tag, "yMax=\"") / h,
                         unescape_xml(html.substr(gt + 1, end - gt - 1)));
    if (!b.word.empty()) out.push_back(std::move(b));
  }
  return out;
}

// The printed words of a picture as Tesseract's hOCR finds them: each as wide
// as its letters and as tall as its line's type at the word's middle, from
// the top of the ascenders to the bottom of the descenders. The hOCR is kept
// in `cache` and read from there when a reused job already holds it.
std::vector<BoxWord> printed_words(const fs::path& picture, const std::string& lang, int width, int height,
                                   const fs::path& cache) {
  std::string hocr = read_file(cache);
  if (hocr.empty()) {
    hocr = run("tesseract", {q(picture), "-", "-l", QString::fromStdString(lang), "--dpi", "300", "hocr"}, 600000).out;
    std::ofstream(cache, std::ios::binary) << hocr;
  }
  struct Line {
    double x0 = 0, y1 = 0, slope = 0, offset = 0, size = 0, desc = 0;
  };
  struct Word {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::string token;
    size_t line = 0;  // 0: none, else lines[line - 1]
  };
  std::vector<Line> lines;
  std::vector<Word> words;
  for (size_t at = hocr.find("<span class='"); at != std::string::npos; at = hocr.find("<span class='", at + 1)) {
    const size_t gt = hocr.find('>', at);
    if (gt == std::string::npos) break;
    const std::string tag = hocr.substr(at, gt - at);
    const size_t title = tag.find("title=");
    if (title == std::string::npos) continue;
    const std::string t = tag.substr(title);
    std::istringstream bbox(t.substr(t.find("bbox ") + 5));
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bbox >> x0 >> y0 >> x1 >> y1;
    if (tag.find("class='ocrx_word'") == std::string::npos) {
      if (t.find("baseline ") == std::string::npos) continue;
      std::istringstream base(t.substr(t.find("baseline ") + 9));
      Line line;
      base >> line.slope >> line.offset;
      line.x0 = x0;
      line.y1 = y1;
      line.size = number_after(t, "x_size ");
      line.desc = number_after(t, "x_descenders ");
      lines.push_back(line);
      continue;
    }
    const size_t end = hocr.find("</span>", gt);
    if (end == std::string::npos) break;
    const std::string token = unescape_xml(strip_tags(hocr.substr(gt + 1, end - gt - 1)));
    if (!core(token).empty()) words.push_back({x0, y0, x1, y1, token, lines.size()});
  }
  // A line Tesseract joined across the rows of a ruled table has its type's
  // height read from the rules and rows it spans, far taller than its words'
  // own ink: its words stand on its baseline no taller than the page's usual
  // type.
  std::vector<double> sizes, descs;
  for (const auto& l : lines)
    if (l.size > 0) sizes.push_back(l.size), descs.push_back(l.desc);
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  const double usual_size = median(sizes), usual_desc = median(descs);
  std::vector<std::vector<double>> ink_heights(lines.size());
  for (const auto& w : words)
    if (w.line > 0) ink_heights[w.line - 1].push_back(w.y1 - w.y0);
  std::vector<BoxWord> out;
  for (const auto& w : words) {
    double top = w.y0, bottom = w.y1;
    if (w.line > 0 && lines[w.line - 1].size > 0) {
      const Line& line = lines[w.line - 1];
      double size = line.size, desc = line.desc;
      if (line.size + line.desc > 1.5 * median(ink_heights[w.line - 1])) {
        size = std::min(size, usual_size);
        desc = std::min(desc, usual_desc);
      }
      const double base = line.y1 + line.offset + line.slope * ((w.x0 + w.x1) / 2.0 - line.x0);
      top = base - size;
      bottom = base + desc;
    }
    out.push_back(box_word(w.x0 / width, top / height, w.x1 / width, bottom / height, w.token));
  }
  return out;
}

double iou(const BoxWord& a, const BoxWord& b) {
  const double ix = std::min(a.x2, b.x2) - std::max(a.x1, b.x1), iy = std::min(a.y2, b.y2) - std::max(a.y1, b.y1);
  if (ix <= 0 || iy <= 0) return 0.0;
  const double inter = ix * iy;
  return inter / ((a.x2 - a.x1) * (a.y2 - a.y1) + (b.x2 - b.x1) * (b.y2 - b.y1) - inter);
}

struct Overlap {
  long judged = 0, covered = 0;
  std::string misplaced;  // the layer words that miss their printed word
};

// Layer words against the printed words of the same text, each by its whole
// box. A word read with more or fewer marks around it than its printed word
// (a chart legend's marker read as "—<=" glued before the printed "Net",
// where the layer holds the marker as a word of its own) is also judged by
// the part of each box its letters take, and keeps the better of the two, so
// that neither box answers for marks the other lacks (characters are taken
// as equally wide, which a short word's point belies: the whole boxes stay).
Overlap overlap(const std::vector<BoxWord>& layer, const std::vector<BoxWord>& printed) {
  std::multimap<std::string, const BoxWord*> by_word;
  for (const auto& p : printed) by_word.emplace(p.word, &p);
  Overlap o;
  for (const auto& w : layer) {
    const auto [a, b] = by_word.equal_range(w.word);
    // Only a printed word near the layer word can be its own: a short word or
    // figure that Tesseract missed here but read elsewhere on the page has no
    // printed twin to be judged against.
    const double h = w.y2 - w.y1, len = w.x2 - w.x1;
    double best = 0;
    bool near = false;
    for (auto it = a; it != b; ++it) {
      const BoxWord& p = *it->second;
      near = near ||
             (std::fabs((p.y1 + p.y2) - (w.y1 + w.y2)) / 2.0 <= 3.0 * h && p.x1 < w.x2 + len && p.x2 > w.x1 - len);
      best = std::max(best, iou(w, p));
      if (p.before != w.before || p.after != w.after) best = std::max(best, iou(letters_of(w), letters_of(p)));
    }
    if (!near) continue;  // not printed as read here: nothing to judge
    ++o.judged;
    if (best >= 0.5) {
      ++o.covered;
    } else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "(%.2f)", best);
      o.misplaced += " «" + w.word + "»" + buf;
    }
  }
  return o;
}

// ----------------------------------------------------------- true text

struct CorpusEntry {
  fs::path file;
  std::map<int, std::string> truth;  // page -> text
};

// The corpus pages as files: single pages as their picture, documents as
// their PDF; the expected text in reading order as the true text.
std::vector<CorpusEntry> corpus_entries(const fs::path& dir) {
  std::ifstream in(dir / "corpus.json");
  if (!in) {
    std::fprintf(stderr, "no corpus.json in %s\n", dir.string().c_str());
    return {};
  }
  const auto j = nlohmann::json::parse(in);
  std::map<std::string, fs::path> document_pdf;
  for (const auto& d : j.at("documents")) document_pdf[d.at("name")] = dir / d.at("pdf").get<std::string>();
  std::vector<CorpusEntry> out;
  std::map<std::string, size_t> document_entry;
  for (const auto& p : j.at("pages")) {
    // A form's page has its text in the document's own order (each cell,
    // table and block whole); its lines are the print's rows, cut across
    // side-by-side tables and cells of several lines, no reading order.
    std::string text = p.value("reading", std::string());
    if (text.empty())
      for (const auto& l : p.at("lines")) text += l.at("text").get<std::string>() + "\n";
    const std::string doc = p.at("document");
    if (const auto it = document_pdf.find(doc); it != document_pdf.end()) {
      auto [e, fresh] = document_entry.emplace(doc, out.size());
      if (fresh) out.push_back({it->second, {}});
      out[e->second].truth[p.at("page").get<int>()] = text;
    } else {
      out.push_back({dir / p.at("image").get<std::string>(), {{1, text}}});
    }
  }
  return out;
}

bool is_pdf(const fs::path& p) { return orvanta::text::lower(p.extension().string()) == ".pdf"; }

int pdf_pages(const fs::path& pdf) {
  const std::string info = run("pdfinfo", {q(pdf)}, 60000).out;
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

// A page of a PDF as a 300-dpi PNG in `dir`.
fs::path render_page(const fs::path& pdf, int page, const fs::path& dir, const std::string& name) {
  const fs::path stem = dir / name;
  run("pdftoppm", {"-r", "300", "-f", QString::number(page), "-l", QString::number(page), "-png", "-singlefile",
                   q(pdf), q(stem)},
      300000);
  return stem.string() + ".png";
}

std::pair<int, int> png_size(const fs::path& png) {
  const std::string head = read_file(png).substr(0, 24);
  if (head.size() < 24) return {0, 0};
  auto be32 = [&](size_t at) {
    return int((unsigned char)head[at]) << 24 | int((unsigned char)head[at + 1]) << 16 |
           int((unsigned char)head[at + 2]) << 8 | int((unsigned char)head[at + 3]);
  };
  return {be32(16), be32(20)};
}

std::string page_text(const fs::path& pdf, int page) {
  return run("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), q(pdf), "-"}, 120000).out;
}

std::string pct(std::optional<double> v) {
  if (!v) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%", 100.0 * *v);
  return buf;
}

std::string share(const Overlap& o) {
  if (o.judged == 0) return "-";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1f%% (%ld)", 100.0 * double(o.covered) / double(o.judged), o.judged);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::string engine = "tesseract", lang = "rus";
  std::optional<fs::path> keep;
  bool list_missing = false, reuse = false;
  QString program = QCoreApplication::applicationDirPath() + "/orvanta";
  std::vector<fs::path> files;
  std::map<std::pair<fs::path, int>, std::string> truths;  // (file, page 0 = every page) -> text
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--engine" && i + 1 < argc) engine = argv[++i];
    else if (a == "--lang" && i + 1 < argc) lang = argv[++i];
    else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    else if (a == "--missing") list_missing = true;
    else if (a == "--reuse") reuse = true;
    else if (a == "--program" && i + 1 < argc) program = QString::fromLocal8Bit(argv[++i]);
    else if (a == "--corpus" && i + 1 < argc) {
      for (auto& e : corpus_entries(argv[++i])) {
        for (const auto& [page, text] : e.truth) truths[{fs::absolute(e.file), page}] = text;
        files.push_back(e.file);
      }
    } else if (a == "--truth" && i + 1 < argc) {
      const std::string spec = argv[++i];
      const size_t eq = spec.rfind('=');
      if (eq == std::string::npos) continue;
      std::string target = spec.substr(0, eq);
      int page = 0;
      if (const size_t colon = target.rfind(':'); colon != std::string::npos) {
        page = std::atoi(target.c_str() + colon + 1);
        target.resize(colon);
      }
      truths[{fs::absolute(target), page}] = read_file(spec.substr(eq + 1));
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr,
                 "usage: preview_words_bench [--engine E] [--lang L] [--keep DIR] [--missing] [--program EXE] "
                 "[--corpus DIR] [--truth FILE[:PAGE]=TEXT]... FILE...\n");
    return 2;
  }
  const bool ocrmypdf = on_path("ocrmypdf");
  if (!ocrmypdf) std::printf("ocrmypdf is not installed: its column stays empty\n");
  QTemporaryDir tmp;
  std::printf("%-30s %6s %7s %7s %8s %16s %16s %7s %s\n", "page", "state", "CER", "tess", "ocrmypdf", "IoU>=0.5",
              "tIoU>=0.5", "words", "qpdf");
  long all_words = 0, all_found = 0;
  Overlap all_ours, all_tess;
  int worse_pages = 0, judged_pages = 0;
  for (size_t k = 0; k < files.size(); ++k) {
    const fs::path src = fs::absolute(files[k]);
    const fs::path job = (keep ? *keep : fs::path(tmp.path().toStdString())) / ("job" + std::to_string(k + 1));
    const bool reused = reuse && keep && fs::exists(job / "result.pkl");
    if (!reused) {
      fs::remove_all(job);
      fs::create_directories(job);
      orvanta::job::JobSpec spec;
      spec.src = src.string();
      spec.lang = lang;
      spec.engine = engine;
      orvanta::job::write_job_spec(job, spec);
      run(program, {"--worker", q(job)}, 3600 * 1000, tmp.path() + "/home");
    }
    const auto status = orvanta::job::read_json_object(job / "status.json");
    const std::string state = status.value("state", "?");
    const fs::path preview = job / "preview.pdf";
    if (!fs::exists(job / "result.pkl") || !fs::exists(preview)) {
      std::printf("%-30s %6s\n", src.filename().string().c_str(), state.c_str());
      continue;
    }
    const auto pages = orvanta::load_pages(job / "result.pkl");
    const std::string qpdf = run("qpdf", {"--check", q(preview)}, 120000).exit_code == 0 ? "ok" : "FAIL";
    fs::path ocrmypdf_pdf;
    if (ocrmypdf) {
      ocrmypdf_pdf = job / "ocrmypdf.pdf";
      QStringList args{"-l", QString::fromStdString(lang), "--skip-text"};
      if (!is_pdf(src)) args << "--image-dpi" << "300";
      run("ocrmypdf", args << q(src) << q(ocrmypdf_pdf), 3600 * 1000);
    }
    const int n = is_pdf(src) ? pdf_pages(src) : 1;
    for (int page = 1; page <= n; ++page) {
      const std::string name = src.filename().string() + (n > 1 ? ":" + std::to_string(page) : "");
      std::optional<std::string> truth;
      if (auto it = truths.find({src, page}); it != truths.end()) truth = it->second;
      else if (auto all = truths.find({src, 0}); all != truths.end()) truth = all->second;
      else if (n == 1 && fs::exists(fs::path(src).replace_extension(".txt")))
        truth = read_file(fs::path(src).replace_extension(".txt"));
      // The picture Tesseract reads: the file itself, or the PDF page at 300 dpi.
      const fs::path picture = is_pdf(src) ? render_page(src, page, job, "source-" + std::to_string(page)) : src;
      // Tesseract reads the picture at the resolution the program read it at
      // (a picture that states none is taken at 300 dpi by both; left to
      // itself Tesseract would take it at 70 and read a quarter-size page).
      int dpi = 300;
      for (const auto& lp : pages)
        if (lp.page_number == page && lp.dpi > 0 && !is_pdf(src)) dpi = lp.dpi;
      const fs::path tess_stem = job / ("tess-" + std::to_string(page));
      const fs::path tess_pdf = tess_stem.string() + ".pdf";
      if (!reused || !fs::exists(tess_pdf))
        run("tesseract",
            {q(picture), q(tess_stem), "-l", QString::fromStdString(lang), "--dpi", QString::number(dpi), "pdf"},
            600000);
      const std::string ours = page_text(preview, page);
      const std::string theirs = page_text(tess_pdf, 1);
      std::optional<double> cer_ours, cer_tess, cer_ocrmypdf;
      if (truth) {
        cer_ours = cer(*truth, ours);
        cer_tess = cer(*truth, theirs);
        if (ocrmypdf && fs::exists(ocrmypdf_pdf)) cer_ocrmypdf = cer(*truth, page_text(ocrmypdf_pdf, page));
        ++judged_pages;
        if (*cer_ours > *cer_tess + 1e-9) ++worse_pages;
      }
      // The printed words, found on the preview page's own picture.
      const fs::path shown = render_page(preview, page, job, "preview-" + std::to_string(page));
      const auto [pw, ph] = png_size(shown);
      Overlap o_ours, o_tess;
      const auto layer = layer_words(preview, page);
      if (pw > 0 && ph > 0) {
        const auto printed = printed_words(shown, lang, pw, ph, job / ("printed-" + std::to_string(page) + ".hocr"));
        o_ours = overlap(layer, printed);
        // Tesseract's page is the same picture unless the preview turned it.
        const auto [sw, sh] = png_size(is_pdf(src) ? picture : render_page(tess_pdf, 1, job, "tess-shown"));
        if (sw > 0 && sh > 0 && (sw > sh) == (pw > ph)) o_tess = overlap(layer_words(tess_pdf, 1), printed);
      }
      // The result's words found in the page's layer, word by word as the
      // extractor cuts it (its running text joins a word broken by a hyphen
      // at a line's end, which the layer holds as two).
      std::map<std::string, int> seen;
      for (const auto& w : layer) ++seen[w.word];
      long words = 0, found = 0;
      std::string missing;
      for (const auto& lp : pages) {
        if (lp.page_number != page) continue;
        for (const auto& [w, c] : word_counts(orvanta::text::lower(result_text(lp)))) {
          words += c;
          const auto it = seen.find(w);
          const int got = it == seen.end() ? 0 : std::min(c, it->second);
          found += got;
          if (got < c) missing += " «" + w + "»" + (c - got > 1 ? "×" + std::to_string(c - got) : "");
        }
      }
      all_words += words;
      all_found += found;
      all_ours.judged += o_ours.judged;
      all_ours.covered += o_ours.covered;
      all_tess.judged += o_tess.judged;
      all_tess.covered += o_tess.covered;
      std::printf("%-30s %6s %7s %7s %8s %16s %16s %7s %s\n", name.c_str(), state.c_str(), pct(cer_ours).c_str(),
                  pct(cer_tess).c_str(), pct(cer_ocrmypdf).c_str(), share(o_ours).c_str(), share(o_tess).c_str(),
                  words ? pct(double(found) / double(words)).c_str() : "-", qpdf.c_str());
      if (list_missing && !missing.empty()) std::printf("  missing:%s\n", missing.c_str());
      if (list_missing && !o_ours.misplaced.empty()) std::printf("  misplaced:%s\n", o_ours.misplaced.c_str());
      std::fflush(stdout);
    }
  }
  std::printf("%-30s %6s %7s %7s %8s %16s %16s %7s\n", "all", "", "", "", "", share(all_ours).c_str(),
              share(all_tess).c_str(), all_words ? pct(double(all_found) / double(all_words)).c_str() : "-");
  std::printf("pages with a true text: %d; read worse than Tesseract's own PDF: %d\n", judged_pages, worse_pages);
  return 0;
}
