// Test support: checks a written DOCX from outside — every XML part through
// xmllint, the whole file through LibreOffice (converted to PDF in a private
// profile, so parallel tests do not collide), and the PDF through poppler.
// Header-only; used by the writer's own tests and by the engine's DOCX tests.
#pragma once

#include <zip.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "orvanta/docbase/process.hpp"

namespace orvanta::docx::testing {

namespace fs = std::filesystem;

// The names of the package's entries.
inline std::vector<std::string> package_entries(const fs::path& docx) {
  int err = 0;
  zip_t* z = zip_open(docx.c_str(), ZIP_RDONLY, &err);
  if (!z) return {};
  std::vector<std::string> names;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) names.emplace_back(zip_get_name(z, static_cast<zip_uint64_t>(i), 0));
  zip_close(z);
  return names;
}

inline std::string package_entry(const fs::path& docx, const std::string& name) {
  int err = 0;
  zip_t* z = zip_open(docx.c_str(), ZIP_RDONLY, &err);
  if (!z) return {};
  std::string out;
  if (zip_file_t* f = zip_fopen(z, name.c_str(), 0)) {
    char buf[65536];
    zip_int64_t got;
    while ((got = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(got));
    zip_fclose(f);
  }
  zip_close(z);
  return out;
}

// Runs `xmllint --noout` over every .xml and .rels part; returns its
// complaints, empty when every part is well-formed.
inline std::string xmllint_package(const fs::path& docx, const fs::path& workdir) {
  std::vector<std::string> argv{"xmllint", "--noout"};
  const auto names = package_entries(docx);
  if (names.empty()) return "cannot open " + docx.string();
  int k = 0;
  for (const auto& name : names) {
    if (!(name.ends_with(".xml") || name.ends_with(".rels"))) continue;
    const fs::path out = workdir / ("part" + std::to_string(k++) + ".xml");
    std::FILE* f = std::fopen(out.c_str(), "wb");
    const std::string data = package_entry(docx, name);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    argv.push_back(out.string());
  }
  const auto r = docbase::run_process(argv);
  if (r.exit_code != 0) return "xmllint: " + r.err + r.out;
  return {};
}

// Converts the documents to PDF with LibreOffice into `outdir`; returns the
// PDF paths (a missing file means LibreOffice could not open the document).
inline std::vector<fs::path> office_to_pdf(const std::vector<fs::path>& docs, const fs::path& outdir) {
  static std::atomic<int> seq{0};
  const fs::path profile = outdir / ("lo-profile-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(seq++));
  std::vector<std::string> argv{"soffice", "-env:UserInstallation=file://" + profile.string(),
                                "--headless", "--norestore", "--convert-to", "pdf", "--outdir",
                                outdir.string()};
  for (const auto& d : docs) argv.push_back(d.string());
  docbase::RunOptions opt;
  opt.timeout = std::chrono::seconds(240);
  opt.env.emplace_back("HOME", outdir.string());
  docbase::run_process(argv, opt);
  std::vector<fs::path> pdfs;
  for (const auto& d : docs) pdfs.push_back(outdir / (d.stem().string() + ".pdf"));
  return pdfs;
}

inline std::string pdf_text(const fs::path& pdf) {
  return docbase::run_process({"pdftotext", "-layout", pdf.string(), "-"}).out;
}

// Text without any white space, for finding a cell's text in a PDF whose
// layout may break or pad it.
inline std::string squeeze(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(c);
  return out;
}

struct PdfImage {
  int width = 0;
  int height = 0;
  double x_ppi = 0;
  double y_ppi = 0;
  double width_in() const { return x_ppi > 0 ? width / x_ppi : 0; }
  double height_in() const { return y_ppi > 0 ? height / y_ppi : 0; }
};

// The images placed in the PDF, from `pdfimages -list`.
inline std::vector<PdfImage> pdf_images(const fs::path& pdf) {
  const auto r = docbase::run_process({"pdfimages", "-list", pdf.string()});
  std::vector<PdfImage> out;
  std::istringstream in(r.out);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (++n <= 2) continue;  // heading and rule
    std::istringstream ls(line);
    std::string page, num, type, color, comp, bpc, enc, interp, object, id;
    PdfImage im;
    ls >> page >> num >> type >> im.width >> im.height >> color >> comp >> bpc >> enc >> interp >>
        object >> id >> im.x_ppi >> im.y_ppi;
    if (ls && type == "image") out.push_back(im);
  }
  return out;
}

}  // namespace orvanta::docx::testing
