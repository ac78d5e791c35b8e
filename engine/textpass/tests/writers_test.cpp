/*
 * Checks the PDFs written by the layout writer and the Tesseract writer, using outside tools that
 * read back text boxes, pictures and file structure. One three-page document is built once from
 * known lines of text and serves the whole Writers suite, so its scan, its recognition records and
 * the expected word places come from the same source. The layout writer is called in-process with
 * those records. The Tesseract writer runs partly in-process and partly through a small
 * command-line tool whose printed progress is parsed back into numbers. Two page helpers, for
 * quarter turns and for the megapixel cap, are tested directly on small matrices.
 */
#include <cstdlib>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "fixtures.hpp"
#include "orvanta/docbase/pdf.hpp"
#include "orvanta/docbase/process.hpp"
#include "orvanta/textpass/textpass.hpp"
#include "page_rules.hpp"
#include "support.hpp"

namespace orvanta::textpass {
namespace {

namespace fs = std::filesystem;
using namespace textpass_test;
using docbase_fixtures::FixturePage;

// Page size in points; at 150 dpi the upright scan is 360 * 150 / 72 = 750 by 1000 pixels.
constexpr double PAGE_W = 360, PAGE_H = 480;
constexpr double SCAN_DPI = 150;

// A line of the page as it stands on the paper: box in points (top-left
// origin) and its words.
struct TruthLine {
  // These stay in points, like the boxes pdftotext_bbox returns, so the two compare directly; only
  // record() turns them into pixels.
  double x0, y0, x1, y1;
  std::vector<PageWord> words;
  std::string text() const {
    std::string t;
    for (const auto& w : words) t += (t.empty() ? "" : " ") + w.text;
    return t;
  }
};

// The mixed document: (1) a scanned page, (2) a digital text page, (3) the
// scan of page 1 lying on its side (recognition turned it a quarter clockwise).
struct MixedDoc {
  docbase::TempDir dir{"textpass-mixed"};
  fs::path pdf;
  cv::Mat scan;                // the upright scan at SCAN_DPI
  std::vector<TruthLine> truth;
  std::vector<LayoutPage> records;  // for pages 1 and 3

  // Draws the lines as real text in a throwaway twin PDF, then takes both the scan and the true
  // word boxes from that twin. Picture and truth therefore agree without any recognition. The scan
  // then goes into the mixed document as an image only, so pages 1 and 3 have no text of their
  // own.
  MixedDoc() {
    const std::string courier = docbase_fixtures::font_resources({{"F1", "Courier"}});
    const std::vector<std::string> lines = {"INVOICE 2024 NUMBER 17", "Total amount 1234 rubles",
                                            "Signed by the director", "Paid in full on time"};
    std::string content;
    for (size_t i = 0; i < lines.size(); ++i) {
      // PDF y runs upwards from the bottom edge, so the baselines fall at 410, 350, 290 and 230
      // points for the four lines.
      content += "BT /F1 16 Tf 30 " + std::to_string(int(PAGE_H - 70 - 60 * i)) + " Td (" + lines[i] + ") Tj ET\n";
    }
    FixturePage twin{PAGE_W, PAGE_H, 0, courier, {}, "", content, {}};
    const fs::path twin_path = dir.path() / "twin.pdf";
    write_bytes(twin_path, docbase_fixtures::make_pdf({twin}));
    {
      auto doc = docbase::open_pdf(twin_path);
      auto& p = doc->page(0);
      scan = p.render_image(SCAN_DPI);
      // Keyed by line number, so walking the map later gives the truth in line order.
      std::map<int, TruthLine> by_line;
      for (const auto& w : p.get_words()) {
        // The first word of a line sets the starting box with an empty word list; later words find
        // that entry and only widen it. Every word, the first included, is then appended below.
        auto [it, fresh] = by_line.try_emplace(w.line, TruthLine{w.x0, w.y0, w.x1, w.y1, {}});
        auto& l = it->second;
        l.x0 = std::min(l.x0, w.x0), l.y0 = std::min(l.y0, w.y0);
        l.x1 = std::max(l.x1, w.x1), l.y1 = std::max(l.y1, w.y1);
        l.words.push_back(w);
      }
      for (auto& [k, l] : by_line) truth.push_back(l);
      doc->close();
    }
    cv::Mat sideways;
    // Turned counterclockwise so that the quarter turn clockwise in page 3's record, rotation 90,
    // stands it upright again.
    cv::rotate(scan, sideways, cv::ROTATE_90_COUNTERCLOCKWISE);
    const std::string helv = docbase_fixtures::font_resources({{"F1", "Helvetica"}});
    FixturePage p1{PAGE_W, PAGE_H, 0, "<< >>", {{"Im0", scan}}, "", "q 360 0 0 480 0 0 cm /Im0 Do Q", {}};
    FixturePage p2{PAGE_W, PAGE_H, 0, helv, {}, "", "BT /F1 18 Tf 40 400 Td (Digital page text) Tj ET", {}};
    // The sides are swapped to 480 by 360, and the matrix stretches the image's unit square over
    // that whole area.
    FixturePage p3{PAGE_H, PAGE_W, 0, "<< >>", {{"Im0", sideways}}, "", "q 480 0 0 360 0 0 cm /Im0 Do Q", {}};
    pdf = dir.path() / "mixed.pdf";
    write_bytes(pdf, docbase_fixtures::make_pdf({p1, p2, p3}));
    // Must come last: record() reads the scan's size and the truth lines filled in above.
    records = {record(1, 0), record(3, 90)};
  }

