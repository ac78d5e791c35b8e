/*
 * Turns a list of page texts into a text file or a DOCX document. Both exporters check each page's
 * text as UTF-8 first and throw on bad input. The text export streams through a temporary file
 * that replaces the target only on commit, while the DOCX export builds the whole document in
 * memory and saves it at the end.
 */
#include <cstdio>
#include <stdexcept>
#include <string>

#include <unicode/ustring.h>

#include "orvanta/docx/docx.hpp"
#include "orvanta/exporters/exporters.hpp"

namespace orvanta::exporters {

namespace fs = std::filesystem;

namespace {

void require_utf8(const std::string& text, int page_number) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // With no buffer ICU only measures the text, so good text normally ends in a buffer overflow
  // status. That is why the two bad-character codes are tested and not failure in general.
  u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status == U_INVALID_CHAR_FOUND || status == U_ILLEGAL_CHAR_FOUND)
    throw std::invalid_argument("page " + std::to_string(page_number) + ": text is not UTF-8");
}

// Writes the bytes to "<path>.tmp" and renames it over the path; the
// temporary file is removed on every failure.
class TmpFile {
 public:
  // The temporary file sits beside the target, so the rename stays within one file system.
  explicit TmpFile(const fs::path& path) : path_(path), tmp_(path.string() + ".tmp") {
    f_ = std::fopen(tmp_.c_str(), "wb");
    if (!f_) throw std::runtime_error("cannot write " + tmp_.string());
  }
  ~TmpFile() {
    if (f_) std::fclose(f_);
    if (!done_) {
      // The error_code overload keeps a failed removal from throwing out of the destructor.
      std::error_code ec;
      fs::remove(tmp_, ec);
    }
  }
  // A copy would close the same FILE and remove the same temporary file a second time.
  TmpFile(const TmpFile&) = delete;
  TmpFile& operator=(const TmpFile&) = delete;

  void write(std::string_view s) {
    if (!s.empty() && std::fwrite(s.data(), 1, s.size(), f_) != s.size())
      throw std::runtime_error("cannot write " + tmp_.string());
  }
  void commit() {
    const bool ok = std::fflush(f_) == 0;
    // Closed even if the flush failed, and f_ is cleared before the throw so that the destructor
    // does not close it again. Buffered write errors may show up only here.
    const bool closed = std::fclose(f_) == 0;
    f_ = nullptr;
    if (!ok || !closed) throw std::runtime_error("cannot write " + tmp_.string());
    fs::rename(tmp_, path_);  // throws filesystem_error, e.g. for a folder at the path
    // Set only after the rename, so a failed rename still has its temporary file removed.
    done_ = true;
  }

 private:
  fs::path path_;
  fs::path tmp_;
  std::FILE* f_ = nullptr;
  bool done_ = false;
};

}  // namespace

void save_as_txt(const std::vector<textpass::PageResult>& pages, const fs::path& output_path) {
  TmpFile out(output_path);
  bool first = true;
  for (const auto& page : pages) {
    // A bad later page throws with earlier pages already written; unwinding drops the temporary
    // file and leaves the target alone.
    require_utf8(page.text, page.page_number);
    if (!first) out.write("\n\n");
    first = false;
    out.write("--- Страница " + std::to_string(page.page_number) + " ---\n");
    out.write(page.text);
  }
  out.commit();
}

void save_as_docx(const std::vector<textpass::PageResult>& pages, const fs::path& output_path) {
  const std::vector<textpass::PageResult> list(pages.begin(), pages.end());
  for (const auto& page : list) require_utf8(page.text, page.page_number);
  docx::Document doc;
  pugi::xml_node normal = doc.style_node("Normal");
  // w:rPr comes after every other child the template's "Normal" holds.
  pugi::xml_node rpr = normal.child("w:rPr");
  if (!rpr) rpr = normal.append_child("w:rPr");
  pugi::xml_node fonts = docx::property(rpr, "w:rFonts");
  // Word chooses among these four fonts by character, so all are set and values already there are
  // replaced.
  for (const char* a : {"w:ascii", "w:hAnsi", "w:cs", "w:eastAsia"}) {
    if (!fonts.attribute(a)) fonts.append_attribute(a);
    fonts.attribute(a) = "Times New Roman";
  }
  for (const char* sz : {"w:sz", "w:szCs"}) {
    pugi::xml_node n = docx::property(rpr, sz);
    if (!n.attribute("w:val")) n.append_attribute("w:val");
    // 12 pt is written as 24 half points.
    n.attribute("w:val") = std::to_string(docx::half_points(12.0)).c_str();
  }
  for (size_t i = 0; i < list.size(); ++i) {
    auto heading = doc.add_paragraph();
    heading.add_run("Страница " + std::to_string(list[i].page_number)).set_bold(true);
    const std::string& text = list[i].text;
    size_t start = 0;
    while (true) {
      // A text with n line feeds gives n + 1 paragraphs: "a\n" gives "a" and an empty one, and an
      // empty text gives one empty paragraph.
      const size_t lf = text.find('\n', start);
      doc.add_paragraph(std::string_view(text).substr(start, lf == std::string::npos ? std::string::npos : lf - start));
      if (lf == std::string::npos) break;
      start = lf + 1;
    }
    if (i + 1 < list.size()) doc.add_page_break();
  }
  doc.save(output_path);
}

}  // namespace orvanta::exporters
