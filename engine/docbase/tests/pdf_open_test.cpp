// Opening documents, walking pages, and what bad input gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>

#include "fixtures.hpp"
#include "orvanta/docbase/docbase.hpp"
#include "orvanta/layout/library_loader.hpp"

using namespace orvanta::docbase;
using namespace docbase_fixtures;

namespace {

FixturePage text_page(double w, double h, const std::string& text, int rotate = 0) {
  FixturePage p;
  p.width = w;
  p.height = h;
  p.rotate = rotate;
  p.resources = font_resources({{"F1", "Helvetica"}});
  p.content = "BT /F1 12 Tf 40 " + std::to_string(int(h) - 60) + " Td (" + text + ") Tj ET";
  return p;
}

// Three pages of different sizes, the last one turned by 90 degrees.
std::string three_pages() {
  return make_pdf({text_page(595, 842, "Page one"), text_page(300, 400, "Page two"),
                   text_page(595, 842, "Page three", 90)});
}

template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const PdfError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(PdfOpen, PagesBySizeIndexAndIteration) {
  TempDir dir;
  const auto path = dir.path() / "three.pdf";
  write_file(path, three_pages());
  auto doc = open_pdf(path);
  ASSERT_EQ(doc->page_count(), 3);
  EXPECT_EQ(doc->name(), path.string());

  EXPECT_EQ(doc->page(0).rect(), (detail::Rect{0, 0, 595, 842}));
  EXPECT_EQ(doc->page(1).rect(), (detail::Rect{0, 0, 300, 400}));
  // A turned page is measured as it is shown.
  EXPECT_EQ(doc->page(2).rect(), (detail::Rect{0, 0, 842, 595}));
  EXPECT_DOUBLE_EQ(doc->page(1).rect().width(), 300);
  EXPECT_DOUBLE_EQ(doc->page(1).rect().height(), 400);

  // Negative indices count from the end; a page object is made once and kept.
  EXPECT_EQ(&doc->page(-1), &doc->page(2));
  EXPECT_EQ(&doc->page(-3), &(*doc)[0]);
  for (int bad : {3, 4, -4, -100}) EXPECT_THROW(doc->page(bad), std::out_of_range) << bad;

  std::vector<int> seen;
  for (Page& p : *doc) seen.push_back(p.index());
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  EXPECT_NE(doc->page(1).get_text().find("Page two"), std::string::npos);

  // The same document from its bytes.
  auto mem = open_pdf_bytes(read_file(path), "mem");
  EXPECT_EQ(mem->page_count(), 3);
  EXPECT_EQ(mem->name(), "mem");
  EXPECT_EQ(mem->page(2).rect(), doc->page(2).rect());
}

TEST(PdfOpen, ClosedDocumentFailsCleanly) {
  auto doc = open_pdf_bytes(three_pages());
  Page& p = doc->page(0);
  EXPECT_FALSE(doc->is_closed());
  doc->close();
  doc->close();  // twice is harmless
  EXPECT_TRUE(doc->is_closed());
  EXPECT_EQ(p.rect().width(), 595);  // the size is remembered
  EXPECT_THROW(p.get_text(), PdfError);
  EXPECT_THROW(p.render_image(72), PdfError);
  EXPECT_THROW(p.get_drawings(), PdfError);
  EXPECT_EQ(p.curve_count(), 0);
  EXPECT_THROW(doc->page(1), PdfError);
}

TEST(PdfOpen, BadFilesGiveErrorsNamingTheFile) {
  TempDir dir;
  const std::string pdf = three_pages();
  struct Case {
    std::string name;
    std::string bytes;
  };
  std::mt19937 rng(7);
  std::string noise(4000, '\0');
  for (char& c : noise) c = char(rng() & 0xff);
  const std::vector<Case> cases = {
      {"empty.pdf", ""},
      {"noise.pdf", noise},
      {"text.pdf", "Это не PDF, а просто текст.\n"},
      {"header-only.pdf", "%PDF-1.7\n"},
  };
  for (const Case& c : cases) {
    const auto path = dir.path() / c.name;
    write_file(path, c.bytes);
    const std::string msg = error_of([&] { open_pdf(path); });
    EXPECT_NE(msg.find("Не удалось открыть PDF"), std::string::npos) << c.name << ": " << msg;
    EXPECT_NE(msg.find(path.string()), std::string::npos) << msg;
  }
  const auto missing = dir.path() / "нет такого.pdf";
  const std::string msg = error_of([&] { open_pdf(missing); });
  EXPECT_NE(msg.find("не найден"), std::string::npos) << msg;
  EXPECT_NE(msg.find(missing.string()), std::string::npos) << msg;
  EXPECT_THROW(open_pdf(dir.path()), PdfError);  // a folder
  EXPECT_THROW(open_pdf_bytes(""), PdfError);
  EXPECT_THROW(open_pdf_bytes(noise), PdfError);
}

TEST(PdfOpen, DamagedFilesAreRepairedOrRefusedNeverCrash) {
  std::string pdf = three_pages();
  // A wrong cross-reference offset: MuPDF rebuilds the table and the document
  // opens whole.
  {
    std::string broken = pdf;
    const size_t at = broken.rfind("startxref");
    ASSERT_NE(at, std::string::npos);
    broken.replace(at, std::string::npos, "startxref\n99999\n%%EOF\n");
    auto doc = open_pdf_bytes(broken, "broken");
    ASSERT_EQ(doc->page_count(), 3);
    EXPECT_NE(doc->page(2).get_text().find("Page three"), std::string::npos);
  }
  // Truncated anywhere: either opened (possibly with fewer pages) or refused
  // with PdfError; every page that can be reached renders or fails cleanly.
  for (double frac : {0.1, 0.3, 0.5, 0.7, 0.9, 0.99}) {
    const std::string cut = pdf.substr(0, size_t(double(pdf.size()) * frac));
    std::unique_ptr<Doc> doc;
    try {
      doc = open_pdf_bytes(cut, "cut");
    } catch (const PdfError& e) {
      EXPECT_NE(std::string(e.what()).find("«cut»"), std::string::npos) << e.what();
      continue;
    }
    for (int i = 0; i < doc->page_count(); ++i) {
      try {
        Page& p = doc->page(i);
        (void)p.render_image(36);
        (void)p.get_words();
        (void)p.get_drawings();
      } catch (const PdfError&) {
      }
    }
  }
}

// A whole file is not repaired and draws without problems; a file cut short
// or with broken references is repaired, and a page whose content is gone
// draws blank and says it was damaged.
TEST(PdfOpen, RepairedFilesAndDamagedPages) {
  const std::string pdf = three_pages();
  {
    auto doc = open_pdf_bytes(pdf, "whole");
    EXPECT_FALSE(doc->was_repaired());
    for (int i = 0; i < 3; ++i) {
      (void)doc->page(i).render_image(36);
      EXPECT_FALSE(doc->page(i).damaged()) << i;
    }
  }
  {
    std::string broken = pdf;
    broken.replace(broken.rfind("startxref"), std::string::npos, "startxref\n99999\n%%EOF\n");
    auto doc = open_pdf_bytes(broken, "broken");
    EXPECT_TRUE(doc->was_repaired());
    (void)doc->page(0).render_image(36);
    EXPECT_FALSE(doc->page(0).damaged());  // repaired, but nothing of it is lost
  }
  {
    // The first page's content now names an object that is not there.
    std::string lost = pdf;
    const size_t at = lost.find("/Contents ");
    ASSERT_NE(at, std::string::npos);
    const size_t num = at + std::string("/Contents ").size();
    const size_t end = lost.find(' ', num);
    lost.replace(num, end - num, std::string(end - num, '9'));
    auto doc = open_pdf_bytes(lost, "lost");
    const cv::Mat page = doc->page(0).render_image(36);
    EXPECT_TRUE(doc->page(0).damaged());
    EXPECT_EQ(cv::countNonZero(page.reshape(1) < 250), 0);  // nothing drawn
    (void)doc->page(1).render_image(36);
    EXPECT_FALSE(doc->page(1).damaged());
  }
}

TEST(PdfOpen, PasswordsAndEmptyDocuments) {
  TempDir dir;
  // A user password locks the document.
  const Encryption locked{"secret", "owner"};
  const auto lp = dir.path() / "locked.pdf";
  write_file(lp, make_pdf({text_page(595, 842, "Hidden")}, &locked));
  const std::string msg = error_of([&] { open_pdf(lp); });
  EXPECT_NE(msg.find("паролем"), std::string::npos) << msg;
  EXPECT_NE(msg.find(lp.string()), std::string::npos) << msg;

  // An owner password alone does not.
  const Encryption owner_only{"", "owner"};
  auto doc = open_pdf_bytes(make_pdf({text_page(595, 842, "Readable")}, &owner_only));
  ASSERT_EQ(doc->page_count(), 1);
  EXPECT_NE(doc->page(0).get_text().find("Readable"), std::string::npos);

  // A document without pages opens and has none.
  auto empty = open_pdf_bytes(make_pdf({}), "empty");
  EXPECT_EQ(empty->page_count(), 0);
  EXPECT_THROW(empty->page(0), std::out_of_range);
  EXPECT_THROW(empty->page(-1), std::out_of_range);
  EXPECT_EQ(empty->begin(), empty->end());
}

TEST(PdfOpen, AbsurdPageSizeFailsWhenRendered) {
  TempDir dir;
  const auto path = dir.path() / "huge.pdf";
  write_file(path, make_pdf({text_page(14400, 14400, "Huge")}));
  auto doc = open_pdf(path);
  Page& p = doc->page(0);
  EXPECT_EQ(p.rect().width(), 14400);
  const std::string msg = error_of([&] { p.render_image(300); });
  EXPECT_NE(msg.find("слишком велика"), std::string::npos) << msg;
  EXPECT_NE(msg.find(path.string()), std::string::npos) << msg;
  // The text is still there, and a small raster still works.
  EXPECT_TRUE(p.has_text());
  EXPECT_EQ(p.render_image(1).cols, 200);

  // A box far beyond any real sheet is measured, but no resolution renders it.
  FixturePage absurd;
  absurd.width = absurd.height = 1e9;
  auto big = open_pdf_bytes(make_pdf({absurd}), "absurd");
  EXPECT_EQ(big->page(0).rect().width(), 1e9);
  EXPECT_THROW(big->page(0).render_image(1), PdfError);
}

TEST(PdfOpen, LoaderEntriesServeTheViewer) {
  const char* bin = std::getenv("ORVANTA_BIN_DIR");
  const auto& api = orvanta::load_api<DocbaseApi>("docbase", bin ? bin : "");
  ASSERT_GE(api.abi_version, 2);
  TempDir dir;
  const auto path = dir.path() / "three.pdf";
  write_file(path, three_pages());
  Doc* doc = api.open_pdf(path.string());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(api.page_count(*doc), 3);
  EXPECT_EQ(api.page_rect(*doc, -2).width(), 300);
  const cv::Mat img = api.render_page(*doc, 1, 72);
  EXPECT_EQ(img.cols, 300);
  EXPECT_EQ(img.rows, 400);
  const auto words = api.page_words(*doc, 1);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].text, "Page");
  EXPECT_THROW(api.page_words(*doc, 7), std::out_of_range);
  api.close_pdf(doc);
  api.close_pdf(nullptr);
  EXPECT_THROW(api.open_pdf((dir.path() / "none.pdf").string()), std::exception);
}