  // What recognition would have made of the scan: one paragraph per line.
  LayoutPage record(int number, int rotation) const {
    // Sizes and boxes are those of the upright scan whatever the rotation, so the records for
    // pages 1 and 3 differ only in page number and rotation.
    LayoutPage lp;
    lp.page_number = number;
    lp.rotation = rotation;
    lp.width_px = scan.cols;
    lp.height_px = scan.rows;
    lp.dpi = int(SCAN_DPI);
    // Pixels per point, 150 / 72 = 2.083. Left and top round down and right and bottom round up,
    // so the pixel box never cuts into the line: an edge at 30 points is 62.5 pixels and becomes
    // 62 on the left or 63 on the right.
    const double k = SCAN_DPI / 72.0;
    for (const auto& l : truth) {
      auto p = std::make_shared<Paragraph>();
      p->text = l.text();
      p->left = int(std::floor(l.x0 * k));
      p->top = int(std::floor(l.y0 * k));
      p->right = int(std::ceil(l.x1 * k));
      p->bottom = int(std::ceil(l.y1 * k));
      lp.elements.push_back(p);
    }
    return lp;
  }
};

// Every word of the truth appears, in order, within 1 % of the page size.
void expect_words_in_place(const BBoxPage& page, const std::vector<TruthLine>& truth) {
  // Flattened to one list because the page's words are compared by index; a word out of order
  // fails even if its place is right.
  std::vector<PageWord> want;
  for (const auto& l : truth)
    for (const auto& w : l.words) want.push_back(w);
  // A differing count ends this helper before any indexing, but the calling test carries on.
  ASSERT_EQ(page.words.size(), want.size());
  // For a 360 by 480 page this allows 3.6 points across and 4.8 points down.
  const double tx = 0.01 * page.width, ty = 0.01 * page.height;
  for (size_t i = 0; i < want.size(); ++i) {
    const auto& got = page.words[i];
    EXPECT_EQ(got.text, want[i].text);
    EXPECT_NEAR(got.x0, want[i].x0, tx) << got.text;
    EXPECT_NEAR(got.x1, want[i].x1, tx) << got.text;
    EXPECT_NEAR(got.y0, want[i].y0, ty) << got.text;
    EXPECT_NEAR(got.y1, want[i].y1, ty) << got.text;
  }
}

// The document is shared by all tests of the suite and must be left unchanged, which is why tests
// copy its records before adding to them. The output directory is a plain member, so each test
// gets a new one.
class Writers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set up before anything else, since several tests have Tesseract read pages inside this
    // process.
    configure_tesseract();
    doc_ = new MixedDoc();
  }
  static void TearDownTestSuite() {
    delete doc_;
    doc_ = nullptr;
  }
  static MixedDoc* doc_;
  docbase::TempDir out_{"textpass-out"};
};
MixedDoc* Writers::doc_ = nullptr;

