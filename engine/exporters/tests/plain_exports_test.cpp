/*
 * Runs both exporters against real files in temporary folders and reads the results back. Text
 * files are compared byte for byte; DOCX packages are unpacked and their XML is walked directly,
 * so the writer is not checked with its own reader. Failure tests put an old file or a folder at
 * the target and check that it survives with no temporary file left behind. The last test passes
 * the files to external programs, which have to be installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <pugixml.hpp>

#include "office_check.hpp"
#include "orvanta/docbase/process.hpp"
#include "orvanta/docx/docx.hpp"
#include "orvanta/exporters/exporters.hpp"

namespace fs = std::filesystem;
namespace ex = orvanta::exporters;
namespace oc = orvanta::docx::testing;
using orvanta::textpass::PageResult;

namespace {

std::string read(const fs::path& p) {
  // Binary mode keeps CR and LF as they are on disk, which the "\r\n" case depends on.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement and can
// be read at once.
void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// Looks only at the folder itself, not below it; that is enough because the temporary file is made
// next to its target.
bool leftovers(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".tmp") return true;
  return false;
}

// The body's paragraphs as (text, bold, page break) triples.
struct Para {
  std::string text;
  bool bold = false;
  bool page_break = false;
  bool operator==(const Para&) const = default;
};

// Takes only the direct children of the body, in order, so paragraphs inside tables would not
// appear.
std::vector<Para> body_paragraphs(const fs::path& docx) {
  pugi::xml_document doc;
  const std::string xml = oc::package_entry(docx, "word/document.xml");
  EXPECT_TRUE(doc.load_string(xml.c_str()));
  std::vector<Para> out;
  for (auto p : doc.child("w:document").child("w:body").children("w:p")) {
    Para para;
    for (auto r : p.children("w:r")) {
      // One run with a w:b element marks the whole paragraph as bold; the element's value is not
      // looked at.
      if (r.child("w:rPr").child("w:b")) para.bold = true;
      for (auto c : r.children()) {
        const std::string name = c.name();
        // Only w:t adds text, so tabs and line breaks leave no trace in the result.
        if (name == "w:t") para.text += c.text().get();
        if (name == "w:br" && std::string(c.attribute("w:type").value()) == "page") para.page_break = true;
      }
    }
    out.push_back(para);
  }
  return out;
}

}  // namespace

TEST(PlainTxt, LayoutOfPages) {
  orvanta::docbase::TempDir dir("exporters");
  struct Case {
    std::vector<PageResult> pages;
    std::string file;
  };
  // Page numbers are printed as given: unsorted, repeated or negative. An empty first page shows
  // three line feeds in a row, one ending its header line and two separating the pages.
  const std::vector<Case> cases = {
      {{{1, "a\nb"}, {2, ""}}, "--- Страница 1 ---\na\nb\n\n--- Страница 2 ---\n"},
      {{}, ""},
      {{{7, "один"}}, "--- Страница 7 ---\nодин"},
      {{{1, ""}, {2, "x"}}, "--- Страница 1 ---\n\n\n--- Страница 2 ---\nx"},
      {{{1, "a\n"}, {2, "b"}}, "--- Страница 1 ---\na\n\n\n--- Страница 2 ---\nb"},
      {{{1, "a\r\nb"}}, "--- Страница 1 ---\na\r\nb"},
      {{{3, "c"}, {1, "a"}, {3, "d"}, {-2, ""}},
       "--- Страница 3 ---\nc\n\n--- Страница 1 ---\na\n\n--- Страница 3 ---\nd\n\n--- Страница -2 ---\n"},
  };
  const fs::path out = dir.path() / "out.txt";
  // Each case writes over the result of the one before, so any remains of a longer old file would
  // show up, above all in the empty list's case.
  write(out, "old content that must go");
  for (const auto& c : cases) {
    ex::save_as_txt(c.pages, out);
    EXPECT_EQ(read(out), c.file);
  }
  EXPECT_FALSE(leftovers(dir.path()));
}

TEST(PlainTxt, FailuresLeaveTheTargetAsItWas) {
  orvanta::docbase::TempDir dir("exporters");
  const std::vector<PageResult> pages{{1, "текст"}};
  // The folder is not created on the caller's behalf. The exception types differ between these
  // cases, so any throw is accepted.
  EXPECT_ANY_THROW(ex::save_as_txt(pages, dir.path() / "missing" / "out.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
  fs::create_directory(dir.path() / "folder");
  // Here "folder.tmp" can be opened and written; only the final rename fails. This covers the
  // removal of a complete temporary file.
  EXPECT_ANY_THROW(ex::save_as_txt(pages, dir.path() / "folder"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
  const fs::path out = dir.path() / "out.txt";
  write(out, "old");
  // The first page is good and already written when the second one is refused, so "old" survives
  // only because the target is not touched before the commit.
  EXPECT_THROW(ex::save_as_txt({{1, "ok"}, {2, std::string("bad \xff byte")}}, out), std::invalid_argument);
  EXPECT_EQ(read(out), "old");
  EXPECT_FALSE(leftovers(dir.path()));
}

TEST(PlainDocx, ParagraphsHeadingsAndBreaks) {
  orvanta::docbase::TempDir dir("exporters");
  const fs::path out = dir.path() / "pages.docx";
  // The first text has four line feeds, the last at its very end, so it gives five paragraphs, two
  // of them empty. The page number 1 comes twice and has to stay twice.
  ex::save_as_docx({{1, "Первая строка\nвторая\n\nпосле пустой\n"}, {2, ""}, {1, "a\r\nb"}}, out);
  // Each page break stands in an empty paragraph of its own, after the first and second pages but
  // not after the third: 7 + 3 + 3 = 13 entries.
  const std::vector<Para> want{
      {"Страница 1", true, false}, {"Первая строка", false, false}, {"вторая", false, false}, {"", false, false},
      {"после пустой", false, false}, {"", false, false}, {"", false, true},
      {"Страница 2", true, false}, {"", false, false}, {"", false, true},
      {"Страница 1", true, false}, {"a", false, false}, {"b", false, false},
  };
  const auto got = body_paragraphs(out);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    if (i == 11) continue;  // "a" + CR: how the writer keeps the CR is its own affair
    EXPECT_EQ(got[i], want[i]) << i;
  }
  EXPECT_TRUE(got[11].text.starts_with("a"));

  pugi::xml_document styles;
  ASSERT_TRUE(styles.load_string(oc::package_entry(out, "word/styles.xml").c_str()));
  pugi::xml_node normal;
  for (auto s : styles.child("w:styles").children("w:style"))
    if (std::string(s.attribute("w:styleId").value()) == "Normal") normal = s;
  ASSERT_TRUE(normal);
  EXPECT_STREQ(normal.child("w:rPr").child("w:rFonts").attribute("w:ascii").value(), "Times New Roman");
  // 12 pt in half points.
  EXPECT_STREQ(normal.child("w:rPr").child("w:sz").attribute("w:val").value(), "24");
  EXPECT_EQ(oc::xmllint_package(out, dir.path()), "");

  // An empty list: the blank document's body, nothing appended.
  const fs::path empty = dir.path() / "empty.docx";
  ex::save_as_docx({}, empty);
  const fs::path blank = dir.path() / "blank.docx";
  // Compared with a blank document saved the same way, so the test need not know what a blank body
  // holds.
  orvanta::docx::Document().save(blank);
  EXPECT_EQ(body_paragraphs(empty), body_paragraphs(blank));
  EXPECT_EQ(oc::xmllint_package(empty, dir.path()), "");
  EXPECT_FALSE(leftovers(dir.path()));
}

TEST(PlainDocx, FailuresLeaveTheTargetAsItWas) {
  orvanta::docbase::TempDir dir("exporters");
  const fs::path out = dir.path() / "out.docx";
  write(out, "old");
  // A lone lead byte: the sequence breaks off at the end of the text. The check runs before the
  // document is built, so "old" is never at risk.
  EXPECT_THROW(ex::save_as_docx({{1, std::string("\xc3")}}, out), std::invalid_argument);
  EXPECT_EQ(read(out), "old");
  EXPECT_ANY_THROW(ex::save_as_docx({{1, "x"}}, dir.path() / "missing" / "out.docx"));
  fs::create_directory(dir.path() / "folder.docx");
  EXPECT_ANY_THROW(ex::save_as_docx({{1, "x"}}, dir.path() / "folder.docx"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder.docx"));
  EXPECT_FALSE(leftovers(dir.path()));
}

// Both exports opened by other programs: the text as UTF-8, the DOCX by
// LibreOffice, whose PDF shows the two pages with their text.
TEST(PlainExports, OpenOutsideTheProgram) {
  orvanta::docbase::TempDir dir("exporters");
  const std::vector<PageResult> pages{{1, "Акт сверки\nстрока два"}, {2, "Вторая страница"}};
  const fs::path txt = dir.path() / "pages.txt";
  ex::save_as_txt(pages, txt);
  // iconv exits with an error on a malformed sequence, so exit code 0 shows that the whole file
  // decodes as UTF-8.
  const auto iconv = orvanta::docbase::run_process({"iconv", "-f", "UTF-8", "-t", "UTF-16", txt.string()});
  EXPECT_EQ(iconv.exit_code, 0) << iconv.err;

  const fs::path docx = dir.path() / "pages.docx";
  ex::save_as_docx(pages, docx);
  EXPECT_EQ(oc::xmllint_package(docx, dir.path()), "");
  const auto paras = body_paragraphs(docx);
  EXPECT_EQ(std::count_if(paras.begin(), paras.end(), [](const Para& p) { return p.page_break; }), 1);
  const auto pdfs = oc::office_to_pdf({docx}, dir.path());
  // Stops here if the PDF is absent, as everything below reads it.
  ASSERT_TRUE(fs::exists(pdfs[0])) << "LibreOffice could not open the document";
  const auto info = orvanta::docbase::run_process({"pdfinfo", pdfs[0].string()});
  // Exactly two pages: the break must neither get lost nor push out an extra empty page.
  EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out;
  // Each page is extracted alone, with "-" sending the text to standard output, so text that
  // landed on the wrong page is noticed.
  const auto page1 = orvanta::docbase::run_process({"pdftotext", "-f", "1", "-l", "1", pdfs[0].string(), "-"}).out;
  const auto page2 = orvanta::docbase::run_process({"pdftotext", "-f", "2", "-l", "2", pdfs[0].string(), "-"}).out;
  EXPECT_NE(page1.find("Страница 1"), std::string::npos);
  EXPECT_NE(page1.find("строка два"), std::string::npos);
  EXPECT_NE(page2.find("Страница 2"), std::string::npos);
  EXPECT_NE(page2.find("Вторая страница"), std::string::npos);
  const auto fonts = orvanta::docbase::run_process({"pdffonts", pdfs[0].string()}).out;
  // Relies on LibreOffice substituting this font, so it expects a machine without Times New Roman
  // itself.
  EXPECT_NE(fonts.find("LiberationSerif"), std::string::npos) << fonts;  // Times New Roman's metric twin
}
