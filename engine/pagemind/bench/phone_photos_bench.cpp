// How the DOCX road reads real phone photos of Russian office papers, photo
// by photo, beside plain `tesseract <photo> - -l rus --psm 3` on the same
// picture in the same run. Each photo is recognised as the worker does it
// (`recognize_layout`, the Tesseract engine, "rus+eng" as the window picks
// it when both language sets are installed), written with `layout_to_docx`
// and printed by LibreOffice; what the print shows is our text.
//   sure kept  plain tesseract's sure words (confidence >= 85, at least four
//              letters or digits) that our DOCX holds, of all of them
//   docx       pages of the DOCX as printed; every photo is of one sheet
//   rep        plain tesseract's lines of 10 characters or more (two
//              different words at least) that our DOCX holds more often
//              than the photo shows them, each of their words more often
//              too
//   s, cpu     wall and processor seconds of our recognition (its Tesseract
//              runs with it), processor seconds of plain tesseract
// then the sums by document type and over the set.
//
// The development set is document types 02, 04, 06, 08 and 10 of the
// PHONE-SCAN dataset in its folders 0_1 and 1_1 ... 1_7 (photos named
// <input>_<set>_<type>_<n>.jpg under <folder>/IMA; pictures the dataset
// lacks are left out).
//
//   pagemind_phone_photos_bench <dataset folder> [--folder 1_3]... [--photo 1_3_02_1]... [--dump]
//
// --dump prints each photo's sure words missing from the DOCX and its
// repeated lines.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../tests/support/page_measures.hpp"
#include "driver/recognize_layout.hpp"
#include "form_measures.hpp"
#include "orvanta/docbase/process.hpp"
#include "plain_tesseract.hpp"
#include "run_clock.hpp"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::pagemind;
using namespace orvanta::pagemind::testing;

namespace {

const char* const FOLDERS[] = {"0_1", "1_1", "1_2", "1_3", "1_4", "1_5", "1_6", "1_7"};
const char* const TYPES[] = {"02", "04", "06", "08", "10"};
constexpr size_t MIN_LINE_CHARS = 10;

struct Photo {
  std::string name, folder, type;
  fs::path path;
};

std::vector<Photo> development_set(const fs::path& dataset) {
  std::vector<Photo> out;
  for (const char* folder : FOLDERS)
    for (const char* type : TYPES)
      for (int n = 1; n <= 5; ++n) {
        const std::string name = std::string(folder) + "_" + type + "_" + std::to_string(n);
        const fs::path path = dataset / folder / "IMA" / (name + ".jpg");
        if (fs::exists(path)) out.push_back({name, folder, type, path});
      }
  return out;
}

struct Row {
  SureWords sure;
  int docx_pages = 0;
  std::vector<std::string> repeated;
  double seconds = 0, cpu_ours = 0, cpu_tess = 0;
};

// Plain tesseract's lines of at least MIN_LINE_CHARS characters and two
// words, as tokens, with their texts. A line of one word is no line read
// twice: the word stands elsewhere in the text, or is a half of a word
// broken at the line's end that the DOCX joins; nor is a line of one word
// over and over (a table's row of "0.00"), which the DOCX holds as often as
// the table's rows do, however many of them plain tesseract reads
// otherwise ("0:00").
std::pair<std::vector<std::vector<std::string>>, std::vector<std::string>> long_lines(const PlainRead& plain) {
  std::map<std::array<int, 3>, std::string> text;
  std::vector<std::array<int, 3>> order;
  for (const auto& w : plain.words) {
    if (!text.count(w.line)) order.push_back(w.line);
    text[w.line] += (text[w.line].empty() ? "" : " ") + w.text;
  }
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> texts;
  for (const auto& k : order)
    if (auto t = tokens(text[k]); text::length(text[k]) >= MIN_LINE_CHARS && std::set(t.begin(), t.end()).size() >= 2)
      lines.push_back(std::move(t)), texts.push_back(text[k]);
  return {lines, texts};
}

Row measure(const Photo& photo, const fs::path& work) {
  Row row;
  RecognizeOptions o;
  o.lang = "rus+eng";
  o.engine = "tesseract";
  RunClock ours;
  const auto pages = recognize_layout(photo.path.string(), o);
  ours.stop();
  row.seconds = ours.seconds;
  row.cpu_ours = ours.all_cpu();
  std::vector<std::string> docx_tokens;
  if (!pages.empty()) {
    const DocxView v = docx_view(pages.front(), work, photo.name);
    row.docx_pages = v.pages;
    for (const auto& w : v.words)
      for (auto& t : tokens(w.text)) docx_tokens.push_back(std::move(t));
  }
  RunClock tess;
  const PlainRead plain = plain_tesseract(photo.path, {"-l", "rus", "--psm", "3"});
  tess.stop();
  row.cpu_tess = tess.all_cpu();
  row.sure = sure_words_in(plain.words, docx_tokens);
  const auto [lines, texts] = long_lines(plain);
  for (size_t i : repeated_lines(lines, docx_tokens)) row.repeated.push_back(texts[i]);
  return row;
}

struct Sum {
  int photos = 0, kept = 0, all = 0, under_90 = 0, not_one_page = 0, repeated = 0;
  double seconds = 0, cpu_ours = 0, cpu_tess = 0;