// Covers the three kinds of page in one run: an upright scan, a digital page and a scan on its
// side. Progress is expected once per page with a fixed total.
TEST_F(Writers, LayoutWriterKeepsDigitalPagesAndLaysTextOverScans) {
  const fs::path out = out_.path() / "preview.pdf";
  std::vector<std::pair<int, int>> calls;
  LayoutPdfOptions o;
  o.progress = [&](int d, int t) { calls.emplace_back(d, t); };
  auto records = doc_->records;
  // Recognition trusted the text page's own text: its record is not used.
  LayoutPage trusted = doc_->record(2, 0);
  // The record carries the invoice lines, not the page's real text. If the writer used it, the
  // comparison of page 2 with the source further down would fail.
  trusted.text_layer = true;
  records.push_back(trusted);
  layout_to_searchable_pdf(doc_->pdf, records, out, o);
  // The source is checked too, so that a complaint about the output cannot come from the fixture.
  EXPECT_TRUE(qpdf_clean(doc_->pdf));
  EXPECT_TRUE(qpdf_clean(out));
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

  const auto pages = pdftotext_bbox(out);
  ASSERT_EQ(pages.size(), 3u);
  for (const auto& p : pages) {
    EXPECT_DOUBLE_EQ(p.width, PAGE_W);  // page 3 is written upright: its sides swapped
    EXPECT_DOUBLE_EQ(p.height, PAGE_H);
  }
  expect_words_in_place(pages[0], doc_->truth);
  expect_words_in_place(pages[2], doc_->truth);
  // The digital page comes through as it is: the same words at the same places.
  const auto source = pdftotext_bbox(doc_->pdf);
  ASSERT_EQ(pages[1].words.size(), source[1].words.size());
  for (size_t i = 0; i < source[1].words.size(); ++i) {
    EXPECT_EQ(pages[1].words[i].text, source[1].words[i].text);
    EXPECT_DOUBLE_EQ(pages[1].words[i].x0, source[1].words[i].x0);
    EXPECT_DOUBLE_EQ(pages[1].words[i].y1, source[1].words[i].y1);
  }
  // The scans are shown as pictures: page 3's picture is upright again.
  auto odoc = docbase::open_pdf(out);
  cv::Mat p3 = odoc->page(2).render_image(SCAN_DPI);
  cv::Mat diff;
  // absdiff needs equal sizes, so page 3 has to render at 750 by 1000 like the upright scan. The
  // mean is taken over the first channel on a 0 to 255 scale, which leaves room for small
  // rendering differences.
  cv::absdiff(p3, doc_->scan, diff);
  EXPECT_LT(cv::mean(diff)[0], 8.0);
  odoc->close();
}

