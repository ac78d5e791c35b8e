// What LibreOffice shows of the written documents, against the records they
// were written from. For the built-in records document and for every page of
// the files named on the command line (recognised first), the pages are
// written as DOCX and ODT, converted to PDF by LibreOffice and read back with
// `pdftotext -raw -bbox`; printed per document and format:
//   - CER: the document's text in reading order against the records' text in
//     their stored order (target at most 0.5 %);
//   - lines lost: line records none of whose words the document shows;
//   - columns: lines of text columns that stand on their side of the gutter;
//   - grid x: the largest distance of a grid band's column start from the
//     scan's, in % of the band width (target at most 2 %);
//   - indent: paragraphs with only a first-line indent on the scan whose
//     following line starts at the text's left edge (no left indent);
//   - table: on the positioned page (ORVANTA_NOBANDS, written for every
//     document), the distance of its first table from its scan position, in %
//     of the page size.
// The documents, their PDFs and the pages rendered as PNG stay in the output
// folder beside a picture of the source, for review.
//
//   odt_writers_bench [--out DIR] [--engine tesseract|hybrid] [--lang rus+eng] [FILE ...]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../../../engine/pagemind/tests/support/office_pdf.hpp"
#include "../../../engine/pagemind/tests/support/writers_check.hpp"
#include "orvanta/docbase/process.hpp"
#include "orvanta/layout/page_file.hpp"
#include "orvanta/odt/odt.hpp"
#include "orvanta/pagemind/pagemind.hpp"

namespace fs = std::filesystem;
using namespace orvanta;
using namespace orvanta::pagemind::testing;

namespace {

const pagemind::PagemindApi& api() { return *orvanta_pagemind_api(); }

// --- Writing, converting, rendering -------------------------------------------

void render_pngs(const fs::path& pdf, const fs::path& prefix) {
  docbase::run_process({"pdftoppm", "-r", "50", "-png", pdf.string(), prefix.string()});
}

// A picture of the records: grey boxes for lines, outlined tables.
void draw_records(const LayoutPage& page, const fs::path& png) {
  const double s = 0.2;
  cv::Mat img(static_cast<int>(page.height_px * s), static_cast<int>(page.width_px * s), CV_8UC3,
              cv::Scalar(255, 255, 255));
  for (const auto& el : page.elements) {
    if (auto p = element_as<Paragraph>(el)) {
      cv::rectangle(img, cv::Point(int(p->left * s), int(p->top * s)), cv::Point(int(p->right * s), int(p->bottom * s)),
                    p->bold ? cv::Scalar(60, 60, 60) : cv::Scalar(170, 170, 170), cv::FILLED);
    } else if (auto t = element_as<Table>(el); t && t->bbox) {
      const auto& b = *t->bbox;
      cv::rectangle(img, cv::Point(int(b[0] * s), int(b[1] * s)), cv::Point(int(b[2] * s), int(b[3] * s)),
                    cv::Scalar(200, 80, 40), 2);
      if (t->col_edges)
        for (double x : *t->col_edges)
          cv::line(img, cv::Point(int(x * s), int(b[1] * s)), cv::Point(int(x * s), int(b[3] * s)),
                   cv::Scalar(200, 80, 40), 1);
    }
  }
  cv::imwrite(png.string(), img);
}

struct Written {
  std::string fmt;
  fs::path file;
};

// With WRITERS_BENCH_DEBUG set: the bands of each page, row by row.
void print_bands(const std::vector<LayoutPage>& pages) {
  if (!std::getenv("WRITERS_BENCH_DEBUG") || !api()._page_bands) return;
  for (const auto& page : pages) {
    std::fprintf(stderr, "page %d (%d x %d)\n", page.page_number, page.width_px, page.height_px);
    for (const auto& band : api()._page_bands(page)) {
      std::fprintf(stderr, " band %s, %zu rows\n", band.mode.c_str(), band.rows.size());
      for (const auto& row : band.rows) {
        std::fprintf(stderr, "  |");
        for (const auto& it : row) {
          std::string t;
          if (auto p = element_as<Paragraph>(it.element)) t = text::substr(p->text, 0, 24);
          std::fprintf(stderr, " [%d..%d y%d-%d] %s |", it.box[0], it.box[2], it.box[1], it.box[3], t.c_str());
        }
        std::fprintf(stderr, "\n");
      }
    }
  }
}

std::vector<LayoutFigures> check_document(const std::string& name, const std::vector<LayoutPage>& pages, const Truth& truth,
                                const fs::path& out, bool positioned) {
  print_bands(pages);
  const fs::path dir = out / name;
  fs::create_directories(dir);
  // Distinct names: LibreOffice names each PDF after its document.
  std::vector<Written> files{{"DOCX", dir / (name + "-docx.docx")}, {"ODT", dir / (name + "-odt.odt")}};
  api().layout_to_docx(pages, files[0].file.string());
  odt::layout_to_odt(pages, files[1].file.string(), api());
  if (positioned) {
    files.push_back({"DOCX pos.", dir / (name + "-positioned.docx")});
    setenv("ORVANTA_NOBANDS", "1", 1);
    api().layout_to_docx(pages, files.back().file.string());
    unsetenv("ORVANTA_NOBANDS");
  }
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.file.filename().string());
  if (auto err = pagemind::testing::office_to_pdf_in(dir, {}, names))
    throw std::runtime_error("LibreOffice: " + *err);
  fs::remove_all(dir / "profile");

