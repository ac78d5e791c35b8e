// What LibreOffice shows of the Word files written from a document of line
// records (two text columns, a label/value grid, first-line indents, a list,
// merged cells, a table among many lines), measured on the PDF it makes:
// the text in the document's order, the columns on their sides, the grid's
// columns where the scan has them, no left indent for first-line indents,
// and on positioned pages every line kept and the table at its place.
#include <gtest/gtest.h>

#include "../support/dense_page.hpp"
#include "../support/env_guard.hpp"
#include "../support/office_pdf.hpp"
#include "../support/writers_check.hpp"
#include "orvanta/docbase/process.hpp"
#include "writer/writer.hpp"

namespace orvanta::pagemind {
namespace {

namespace fs = std::filesystem;
using namespace testing;

TEST(WordOfficeLayout, RecordsDocumentAsLibreOfficeShowsIt) {
  const auto doc = make_writers_document();
  const std::vector<LayoutPage> pages(doc.pages.begin(), doc.pages.end() - 1);  // no over-long cell
  docbase::TempDir tmp("word-layout");
  layout_to_docx(pages, (tmp.path() / "bands.docx").string());
  {
    EnvGuard nobands("ORVANTA_NOBANDS", "1");
    layout_to_docx(pages, (tmp.path() / "positioned.docx").string());
  }
  ASSERT_FALSE(office_to_pdf_in(tmp.path(), {}, {"bands.docx", "positioned.docx"}));
  ASSERT_TRUE(fs::exists(tmp.path() / "bands.pdf"));
  ASSERT_TRUE(fs::exists(tmp.path() / "positioned.pdf"));
  const auto& api = *orvanta_pagemind_api();
  const Truth truth = truth_of(doc);

  EXPECT_TRUE(band_figures_hold(measure_pdf(api, pages, truth, tmp.path() / "bands.pdf", tmp.path())));

  // Positioned pages are read in the page's geometric order: every line is
  // there, and the table stands where the scan has it.
  const auto pos = measure_pdf(api, pages, truth, tmp.path() / "positioned.pdf", tmp.path(), true);
  EXPECT_EQ(pos.lost_lines, 0);
  EXPECT_LE(pos.cer, 0.03);
  EXPECT_EQ(pos.col_ok, pos.col_n);
  EXPECT_GE(pos.table_dev, 0.0);
  EXPECT_LE(pos.table_dev, 2.0);
}

// A one-page scan set densely (9.5-pt type, half-inch margins, a Letter
// sheet) is one page in Word: the sheet, its margins and the type come from
// the page.
TEST(WordOfficeLayout, ADenseScanStaysOnePage) {
  docbase::TempDir tmp("word-dense");
  layout_to_docx({dense_letter_page()}, (tmp.path() / "dense.docx").string());
  ASSERT_FALSE(office_to_pdf_in(tmp.path(), {}, {"dense.docx"}));
  ASSERT_TRUE(fs::exists(tmp.path() / "dense.pdf"));
  EXPECT_EQ(read_pdf_words(tmp.path() / "dense.pdf", tmp.path()).pages.size(), 1u);
}

}  // namespace
}  // namespace orvanta::pagemind