// A page whose own text recognition did not trust was read from its image:
// the preview shows that image with the recognised text, not the old text.
TEST_F(Writers, LayoutWriterLaysRecognisedTextOverAnUntrustedPage) {
  const fs::path out = out_.path() / "preview.pdf";
  auto records = doc_->records;
  records.push_back(doc_->record(2, 0));  // text_layer false: the image road
  layout_to_searchable_pdf(doc_->pdf, records, out, {});
  EXPECT_TRUE(qpdf_clean(out));
  const auto pages = pdftotext_bbox(out);
  ASSERT_EQ(pages.size(), 3u);
  // The record holds the invoice words while the page itself says "Digital page text". Equal word
  // counts therefore also show that the old text is gone.
  expect_words_in_place(pages[1], doc_->truth);
  // The page is the drawing of the source page.
  auto src = docbase::open_pdf(doc_->pdf);
  auto odoc = docbase::open_pdf(out);
  cv::Mat diff;
  // The invoice words are not in the source's drawing, so the picture is compared with the source
  // page and not with the scan.
  cv::absdiff(odoc->page(1).render_image(SCAN_DPI), src->page(1).render_image(SCAN_DPI), diff);
  EXPECT_LT(cv::mean(diff)[0], 8.0);
}

TEST_F(Writers, LayoutWriterLeavesOutPagesAndStopsWhenProgressFails) {
  const fs::path out = out_.path() / "omit.pdf";
  std::vector<std::pair<int, int>> calls;
  LayoutPdfOptions o;
  o.progress = [&](int d, int t) { calls.emplace_back(d, t); };
  // Page 9 does not exist in the three-page document, and naming it must do no harm. The omitted
  // page 2 still counts towards progress, which runs to 3 of 3.
  o.omit = PageSet{2, 9};
  layout_to_searchable_pdf(doc_->pdf, doc_->records, out, o);
  EXPECT_TRUE(qpdf_clean(out));
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
  auto pages = pdftotext_bbox(out);
  ASSERT_EQ(pages.size(), 2u);
  // Source page 3 has moved up to second place, so its first word is the invoice heading.
  EXPECT_EQ(pages[1].words.front().text, "INVOICE");

  calls.clear();
  o.omit.reset();
  // The limit lowers the total reported to progress as well: 2 of 2, not 2 of 3.
  o.max_pages = 2;
  layout_to_searchable_pdf(doc_->pdf, doc_->records, out, o);
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
  EXPECT_TRUE(qpdf_clean(out));
  EXPECT_EQ(pdftotext_bbox(out).size(), 2u);

  // A cancelled job: the call fails and the old file stays as it was.
  write_bytes(out, "old content");
  // Zero does not mean "no pages" here: the run has to reach its second progress call for the
  // exception to be thrown.
  o.max_pages = 0;
  o.progress = [](int d, int) {
    if (d == 2) throw std::runtime_error("cancelled");
  };
  // The callback's exception must come through to the caller, with neither a changed target nor a
  // leftover .tmp file beside it.
  EXPECT_THROW(layout_to_searchable_pdf(doc_->pdf, doc_->records, out, o), std::runtime_error);
  EXPECT_EQ(read_bytes(out), "old content");
  EXPECT_FALSE(fs::exists(out.string() + ".tmp"));
}

TEST_F(Writers, LayoutWriterRunsTesseractForAScanWithoutRecord) {
  const fs::path out = out_.path() / "fallback.pdf";
  LayoutPdfOptions o;
  o.max_pages = 1;
  o.lang = "eng";
  // With an empty record list and a page that is only an image, the words can come only from
  // recognition. Just two words are looked for, so a misread letter elsewhere does not fail the
  // test.
  layout_to_searchable_pdf(doc_->pdf, {}, out, o);
  EXPECT_TRUE(qpdf_clean(out));
  const std::string text = pdftotext_page(out, 1);
  EXPECT_NE(text.find("INVOICE"), std::string::npos) << text;
  EXPECT_NE(text.find("director"), std::string::npos) << text;
}

LayoutPage picture_record() {
  LayoutPage lp;
  lp.page_number = 1;
  lp.width_px = 600;
  lp.height_px = 800;
  auto p = std::make_shared<Paragraph>();
  // Differs on purpose from the English words drawn in the picture: finding it in the output
  // proves the text layer came from the record and not from Tesseract.
  p->text = "Счёт оплачен";
  p->left = 40, p->top = 30, p->right = 400, p->bottom = 80;
  lp.elements.push_back(p);
  return lp;
}

