// How well recognition reads scan-like and real pages, page by page, beside
// plain `tesseract -l rus+eng` on the same picture in the same run:
//   CER line   character error rate of the page's lines, each expected line
//              against its closest line of the result (order left out)
//   CER raw    the same over the whole text in stored reading order
//   lost       words the page's own Tesseract pass kept that the page lost
//   rep        Tesseract lines that the page holds more than once
//   spread     largest minus smallest font_pt of the one-size body lines
//   hd         body lines marked as headings
//   cols       two-column pages: columns kept apart and read one after the other
//   blanks     typed blanks that came back as "____", of those expected
//   spans      title cells across a table that came back as one span
//   rot        the page's stored rotation
//
//   pagemind_quality_bench [--corpus-only | --realdocs-only] [--dump] [page names...]
// --dump prints each page's elements after its row.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../tests/support/scan_corpus.hpp"
#include "driver/recognize_layout.hpp"
#include "driver/text_layer_choice.hpp"
#include "orvanta/docbase/pdf.hpp"
#include "orvanta/docbase/process.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"
#include "pipeline/page_state.hpp"
#include "settings/engine_settings.hpp"
#include "tables/tesseract_ocr.hpp"
#include "textlayer/garbled.hpp"
#include "tesseract/orientation.hpp"
#include "tesseract/scaling.hpp"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::pagemind;
using namespace orvanta::pagemind::testing;