  void add(const Row& r) {
    ++photos;
    kept += r.sure.kept;
    all += r.sure.all;
    under_90 += r.sure.all > 0 && r.sure.kept < 0.9 * r.sure.all;
    not_one_page += r.docx_pages != 1;
    repeated += static_cast<int>(r.repeated.size());
    seconds += r.seconds;
    cpu_ours += r.cpu_ours;
    cpu_tess += r.cpu_tess;
  }
};

// "kept/all share %"; "0/0 —" where plain tesseract was sure of no word.
std::string percent(int n, int of) {
  char b[48];
  if (of) std::snprintf(b, sizeof b, "%d/%d %.1f %%", n, of, 100.0 * n / of);
  else std::snprintf(b, sizeof b, "0/0 —");
  return b;
}

void print_sum(const std::string& what, const Sum& s) {
  if (!s.photos) return;
  std::printf("| %s | %d | %s | %d | %d | %d | %.1f | %.1f | %.1f |\n", what.c_str(), s.photos,
              percent(s.kept, s.all).c_str(), s.under_90, s.not_one_page, s.repeated, s.seconds / s.photos,
              s.cpu_ours / s.photos, s.cpu_tess / s.photos);
}

bool wanted(const std::vector<std::string>& only, const std::string& name) {
  return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dataset;
  std::vector<std::string> folders, photos;
  bool dump = false, usage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--folder" && i + 1 < argc) folders.push_back(argv[++i]);
    else if (a == "--photo" && i + 1 < argc) photos.push_back(argv[++i]);
    else if (a == "--dump") dump = true;
    else if (dataset.empty() && a.rfind("--", 0) != 0) dataset = a;
    else usage = true;
  }
  if (usage || dataset.empty() || !fs::is_directory(dataset)) {
    std::fprintf(stderr, "usage: %s <dataset folder> [--folder 1_3]... [--photo 1_3_02_1]... [--dump]\n", argv[0]);
    return 2;
  }
  docbase::TempDir work("orvanta-photos-bench");
  std::printf("PHONE-SCAN %s; ours: recognize_layout, engine tesseract, rus+eng, layout_to_docx printed by LibreOffice; "
              "plain: tesseract <photo> - -l rus --psm 3\n\n",
              dataset.c_str());
  std::printf("| photo | type | sure kept | docx | rep | s ours | cpu ours s | cpu tess s |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  std::map<std::string, Sum> by_type;
  Sum all;
  for (const Photo& p : development_set(dataset)) {
    if (!wanted(folders, p.folder) || !wanted(photos, p.name)) continue;
    const Row r = measure(p, work.path());
    std::printf("| %s | %s | %s | %d | %zu | %.1f | %.1f | %.1f |\n", p.name.c_str(), p.type.c_str(),
                percent(r.sure.kept, r.sure.all).c_str(), r.docx_pages, r.repeated.size(), r.seconds, r.cpu_ours,
                r.cpu_tess);
    if (dump) {
      for (const auto& [token, w] : r.sure.missing)
        std::printf("    sure word missing %s (%s) [%d,%d,%d,%d] %.0f\n", token.c_str(), w.text.c_str(), w.box[0],
                    w.box[1], w.box[2], w.box[3], w.conf);
      for (const auto& l : r.repeated) std::printf("    repeated: %s\n", l.c_str());
    }
    std::fflush(stdout);
    by_type[p.type].add(r);
    all.add(r);
  }
  std::printf("\n| type | photos | sure kept | photos under 90 %% | docx not 1 page | repeated lines | s ours/photo | "
              "cpu ours s/photo | cpu tess s/photo |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (const auto& [type, s] : by_type) print_sum(type, s);
  print_sum("all", all);
  return 0;
}