TEST_F(Writers, LayoutWriterPictureSourcesEmbedBaselineJpegsAsTheyAre) {
  const cv::Mat picture = text_picture(600, 800, {"Paid in full", "Signed"});
  struct Case {
    std::string name;
    int dpi;
    bool progressive;
    int rotation;
    double w_pt, h_pt;
    bool own_bytes;
  };
  // Page size is pixels * 72 / dpi: 600 by 800 at 100 dpi gives 432 by 576 points, at 96 dpi 450
  // by 600. A stated 72 dpi is treated as 300, giving 600 * 72 / 300 = 144 by 192. The turned case
  // swaps the sides. Only upright baseline files keep their own bytes, whatever the case or
  // spelling of the extension.
  const std::vector<Case> cases = {
      {"baseline100.jpg", 100, false, 0, 432, 576, true},
      {"baseline72.JPG", 72, false, 0, 144, 192, true},
      {"baseline96.jpeg", 96, false, 0, 450, 600, true},
      {"turned.jpg", 100, false, 90, 576, 432, false},
      {"progressive.jpg", 100, true, 0, 432, 576, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path src = out_.path() / c.name;
    write_jpeg(src, picture, c.dpi, c.progressive);
    LayoutPage lp = picture_record();
    lp.page_number = 5;  // no record numbered 1: the first one is taken
    lp.rotation = c.rotation;
    const fs::path out = out_.path() / (c.name + ".pdf");
    std::vector<std::pair<int, int>> calls;
    LayoutPdfOptions o;
    o.progress = [&](int d, int t) { calls.emplace_back(d, t); };
    o.omit = PageSet{1};  // not consulted for a picture
    layout_to_searchable_pdf(src, {lp}, out, o);
    EXPECT_TRUE(qpdf_clean(out));
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 1}}));
    const auto pages = pdftotext_bbox(out);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width, c.w_pt, 1e-3);
    EXPECT_NEAR(pages[0].height, c.h_pt, 1e-3);
    ASSERT_EQ(pages[0].words.size(), 2u);
    EXPECT_EQ(pages[0].words[0].text, "Счёт");
    docbase::TempDir img("textpass-img");
    const auto images = pdfimages_j(out, img.path());
    ASSERT_EQ(images.size(), 1u);
    // pdfimages -j writes an embedded JPEG stream out as it stands, so equal bytes mean the file
    // was embedded without re-encoding. The turned and progressive cases must differ.
    EXPECT_EQ(read_bytes(images[0]) == read_bytes(src), c.own_bytes);
  }
}

TEST_F(Writers, LayoutWriterPictureWithoutRecordIsReadByTesseractAt300Dpi) {
  const fs::path src = out_.path() / "scan.png";
  cv::Mat bgr;
  // imwrite expects BGR channel order, while the drawn picture is RGB.
  cv::cvtColor(text_picture(600, 800, {"Paid in full", "Signed"}), bgr, cv::COLOR_RGB2BGR);
  cv::imwrite(src.string(), bgr);
  const fs::path out = out_.path() / "scan.pdf";
  LayoutPdfOptions o;
  o.lang = "eng";
  layout_to_searchable_pdf(src, {}, out, o);
  EXPECT_TRUE(qpdf_clean(out));
  const auto pages = pdftotext_bbox(out);
  ASSERT_EQ(pages.size(), 1u);
  // The PNG is written with no resolution set, so the 300 dpi fallback applies: 600 * 72 / 300 =
  // 144 and 800 * 72 / 300 = 192.
  EXPECT_NEAR(pages[0].width, 144, 0.01);
  EXPECT_NEAR(pages[0].height, 192, 0.01);
  EXPECT_NE(pdftotext_page(out, 1).find("Paid"), std::string::npos);
}