  std::vector<LayoutFigures> rows;
  for (const auto& f : files) {
    fs::path pdf = f.file;
    pdf.replace_extension(".pdf");
    if (fs::exists(pdf)) render_pngs(pdf, dir / f.file.stem());
    LayoutFigures row = measure_pdf(api(), pages, truth, pdf, dir, f.fmt == "DOCX pos.");
    row.doc = name;
    row.fmt = f.fmt;
    rows.push_back(row);
  }
  return rows;
}

std::string pct(double v, int digits = 2) {
  char b[32];
  std::snprintf(b, sizeof b, "%.*f", digits, v);
  return b;
}

void print_table(const std::vector<LayoutFigures>& rows) {
  std::printf(
      "| document | format | words | CER %% | lines lost | columns on their side | grid x off %% | no left indent | "
      "table off %% |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (const auto& r : rows) {
    std::printf("| %s | %s | %zu | %s | %d | %s | %s | %s | %s |\n", r.doc.c_str(), r.fmt.c_str(), r.words,
                pct(100 * r.cer).c_str(), r.lost_lines,
                r.col_n ? (std::to_string(r.col_ok) + "/" + std::to_string(r.col_n)).c_str() : "–",
                r.grid_dev >= 0 ? pct(r.grid_dev, 1).c_str() : "–",
                r.ind_n ? (std::to_string(r.ind_ok) + "/" + std::to_string(r.ind_n)).c_str() : "–",
                r.table_dev >= 0 ? pct(r.table_dev, 1).c_str() : "–");
  }
  std::fflush(stdout);
}

// The workbook of the records document: every table written, the long cell
// cut, and the file opens in LibreOffice Calc.
void check_workbook(const std::vector<LayoutPage>& pages, const fs::path& out) {
  const fs::path dir = out / "records";
  const fs::path xlsx = dir / "records.xlsx";
  int tables = 0, cut = -1;
  std::string failure;
  try {
    if (api().abi_version >= 3 && api().layout_tables_to_xlsx_report) {
      const auto r = api().layout_tables_to_xlsx_report(pages, xlsx.string());
      tables = r.tables, cut = r.cut_cells;
    } else {
      tables = api().layout_tables_to_xlsx(pages, xlsx.string());
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  bool opens = false;
  if (failure.empty()) {
    docbase::RunOptions o;
    o.timeout = std::chrono::minutes(3);
    docbase::run_process({"soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + (dir / "calc").string(),
                          "--convert-to", "csv", "--outdir", dir.string(), xlsx.string()},
                         o);
    fs::remove_all(dir / "calc");
    opens = fs::exists(dir / "records.csv");
  }
  std::printf("\nXLSX of the records document: %s\n",
              failure.empty() ? ("tables " + std::to_string(tables) + ", cells cut " +
                                 (cut < 0 ? std::string("(not reported)") : std::to_string(cut)) +
                                 ", opens in Calc: " + (opens ? "yes" : "no"))
                                    .c_str()
                              : ("export failed: " + failure).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  fs::path out = fs::temp_directory_path() / "orvanta-writers-bench";
  std::string engine = "tesseract";
  std::string lang = "rus+eng";
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (a == "--engine" && i + 1 < argc)
      engine = argv[++i];
    else if (a == "--lang" && i + 1 < argc)
      lang = argv[++i];
    else
      inputs.emplace_back(a);
  }
  fs::create_directories(out);
  std::printf("Output: %s\n\n", out.c_str());
  std::vector<LayoutFigures> rows;

  const auto doc = make_writers_document();
  {
    // The register with the over-long cell goes to the workbook only: no
    // page can show it at its scan size, and its words would outweigh the
    // rest of the text.
    const std::vector<LayoutPage> pages(doc.pages.begin(), doc.pages.end() - 1);
    const Truth t = truth_of(doc);
    fs::create_directories(out / "records");
    for (size_t i = 0; i < pages.size(); ++i)
      draw_records(pages[i], out / "records" / ("records-source-" + std::to_string(i + 1) + ".png"));
    auto r = check_document("records", pages, t, out, true);
    rows.insert(rows.end(), r.begin(), r.end());
    print_table(r);
  }
  check_workbook(doc.pages, out);

  for (const auto& in : inputs) {
    pagemind::RecognizeOptions o;
    o.engine = engine;
    o.lang = lang;
    std::vector<LayoutPage> pages;
    try {
      pages = api().recognize_layout(in.string(), o);
    } catch (const std::exception& e) {
      std::printf("%s: recognition failed: %s\n", in.c_str(), e.what());
      continue;
    }
    for (size_t i = 0; i < pages.size(); ++i) {
      const std::string name = in.stem().string() + (pages.size() > 1 ? "-p" + std::to_string(i + 1) : "");
      const fs::path dir = out / name;
      fs::create_directories(dir);
      // The source beside the rendered pages.
      if (in.extension() == ".pdf")
        docbase::run_process({"pdftoppm", "-r", "50", "-png", "-f", std::to_string(i + 1), "-l",
                              std::to_string(i + 1), in.string(), (dir / (name + "-source")).string()});
      else
        fs::copy_file(in, dir / (name + "-source" + in.extension().string()), fs::copy_options::overwrite_existing);
      save_pages(dir / (name + ".pages"), {pages[i]});
      auto r = check_document(name, {pages[i]}, truth_of(api(), pages[i]), out, true);
      print_table(r);
      rows.insert(rows.end(), r.begin(), r.end());
    }
  }
  std::printf("\nAll documents:\n\n");
  print_table(rows);
  return 0;
}
