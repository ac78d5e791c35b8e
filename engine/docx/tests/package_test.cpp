// The package on disk: the same document gives the same bytes, the file is
// replaced through a temporary name, every part is well-formed XML, and
// LibreOffice opens it and shows its text and picture.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "office_check.hpp"
#include "orvanta/docbase/process.hpp"
#include "orvanta/docx/docx.hpp"

namespace orvanta::docx {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_all(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A document that uses every part of the writer.
void build_sample(Document& doc) {
  auto sec = doc.sections()[0];
  sec.header().paragraphs()[0].add_run("Верхний колонтитул");
  {
    // A picture in the header is related from the header's own part.
    cv::Mat logo(40, 80, CV_8UC3, cv::Scalar(0, 128, 0));
    std::vector<std::uint8_t> png;
    cv::imencode(".png", logo, png);
    sec.header().add_paragraph().add_run().add_picture(png, 0.5);
  }
  sec.footer().paragraphs()[0].add_run("Нижний колонтитул");
  doc.add_paragraph("Заголовок первого уровня", "Heading 1");
  doc.add_paragraph("Second heading", "Heading 2");
  doc.add_paragraph("Пункт списка", "List Bullet");
  doc.add_paragraph("Numbered item", "List Number");
  auto p = doc.add_paragraph();
  auto r = p.add_run();
  r.set_text("Обычный абзац\tс табуляцией\nи переносом строки");
  r.set_bold(true);
  r.set_size_pt(13.5);
  r.set_font("Liberation Serif");
  p.set_alignment("both");
  p.set_spacing(6.0, 0.0);

  auto t = doc.add_table(3, 3);
  t.set_style("Table Grid");
  const char* texts[3][3] = {{"alpha", "beta", "gamma"}, {"delta", "эпсилон", "zeta"},
                             {"eta", "theta", "iota"}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t.cell(i, j).set_text(texts[i][j]);
  t.merge(t.cell(0, 0), t.cell(0, 1));
  t.merge(t.cell(1, 2), t.cell(2, 2));

  // A 300 x 150 picture shown 2.0 in wide.
  cv::Mat img(150, 300, CV_8UC3, cv::Scalar(0, 0, 0));
  img(cv::Rect(20, 20, 100, 60)).setTo(cv::Scalar(0, 0, 255));
  std::vector<std::uint8_t> png;
  cv::imencode(".png", img, png);
  doc.add_paragraph().add_run().add_picture(png, 2.0);

  auto next = doc.add_section("nextPage");
  next.set_page_size_twips(16838, 11906);
  next.set_orientation("landscape");
  doc.add_paragraph("Альбомная страница");
}

TEST(DocxPackage, SavedPackageIsStableWellFormedAndOpensInLibreOffice) {
  docbase::TempDir tmp("docx-pkg");
  Document a;
  build_sample(a);
  Document b;
  build_sample(b);
  const fs::path pa = tmp.path() / "a.docx";
  const fs::path pb = tmp.path() / "b.docx";
  a.save(pa);
  b.save(pb);
  EXPECT_EQ(read_all(pa), read_all(pb));
  EXPECT_EQ(read_all(pa), a.to_bytes());
  EXPECT_FALSE(fs::exists(pa.string() + ".tmp"));
  // Saving over an existing file replaces it.
  a.save(pb);
  EXPECT_EQ(read_all(pb), read_all(pa));
  // A folder that does not exist fails cleanly.
  EXPECT_THROW(a.save(tmp.path() / "missing" / "x.docx"), DocxError);

  const auto names = testing::package_entries(pa);
  for (const char* want : {"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                           "word/_rels/document.xml.rels", "word/styles.xml", "word/numbering.xml",
                           "word/header1.xml", "word/_rels/header1.xml.rels", "word/footer1.xml",
                           "word/media/image1.png", "word/media/image2.png"})
    EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
  // b.docx and the rewritten copy are byte for byte a.docx, so checking a.docx
  // checks them all.
  ASSERT_EQ(testing::xmllint_package(pa, tmp.path()), "");
  const auto pdfs = testing::office_to_pdf({pa}, tmp.path());
  ASSERT_TRUE(fs::exists(pdfs[0])) << "LibreOffice did not convert the document";
  const std::string text = testing::squeeze(testing::pdf_text(pdfs[0]));
  for (const char* want : {"Верхнийколонтитул", "Нижнийколонтитул", "Заголовокпервогоуровня",
                           "Secondheading", "Пунктсписка", "Numbereditem", "Обычныйабзац",
                           "стабуляцией", "alpha", "beta", "gamma", "delta", "эпсилон", "zeta",
                           "eta", "theta", "iota", "Альбомнаястраница"}) {
    EXPECT_NE(text.find(want), std::string::npos) << want;
  }
  // The list styles bring their numbering along.
  EXPECT_NE(text.find("•Пунктсписка"), std::string::npos);
  EXPECT_NE(text.find("1.Numbereditem"), std::string::npos);
  // The body picture at 2 x 1 in, the header's at 0.5 x 0.25 in on each page.
  const auto images = testing::pdf_images(pdfs[0]);
  int body = 0, header = 0;
  for (const auto& im : images) {
    if (std::abs(im.width_in() - 2.0) <= 0.02 && std::abs(im.height_in() - 1.0) <= 0.01) ++body;
    if (std::abs(im.width_in() - 0.5) <= 0.005 && std::abs(im.height_in() - 0.25) <= 0.0025) ++header;
  }
  EXPECT_EQ(body, 1);
  EXPECT_GE(header, 1);
}

// A body that ends with a table filling its page to a few points above the
// bottom margin prints on one page, whether the table ends the body or an
// empty paragraph left after it does: the paragraph that closes the body
// after the table takes no room of its own.
TEST(DocxPackage, TableToTheFootOfThePageLeavesNoBlankPage) {
  docbase::TempDir tmp("docx-foot");
  std::vector<fs::path> docs;
  for (const bool separator : {false, true}) {
    Document doc;
    auto sec = doc.sections()[0];
    sec.set_page_size_twips(11906, 16838);
    sec.set_margins_twips(850, 850, 850, 850);
    const long room = 16838 - 2 * 850;
    constexpr int rows = 10;
    auto t = doc.add_table(rows, 2);
    // Three points short of the foot, borders included.
    const long row_h = (room - 60) / rows;
    for (auto& r : t.rows()) r.set_height_twips(row_h - 4, "exact");
    t.cell(0, 0).paragraphs()[0].add_run("верх");
    t.cell(rows - 1, 1).paragraphs()[0].add_run("низ");
    if (separator) doc.add_paragraph();
    docs.push_back(tmp.path() / (separator ? "separator.docx" : "table.docx"));
    doc.save(docs.back());
  }
  const auto pdfs = testing::office_to_pdf(docs, tmp.path());
  for (const auto& pdf : pdfs) {
    SCOPED_TRACE(pdf.filename().string());
    ASSERT_TRUE(fs::exists(pdf)) << "LibreOffice did not convert the document";
    const auto info = docbase::run_process({"pdfinfo", pdf.string()});
    EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
  }
}

}  // namespace
}  // namespace orvanta::docx