TEST(PageRules, QuarterTurnsAndTheMegapixelCap) {
  // Two rows by three columns with six different values, so swapped sides and misplaced pixels
  // both show. The value 12 at row 1, column 2 lands at row 2, column 0 after 90 degrees, row 0,
  // column 0 after 180, and row 0, column 1 after 270.
  cv::Mat m(2, 3, CV_8UC1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) m.at<uchar>(y, x) = uchar(10 * y + x);
  const cv::Mat r90 = quarter_turn(m, 90), r180 = quarter_turn(m, 180), r270 = quarter_turn(m, 270);
  ASSERT_EQ(r90.size(), cv::Size(2, 3));
  ASSERT_EQ(r180.size(), cv::Size(3, 2));
  ASSERT_EQ(r270.size(), cv::Size(2, 3));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(r90.at<uchar>(x, 2 - 1 - y), m.at<uchar>(y, x));
      EXPECT_EQ(r180.at<uchar>(2 - 1 - y, 3 - 1 - x), m.at<uchar>(y, x));
      EXPECT_EQ(r270.at<uchar>(3 - 1 - x, y), m.at<uchar>(y, x));
    }
  }
  // Only 90, 180 and 270 turn the picture. Other values, including -90, return the same pixel
  // buffer without a copy.
  for (int rot : {0, 45, 360, -90}) EXPECT_EQ(quarter_turn(m, rot).data, m.data);

  bool resized = true;
  const cv::Mat big(400, 600, CV_8UC3, cv::Scalar(1, 2, 3));  // 0.24 Mpx
  // sqrt(0.16 / 0.24) = 0.8165, so 600 by 400 becomes 489.9 by 326.6, and the fractions are cut
  // off, not rounded. That keeps the result at or under the cap.
  EXPECT_EQ(cap_megapixels(big, 0.16, &resized).size(), cv::Size(489, 326));  // sqrt(2/3) a side
  EXPECT_TRUE(resized);
  // 500 by 400 is 0.2 Mpx; sqrt(0.8) = 0.894 gives 447.2 by 357.8, again cut down. The flag
  // argument may be left out.
  EXPECT_EQ(cap_megapixels(cv::Mat(400, 500, CV_8UC1), 0.16).size(), cv::Size(447, 357));  // sqrt(0.8)
  EXPECT_EQ(cap_megapixels(big, 0.24, &resized).data, big.data);  // at the cap: kept
  EXPECT_FALSE(resized);
  // Zero or a negative cap means no cap: the same buffer comes back.
  EXPECT_EQ(cap_megapixels(big, 0.0).data, big.data);
  EXPECT_EQ(cap_megapixels(big, -1.0).data, big.data);
}

// Both writers must still produce a valid file for a document with no pages, and neither may call
// progress.
TEST_F(Writers, DocumentsWithoutPagesGiveOutputsWithoutPages) {
  const fs::path empty = out_.path() / "empty.pdf";
  write_bytes(empty, docbase_fixtures::make_pdf({}));
  int calls = 0;
  LayoutPdfOptions lo;
  lo.progress = [&](int, int) { ++calls; };
  layout_to_searchable_pdf(empty, {}, out_.path() / "a.pdf", lo);
  TesseractPdfOptions to;
  to.progress = [&](int, int) { ++calls; };
  make_searchable_pdf(empty, out_.path() / "b.pdf", to);
  EXPECT_EQ(calls, 0);
  for (const char* name : {"a.pdf", "b.pdf"}) {
    EXPECT_TRUE(qpdf_clean(out_.path() / name));
    auto doc = docbase::open_pdf(out_.path() / name);
    EXPECT_EQ(doc->page_count(), 0);
    doc->close();
  }
}

// ------------------------------------------------------------------------
// The Tesseract writer, run in fresh processes so that pagemind reads its
// pool size from the environment.

struct ToolRun {
  // The lists are filled from the tool's output. Progress and totals run in parallel by index and
  // keep the order in which they were printed.
  int exit_code;
  std::vector<int> progress;
  std::vector<int> totals;
  std::vector<int> on_page;
  std::string err;
};