namespace {

const std::string LANG = "rus+eng";
bool g_dump = false;

void dump(const LayoutPage& p) {
  if (!g_dump) return;
  for (const auto& e : p.elements) {
    if (auto q = element_as<Paragraph>(e)) {
      std::printf("    P [%d,%d,%d,%d] %.0fpt%s %s: %s\n", q->left, q->top, q->right, q->bottom, q->font_pt,
                  q->is_heading ? " H" : "", q->align.c_str(), q->text.c_str());
    } else if (auto t = element_as<Table>(e)) {
      std::printf("    T %dx%d%s", t->n_rows(), t->n_cols(), t->borderless ? " borderless" : "");
      if (t->bbox) std::printf(" [%d,%d,%d,%d]", (*t->bbox)[0], (*t->bbox)[1], (*t->bbox)[2], (*t->bbox)[3]);
      if (t->h_spans)
        for (const auto& sp : *t->h_spans) std::printf(" h(%d,%d,%d)", sp[0], sp[1], sp[2]);
      std::printf("\n");
      for (const auto& row : t->rows) {
        std::printf("      |");
        for (const auto& c : row) std::printf(" %s |", c.c_str());
        std::printf("\n");
      }
    } else if (auto pic = element_as<Picture>(e)) {
      std::printf("    I [%d,%d,%d,%d]\n", pic->left, pic->top, pic->right(), pic->bottom());
    }
  }
}

// ------------------------------------------------------------ text measures

// White space runs read as one blank; a run of underscores (a typed or
// drawn blank, whatever its length) reads as "____".
std::u32string norm(const std::string& s) {
  std::u32string out;
  bool space = false;
  for (char32_t c : text::to_u32(s)) {
    if (c == U'_' && out.size() >= 4 && out.compare(out.size() - 4, 4, U"____") == 0) continue;
    if (c == U'_' && !out.empty() && out.back() == U'_') {
      out.push_back(c);
      continue;
    }
    if (text::is_space(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(U' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

size_t lev(const std::u32string& a, const std::u32string& b) {
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

double cer(const std::string& ref, const std::string& hyp) {
  const auto a = norm(ref), b = norm(hyp);
  return a.empty() ? (b.empty() ? 0.0 : 1.0) : double(lev(a, b)) / double(a.size());
}

// Word tokens: lower case, split at blanks and underscores, punctuation
// trimmed at both ends; tokens without a letter or digit dropped.
std::vector<std::string> tokens(const std::string& s) {
  std::vector<std::string> out;
  std::u32string cur;
  auto flush = [&] {
    size_t b = 0, e = cur.size();
    while (b < e && !text::is_alnum(cur[b])) ++b;
    while (e > b && !text::is_alnum(cur[e - 1])) --e;
    if (e > b) out.push_back(text::lower(text::to_utf8(cur.substr(b, e - b))));
    cur.clear();
  };
  for (char32_t c : text::to_u32(s)) {
    if (text::is_space(c) || c == U'_') flush();
    else cur.push_back(c);
  }
  flush();
  return out;
}

// ------------------------------------------------------------ result pages

struct ResultLine {
  std::string text;
  ParagraphPtr para;  // null for table cells
};

std::vector<ResultLine> result_lines(const LayoutPage& p) {
  std::vector<ResultLine> out;
  auto split = [&](const std::string& t, ParagraphPtr q) {
    std::istringstream in(t);
    for (std::string l; std::getline(in, l);)
      if (!text::strip(l).empty()) out.push_back({l, q});
  };
  for (const auto& e : p.elements) {
    if (auto q = element_as<Paragraph>(e)) split(q->text, q);
    else if (auto t = element_as<Table>(e))
      for (const auto& row : t->rows)
        for (const auto& c : row) split(c, nullptr);
  }
  return out;
}

std::string result_text(const LayoutPage& p) {
  std::string t = layout_to_preview_text({p});
  t = t.substr(t.find('\n') + 1);  // the page header
  t = std::regex_replace(t, std::regex(" \\| "), " ");
  t = std::regex_replace(t, std::regex("\\[Рисунок\\]\n"), "");
  return t;
}

std::vector<std::string> text_lines(const std::string& t) {
  std::vector<std::string> out;
  std::istringstream in(t);
  for (std::string l; std::getline(in, l);)
    if (!text::strip(l).empty()) out.push_back(l);
  return out;
}

// ------------------------------------------------------------ expected text

struct Truth {
  std::vector<CorpusLine> lines;
  int columns = 1;
  double gutter_px = 0;
  std::pair<double, double> column_band{0, 1e9};  // y range of the two columns
  std::vector<std::string> blanks;
  std::vector<CorpusSpan> spans;
  bool one_size_body = true;
};

// linn.txt as expected lines; the two-column block of linn.png (between its
// two full-width parts, the gutter at x 1264) marked by its first and last lines.
std::optional<Truth> linn_truth(const fs::path& txt) {
  std::ifstream in(txt);
  if (!in) return std::nullopt;
  Truth t;
  int col = 0;
  for (std::string l; std::getline(in, l);) {
    l = text::strip(l);
    if (l.empty()) continue;
    if (l.rfind("Recording a Sequence", 0) == 0) col = 1;
    if (l.rfind("Additional Features", 0) == 0) col = 0;
    if (l.rfind("simply use LOCATE", 0) == 0) col = 2;
    static const char* const heads[] = {"The LinnSequencer", "32 Track MIDI", "Recording a Sequence", "Editing",
                                        "Creating a Song", "Composition Without", "Additional Features"};
    bool head = false;
    for (const char* h : heads) head = head || l.rfind(h, 0) == 0;
    t.lines.push_back({l, {}, l.rfind("Additional Features", 0) == 0 ? 0 : col, head ? "heading" : "body", 0});
    if (l.rfind("music. See your Linn", 0) == 0) col = 0;
    if (l.rfind("tion. To overdub notes", 0) == 0) col = 0;
  }
  t.columns = 2;
  t.gutter_px = 1264;
  t.column_band = {1270, 2270};
  t.one_size_body = false;
  return t;
}

// ------------------------------------------------------------ one page

struct Row {
  std::string name;
  std::optional<double> cer_line, cer_line_t, cer_raw, cer_raw_t;
  std::optional<int> lost, rep;
  std::optional<double> spread;
  std::optional<int> hd;
  std::string cols, cols_t;
  std::string blanks, blanks_t;
  std::string spans;
  int rot = 0;
  bool flow = false;
};

double line_matched_cer(const std::vector<CorpusLine>& truth, const std::vector<std::string>& hyp) {
  size_t errs = 0, chars = 0;
  std::vector<std::u32string> h;
  for (const auto& s : hyp) h.push_back(norm(s));
  for (const auto& l : truth) {
    const auto a = norm(l.text);
    size_t best = a.size();
    for (const auto& b : h) {
      if (b.size() > a.size() + best || a.size() > b.size() + best) continue;
      best = std::min(best, lev(a, b));
    }
    errs += best;
    chars += a.size();
  }
  return chars ? double(errs) / double(chars) : 0.0;
}

// Index of the expected line a text reads as (CER at most 0.3), or -1.
int match_truth(const std::vector<CorpusLine>& truth, const std::string& s) {
  const auto b = norm(s);
  int best = -1;
  double best_e = 0.3;
  for (size_t i = 0; i < truth.size(); ++i) {
    const auto a = norm(truth[i].text);
    if (a.empty()) continue;
    const double e = double(lev(a, b)) / double(a.size());
    if (e <= best_e) best_e = e, best = static_cast<int>(i);
  }
  return best;
}

// Columns read one after the other: the column numbers of the lines in
// stored order never fall back from 2 to 1.
bool column_order(const std::vector<CorpusLine>& truth, const std::vector<std::string>& lines) {
  int seen = 0;
  for (const auto& s : lines) {
    const int i = match_truth(truth, s);
    if (i < 0) continue;
    const int c = truth[static_cast<size_t>(i)].column;
    if (c == 0) continue;
    if (c < seen) return false;
    seen = c;
  }
  return true;
}

std::string blanks_found(const std::vector<std::string>& labels, const std::string& text) {
  int n = 0;
  for (const auto& label : labels) {
    const std::string flat = std::regex_replace(text, std::regex("\\s+"), " ");
    const size_t at = flat.find(label);
    if (at == std::string::npos) continue;
    const std::string after = flat.substr(at + label.size(), 6);
    if (after.find("____") != std::string::npos) ++n;
  }
  return std::to_string(n) + "/" + std::to_string(labels.size());
}

std::string plain_tesseract(const fs::path& png, int dpi) {
  docbase::RunOptions o;
  o.env = {{"OMP_THREAD_LIMIT", "1"}};
  const auto r = docbase::run_process(
      {docbase::tesseract_cmd(), png.string(), "stdout", "-l", LANG, "--dpi", std::to_string(dpi)}, o);
  return r.out;
}

// The page's own Tesseract pass, as the pipeline makes it for this picture.
std::vector<TessWord> page_tesseract_words(const cv::Mat& image, int dpi) {
  const GatedOrientation g = _auto_orient_gated(image);
  pipeline::PageState s;
  s.lang = LANG;
  s.dpi = dpi;
  s.engine = "tesseract";
  s.original = g.image;
  TesseractTableOcr ocr(LANG);
  s.ocr = &ocr;
  pipeline::prepare_page(s);
  pipeline::search_tables_and_text(s);
  pipeline::collect_engine_results(s);
  return s.tess_res ? s.tess_res->second : std::vector<TessWord>{};
}

std::vector<std::string> element_tokens(const LayoutPage& p) {
  std::vector<std::string> out;
  for (const auto& r : result_lines(p)) {
    auto t = tokens(r.text);
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

int words_lost(const std::vector<TessWord>& words, const LayoutPage& p) {
  std::map<std::string, int> have;
  for (const auto& t : element_tokens(p)) ++have[t];
  int lost = 0;
  for (const auto& w : words)
    for (const auto& t : tokens(w.text)) {
      if (have[t] > 0) --have[t];
      else ++lost;
    }
  return lost;
}

int lines_repeated(const std::vector<TessWord>& words, const LayoutPage& p) {
  std::map<std::array<int, 3>, std::vector<std::string>> lines;
  std::vector<std::array<int, 3>> order;
  for (const auto& w : words) {
    if (!lines.count(w.key)) order.push_back(w.key);
    auto t = tokens(w.text);
    lines[w.key].insert(lines[w.key].end(), t.begin(), t.end());
  }
  const std::vector<std::string> stream = element_tokens(p);
  auto count = [](const std::vector<std::string>& hay, const std::vector<std::string>& needle) {
    int n = 0;
    if (needle.empty() || hay.size() < needle.size()) return 0;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
      if (std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<long>(i))) ++n;
    return n;
  };
  std::vector<std::string> tess_stream;
  for (const auto& k : order) tess_stream.insert(tess_stream.end(), lines[k].begin(), lines[k].end());
  int rep = 0;
  for (const auto& k : order) {
    const auto& l = lines[k];
    if (l.size() < 3) continue;
    if (count(stream, l) > count(tess_stream, l)) ++rep;
  }
  return rep;
}

void measure(Row& row, const LayoutPage& page, const std::optional<Truth>& truth, const fs::path& png, int dpi,
             const std::optional<cv::Mat>& ocr_image) {
  const std::string ours = result_text(page);
  const std::string plain = plain_tesseract(png, dpi);
  const auto ours_lines = text_lines(ours), plain_lines = text_lines(plain);
  row.rot = page.rotation;
  row.flow = page.flow;
  if (ocr_image) {
    const auto words = page_tesseract_words(*ocr_image, dpi);
    row.lost = words_lost(words, page);
    row.rep = lines_repeated(words, page);
  }
  if (!truth) return;
  std::vector<std::string> rl;
  for (const auto& r : result_lines(page)) rl.push_back(r.text);
  row.cer_line = line_matched_cer(truth->lines, rl);
  row.cer_line_t = line_matched_cer(truth->lines, plain_lines);
  std::string want;
  for (const auto& l : truth->lines) want += l.text + "\n";
  row.cer_raw = cer(want, ours);
  row.cer_raw_t = cer(want, plain);

  // Body lines: their sizes and heading marks.
  std::vector<double> sizes;
  int hd = 0;
  for (const auto& r : result_lines(page)) {
    if (!r.para) continue;
    const int i = match_truth(truth->lines, r.text);
    if (i < 0 || truth->lines[static_cast<size_t>(i)].kind != "body") continue;
    sizes.push_back(r.para->font_pt);
    if (r.para->is_heading) ++hd;
  }
  if (truth->one_size_body && !sizes.empty())
    row.spread = *std::max_element(sizes.begin(), sizes.end()) - *std::min_element(sizes.begin(), sizes.end());
  row.hd = hd;

  if (truth->columns == 2) {
    int crossing = 0, tables = 0;
    const double g = truth->gutter_px;
    for (const auto& e : page.elements) {
      if (auto q = element_as<Paragraph>(e)) {
        const int i = match_truth(truth->lines, q->text);
        if (i >= 0 && truth->lines[static_cast<size_t>(i)].column == 0) continue;
        const double cy = (q->top + q->bottom) / 2.0;
        if (cy < truth->column_band.first || cy > truth->column_band.second) continue;
        if (q->left < g - 20 && q->right > g + 20) ++crossing;
      } else if (auto t = element_as<Table>(e)) {
        if (t->bbox && (*t->bbox)[0] < g - 20 && (*t->bbox)[2] > g + 20) ++tables;
      }
    }
    const bool order = column_order(truth->lines, ours_lines);
    row.cols = (crossing == 0 && tables == 0 && order) ? "yes" : "no";
    if (crossing) row.cols += " x" + std::to_string(crossing);
    if (tables) row.cols += " tbl";
    if (!order) row.cols += " rows";
    row.cols_t = column_order(truth->lines, plain_lines) ? "yes" : "no rows";
  }
  if (!truth->blanks.empty()) {
    row.blanks = blanks_found(truth->blanks, ours);
    row.blanks_t = blanks_found(truth->blanks, plain);
  }
  if (!truth->spans.empty()) {
    int found = 0;
    for (const auto& sp : truth->spans)
      for (const auto& e : page.elements) {
        auto t = element_as<Table>(e);
        if (!t || !t->h_spans || t->rows.empty()) continue;
        for (const Span& s : *t->h_spans)
          if (s[0] == 0 && s[1] == 0 && s[2] == t->n_cols() - 1 && cer(sp.title, t->rows[0][0]) <= 0.2) ++found;
      }
    row.spans = std::to_string(found) + "/" + std::to_string(truth->spans.size());
  }
}

std::string f(const std::optional<double>& v, int prec = 2) {
  if (!v) return "—";
  char b[32];
  std::snprintf(b, sizeof b, "%.*f", prec, *v);
  return b;
}
std::string fi(const std::optional<int>& v) { return v ? std::to_string(*v) : "—"; }

void print_header() {
  std::printf("| page | CER line | tess | CER raw | tess | lost | rep | spread | hd | cols | tess | blanks | tess | spans | rot | flow |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
}

void print(const Row& r) {
  auto pct = [](const std::optional<double>& v) { return v ? f(*v * 100.0) + " %" : std::string("—"); };
  auto dash = [](const std::string& s) { return s.empty() ? std::string("—") : s; };
  std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %d | %s |\n", r.name.c_str(),
              pct(r.cer_line).c_str(), pct(r.cer_line_t).c_str(), pct(r.cer_raw).c_str(), pct(r.cer_raw_t).c_str(),
              fi(r.lost).c_str(), fi(r.rep).c_str(), f(r.spread, 0).c_str(), fi(r.hd).c_str(), dash(r.cols).c_str(),
              dash(r.cols_t).c_str(), dash(r.blanks).c_str(), dash(r.blanks_t).c_str(), dash(r.spans).c_str(), r.rot,
              r.flow ? "yes" : "no");
  std::fflush(stdout);
}

RecognizeOptions options() {
  RecognizeOptions o;
  o.lang = LANG;
  o.engine = "tesseract";
  return o;
}

bool wanted(const std::vector<std::string>& only, const std::string& name) {
  return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
}

void run_corpus(const std::vector<std::string>& only) {
  const ScanCorpus& c = scan_corpus();
  for (const CorpusPage& p : c.pages) {
    if (!wanted(only, p.name)) continue;
    const auto pages = recognize_layout(p.image.string(), options());
    if (pages.empty()) continue;
    Truth t;
    t.lines = p.lines;
    t.columns = p.columns;
    t.gutter_px = p.gutter_px;
    t.blanks = p.blanks;
    t.spans = p.spans;
    Row row;
    row.name = p.name;
    cv::Mat bgr = cv::imread(p.image.string(), cv::IMREAD_COLOR), rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    measure(row, pages[0], t, p.image, p.dpi, rgb);
    print(row);
    dump(pages[0]);
  }
}

void run_realdocs(const fs::path& dir, const std::vector<std::string>& only) {
  const auto linn = linn_truth(dir / "linn.txt");
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    if (ext == ".png" || ext == ".pdf") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  docbase::TempDir tmp("orvanta-quality");
  for (const fs::path& file : files) {
    const std::string stem = file.stem().string();
    if (!wanted(only, stem)) continue;
    const auto pages = recognize_layout(file.string(), options());
    const bool with_linn = stem == "linn" || stem == "skew";
    if (file.extension() == ".png") {
      cv::Mat bgr = cv::imread(file.string(), cv::IMREAD_COLOR), rgb;
      cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
      int dpi = PDF_RENDER_DPI;
      std::tie(rgb, dpi) = _cap_image_mpx(rgb, dpi);
      std::tie(rgb, dpi) = _upscale_small_image(rgb, dpi);
      const fs::path png = tmp.path() / (stem + ".png");
      cv::Mat out;
      cv::cvtColor(rgb, out, cv::COLOR_RGB2BGR);
      cv::imwrite(png.string(), out);
      Row row;
      row.name = file.filename().string();
      measure(row, pages.at(0), with_linn ? linn : std::nullopt, png, dpi, rgb);
      print(row);
      dump(pages.at(0));
      continue;
    }
    auto doc = docbase::open_pdf(file.string());
    const bool garbled = _doc_layer_is_garbled(*doc, true, 0);
    for (int i = 0; i < doc->page_count() && i < static_cast<int>(pages.size()); ++i) {
      docbase::Page& page = (*doc)[i];
      const auto r = page.rect();
      const int dpi = _fit_render_dpi(r.width(), r.height(), PDF_RENDER_DPI, engine_settings().MAX_RENDER_MPX);
      const cv::Mat rgb = page.render_image(dpi);
      const fs::path png = tmp.path() / (stem + "-" + std::to_string(i + 1) + ".png");
      cv::Mat out;
      cv::cvtColor(rgb, out, cv::COLOR_RGB2BGR);
      cv::imwrite(png.string(), out);
      Row row;
      row.name = file.filename().string() + (doc->page_count() > 1 ? " p" + std::to_string(i + 1) : "");
      const bool image_path = !_use_text_layer_path(page, true, garbled);
      measure(row, pages[static_cast<size_t>(i)], with_linn ? linn : std::nullopt, png, dpi,
              image_path ? std::optional<cv::Mat>(rgb) : std::nullopt);
      print(row);
      dump(pages[static_cast<size_t>(i)]);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool corpus = true, real = true;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--corpus-only") real = false;
    else if (a == "--realdocs-only") corpus = false;
    else if (a == "--dump") g_dump = true;
    else only.push_back(a);
  }
  print_header();
  if (corpus) run_corpus(only);
  if (real) {
    const fs::path dir = ORVANTA_REALDOCS_DIR;
    if (fs::is_directory(dir)) run_realdocs(dir, only);
    else std::printf("(no real documents in %s)\n", dir.c_str());
  }
  return 0;
}