// Runs the tool with the given slot count in its environment. An empty omit or max_mpx is not
// passed at all. The tool is looked for in ORVANTA_BIN_DIR, or in the current directory if that is
// not set.
ToolRun run_make_pdf(const fs::path& in, const fs::path& out, int slots, const std::string& lang,
                 const std::string& omit = "", const std::string& max_mpx = "") {
  const char* bin = std::getenv("ORVANTA_BIN_DIR");
  const fs::path tool = fs::path(bin ? bin : ".") / "textpass_make_pdf";
  std::vector<std::string> argv = {tool.string(), in.string(), out.string(), lang};
  if (!omit.empty()) argv.push_back(omit);
  docbase::RunOptions ro;
  ro.env = {{"ORVANTA_PAGE_SLOTS", std::to_string(slots)}};
  if (!max_mpx.empty()) ro.env.emplace_back("ORVANTA_MAX_MPX", max_mpx);
  ro.timeout = std::chrono::minutes(5);
  const auto r = docbase::run_process(argv, ro);
  ToolRun run{r.exit_code, {}, {}, {}, r.err};
  std::istringstream s(r.out);
  std::string word;
  // Words other than "progress" and "page" are skipped. Both are followed by two numbers; for
  // "page" only the first, the page number, is kept.
  while (s >> word) {
    int a = 0, b = 0;
    if (word == "progress" && s >> a >> b) run.progress.push_back(a), run.totals.push_back(b);
    else if (word == "page" && s >> a >> b) run.on_page.push_back(a);
  }
  // Pages on the pool may finish in any order, so their numbers are sorted before comparison.
  // Progress is left unsorted so that tests can check that it counts upwards.
  std::sort(run.on_page.begin(), run.on_page.end());
  return run;
}

TEST_F(Writers, TesseractWriterGivesTheSamePagesSequentiallyAndOnThePool) {
  std::vector<std::vector<BBoxPage>> outputs;
  for (int slots : {1, 4}) {
    SCOPED_TRACE(slots);
    const fs::path out = out_.path() / ("slots" + std::to_string(slots) + ".pdf");
    const ToolRun r = run_make_pdf(doc_->pdf, out, slots, "eng");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.progress, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(r.totals, (std::vector<int>{3, 3, 3}));
    // Only the two scans are reported through the page callback; the digital page 2 is not.
    EXPECT_EQ(r.on_page, (std::vector<int>{1, 3}));
    EXPECT_TRUE(qpdf_clean(out));
    outputs.push_back(pdftotext_bbox(out));
  }
  ASSERT_EQ(outputs[0].size(), 3u);
  ASSERT_EQ(outputs[1].size(), 3u);
  for (size_t p = 0; p < 3; ++p) {
    // Exact equality is intended: the number of slots must not shift a page side or a word at all.
    EXPECT_DOUBLE_EQ(outputs[0][p].width, outputs[1][p].width);
    EXPECT_DOUBLE_EQ(outputs[0][p].height, outputs[1][p].height);
    ASSERT_EQ(outputs[0][p].words.size(), outputs[1][p].words.size()) << "page " << p + 1;
    for (size_t w = 0; w < outputs[0][p].words.size(); ++w) {
      EXPECT_EQ(outputs[0][p].words[w].text, outputs[1][p].words[w].text);
      EXPECT_DOUBLE_EQ(outputs[0][p].words[w].x0, outputs[1][p].words[w].x0);
      EXPECT_DOUBLE_EQ(outputs[0][p].words[w].y0, outputs[1][p].words[w].y0);
    }
  }
  // The scanned page is recognised, the digital page copied.
  bool invoice = false;
  // One output is enough here, since the loop above has compared the words of both runs.
  for (const auto& w : outputs[1][0].words) invoice |= w.text == "INVOICE";
  EXPECT_TRUE(invoice);
  EXPECT_EQ(outputs[1][1].words.front().text, "Digital");
}

TEST_F(Writers, TesseractWriterOnThePoolLeavesOutPagesAndFailsWithoutOutput) {
  const fs::path out = out_.path() / "pool-omit.pdf";
  const ToolRun r = run_make_pdf(doc_->pdf, out, 4, "eng", "2");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<int> sorted = r.progress;
  EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3}));  // counted as they end, each once
  EXPECT_EQ(r.on_page, (std::vector<int>{1, 3}));
  EXPECT_TRUE(qpdf_clean(out));
  // Three pages less the omitted one; progress above still counted all three.
  EXPECT_EQ(pdftotext_bbox(out).size(), 2u);

  // A language that is not installed fails every run: the call fails when
  // the second pass reaches the first page, and nothing is written.
  const fs::path failed = out_.path() / "failed.pdf";
  const ToolRun bad = run_make_pdf(doc_->pdf, failed, 4, "zzz");
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("ERR "), std::string::npos);
  EXPECT_FALSE(fs::exists(failed));
  EXPECT_FALSE(fs::exists(failed.string() + ".tmp"));
}

TEST_F(Writers, TextpassDoesNotLoadWithAMegapixelCapThatIsNoNumber) {
  const fs::path out = out_.path() / "never.pdf";
  // The empty omit only fills its place, so that the bad cap can be passed after it. The tool must
  // exit with 1, quote the value in its error and leave no output.
  const ToolRun r = run_make_pdf(doc_->pdf, out, 1, "eng", "", "16MP");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("«16MP»"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(Writers, TesseractWriterTakesCachedPagesAndPictures) {
  // Page 2 (digital) stands in for page 1 through the cache; page 1 is then
  // neither rendered nor recognised.
  const fs::path out = out_.path() / "cached.pdf";
  TesseractPdfOptions o;
  o.max_pages = 2;
  // Page 1 is to come from load_cached, so the callback must be asked for that page and no other.
  o.skip = PageSet{1};
  o.load_cached = [&](int page) {
    EXPECT_EQ(page, 1);
    return read_bytes(doc_->pdf);  // all three source pages stand for page 1
  };
  std::vector<int> seen;
  o.on_page = [&](int page, const Bytes&) { seen.push_back(page); };
  std::vector<std::pair<int, int>> calls;
  o.progress = [&](int d, int t) { calls.emplace_back(d, t); };
  make_searchable_pdf(doc_->pdf, out, o);
  // Neither a page taken from the cache nor a copied digital page is reported to on_page.
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
  EXPECT_TRUE(qpdf_clean(out));
  // The cached bytes bring in all their three pages for page 1, and page 2 is copied after them: 3
  // + 1 = 4. Progress still counts source pages, hence 2 of 2.
  EXPECT_EQ(pdftotext_bbox(out).size(), 4u);

  // A picture: one page read at 300 dpi, one progress call.
  const fs::path src = out_.path() / "pic.jpg";
  write_jpeg(src, text_picture(600, 800, {"Paid in full"}), 72, false);
  const fs::path pic_out = out_.path() / "pic.pdf";
  TesseractPdfOptions po;
  po.lang = "eng";
  // The picture run's callback appends to the same list, so the earlier calls have to go first.
  calls.clear();
  po.progress = [&](int d, int t) { calls.emplace_back(d, t); };
  make_searchable_pdf(src, pic_out, po);
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 1}}));
  EXPECT_TRUE(qpdf_clean(pic_out));
  const auto pages = pdftotext_bbox(pic_out);
  ASSERT_EQ(pages.size(), 1u);
  // The stated 72 dpi gives way to 300 in this writer too: 600 * 72 / 300 = 144 points.
  EXPECT_NEAR(pages[0].width, 144, 0.01);
}

}  // namespace
}  // namespace orvanta::textpass
