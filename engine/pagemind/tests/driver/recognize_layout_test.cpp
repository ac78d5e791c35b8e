// recognize_layout end to end with the Tesseract engine: the six-page scanned
// test document as a PDF and single pages as picture files, and how failures
// and a caller's cancel leave the call.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "e2e_checks.hpp"
#include "orvanta/pagemind/pagemind.hpp"

namespace orvanta::pagemind::testing {
namespace {

TEST(RecognizeLayoutTesseract, SixPageScannedPdf) {
  const DocumentRun run = run_document("tesseract");
  check_document(run, /*neural=*/false);
}

TEST(RecognizeLayoutTesseract, PictureFilesArePagesOfTheirOwn) {
  const auto& doc = test_document();
  const auto tif = e2e_dir() / "prose.tif";
  const auto png = e2e_dir() / "upside_down.png";
  write_picture(tif, doc[0].image);
  write_picture(png, doc[5].image);

  const auto a = recognize_layout(tif.string(), {});
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].page_number, 1);
  EXPECT_EQ(a[0].rotation, 0);
  EXPECT_TRUE(a[0].flow);
  EXPECT_LE(cer(join_lines(doc[0].column_a), page_text(a[0])), 0.02);

  // The engine's "onnx" without a neural engine reads with Tesseract, and
  // the caller is told so once.
  RecognizeOptions o;
  o.engine = "onnx";
  std::vector<std::string> notices;
  o.notice = [&](const std::string& t) { notices.push_back(t); };
  const auto b = recognize_layout(png.string(), o);
  EXPECT_EQ(notices, std::vector<std::string>{
                         "Нейросетевой движок недоступен — документ распознаётся только движком Tesseract."});
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].rotation, 180);
  EXPECT_LE(cer(join_lines(doc[5].column_a), page_text(b[0])), 0.02);
}

// What a job runner's cancel signal looks like: not a std::exception.
struct Cancelled {};

TEST(RecognizeLayoutTesseract, FailuresAndCancelReachTheCaller) {
  // Pages with a mark on them: a blank page would need no Tesseract pass.
  const auto pdf = e2e_dir() / "marked2.pdf";
  cv::Mat marked(600, 500, CV_8UC3, cv::Scalar(255, 255, 255));
  cv::rectangle(marked, {60, 60}, {340, 80}, {0, 0, 0}, cv::FILLED);
  write_bytes(pdf, scanned_pdf({marked, marked}));
  const auto blank_pdf = e2e_dir() / "blank2.pdf";
  const cv::Mat blank(600, 500, CV_8UC3, cv::Scalar(255, 255, 255));
  // A scanned blank sheet: grey paper, grain and a few specks of dust.
  cv::Mat scanned(600, 500, CV_8UC3, cv::Scalar(238, 238, 236));
  cv::RNG rng(5);
  cv::Mat grain(scanned.size(), CV_8UC3);
  rng.fill(grain, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(8));
  scanned -= grain;
  for (int i = 0; i < 12; ++i) cv::circle(scanned, {40 * i + 20, 37 * i + 30}, 1, cv::Scalar::all(50), cv::FILLED);
  write_bytes(blank_pdf, scanned_pdf({blank, scanned}));

  {  // a failing page raises; blank pages never reach the failing program
    const std::string saved = docbase::tesseract_cmd();
    docbase::set_tesseract_cmd((e2e_dir() / "no-such-tesseract").string());
    EXPECT_ANY_THROW(recognize_layout(pdf.string(), {}));
    std::vector<LayoutPage> blanks;
    EXPECT_NO_THROW(blanks = recognize_layout(blank_pdf.string(), {}));
    docbase::set_tesseract_cmd(saved);
    ASSERT_EQ(blanks.size(), 2u);
    EXPECT_TRUE(blanks[1].elements.empty());
    EXPECT_EQ(blanks[1].page_number, 2);
  }
  {  // a cancel thrown by the progress callback leaves at once, unchanged
    RecognizeOptions o;
    int calls = 0;
    o.progress = [&](int, int) {
      ++calls;
      throw Cancelled{};
    };
    EXPECT_THROW(recognize_layout(pdf.string(), o), Cancelled);
    EXPECT_EQ(calls, 1);
  }
  {  // ... so does one thrown by the stage callback, while ordinary ones are ignored
    RecognizeOptions o;
    o.stage_cb = [](const std::string&) { throw Cancelled{}; };
    EXPECT_THROW(recognize_layout(pdf.string(), o), Cancelled);
    o.stage_cb = [](const std::string&) { throw std::runtime_error("display failed"); };
    std::vector<std::pair<int, int>> seen;
    o.progress = [&](int i, int n) { seen.emplace_back(i, n); };
    o.skip = {0};
    const auto pages = recognize_layout(pdf.string(), o);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].page_number, 2);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
  }
  EXPECT_THROW(recognize_layout((e2e_dir() / "missing.pdf").string(), {}), std::runtime_error);
}

// Damaged files are read as far as they go, and the caller is told once.
TEST(RecognizeLayoutTesseract, DamagedFilesAreReadAndToldOnce) {
  cv::Mat page(500, 400, CV_8UC3, cv::Scalar(255, 255, 255));
  cv::rectangle(page, {60, 60}, {340, 80}, {0, 0, 0}, cv::FILLED);
  {  // a PDF cut short: MuPDF repairs it; the pages it still finds are read
    const std::string whole = scanned_pdf({page, page, page});
    const auto pdf = e2e_dir() / "cut.pdf";
    write_bytes(pdf, whole.substr(0, whole.size() * 6 / 10));
    RecognizeOptions o;
    std::vector<std::string> notices;
    o.notice = [&](const std::string& t) { notices.push_back(t); };
    const auto pages = recognize_layout(pdf.string(), o);
    EXPECT_FALSE(pages.empty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("Файл «cut.pdf» повреждён: PDF пришлось восстанавливать", 0), 0u) << notices[0];
  }
  {  // a JPEG cut in half: read as far as it goes, and said to be damaged
    std::vector<uchar> jpg;
    cv::imencode(".jpg", page, jpg);
    const auto cut = e2e_dir() / "cut.jpg";
    write_bytes(cut, std::string(jpg.begin(), jpg.begin() + long(jpg.size() / 2)));
    RecognizeOptions o;
    std::vector<std::string> notices;
    o.notice = [&](const std::string& t) { notices.push_back(t); };
    EXPECT_EQ(recognize_layout(cut.string(), o).size(), 1u);
    EXPECT_EQ(notices, std::vector<std::string>{
                           "Файл «cut.jpg» повреждён: изображение обрезано или испорчено — прочитана только "
                           "уцелевшая часть."});
  }
  {  // a whole file says nothing
    const auto pdf = e2e_dir() / "whole.pdf";
    write_bytes(pdf, scanned_pdf({page}));
    RecognizeOptions o;
    int notices = 0;
    o.notice = [&](const std::string&) { ++notices; };
    EXPECT_EQ(recognize_layout(pdf.string(), o).size(), 1u);
    EXPECT_EQ(notices, 0);
  }
}

// Damage inside pages of a file that needs no repair: a content stream that
// breaks off, an image the page names that is not there, an image cut short.
// Every page keeps what could be read of it, and the caller is told which
// pages lost a part. A scan on a sheet of a point and a bit is read at the
// scan's own resolution.
TEST(RecognizeLayoutTesseract, DamageInsidePagesIsToldAndTinySheetsAreReadWhole) {
  const DocPage prose = prose_page(0, 4);
  const cv::Mat scan = prose.image.rowRange(0, 700).clone();
  std::vector<uchar> jpg;
  {
    cv::Mat bgr;
    cv::cvtColor(scan, bgr, cv::COLOR_RGB2BGR);
    cv::imencode(".jpg", bgr, jpg, {cv::IMWRITE_JPEG_QUALITY, 92});
  }
  const std::string jpeg(jpg.begin(), jpg.end());
  const auto image = [&](const std::string& data) {
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(scan.cols) + " /Height " +
           std::to_string(scan.rows) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  // Pages of (sheet size, content, image), objects 3.. three per page.
  struct Sheet {
    std::string size, content, image;
  };
  const auto pdf = [&](const std::vector<Sheet>& sheets) {
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (size_t i = 0; i < sheets.size(); ++i) {
      const size_t at = 3 + 3 * i;
      kids += std::to_string(at) + " 0 R ";
      objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + sheets[i].size + "] /Contents " +
                     std::to_string(at + 1) + " 0 R /Resources << /XObject << /Im0 " + std::to_string(at + 2) +
                     " 0 R >> >> >>");
      objs.push_back("<< /Length " + std::to_string(sheets[i].content.size()) + " >>\nstream\n" + sheets[i].content +
                     "\nendstream");
      objs.push_back(sheets[i].image);
    }
    objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sheets.size()) + " >>";
    return testpdf::assemble_pdf(objs, "%PDF-1.4\n");
  };
  const std::string a4 = "595.2 168", show = "q 595.2 0 0 168 0 0 cm /Im0 Do Q";
  const auto damaged = e2e_dir() / "damaged inside.pdf";
  write_bytes(damaged, pdf({{a4, show, image(jpeg)},
                            {a4, show + " ) ] } @@", image(jpeg)},
                            {a4, "q 595.2 0 0 168 0 0 cm /Im7 Do Q", image(jpeg)},
                            {a4, show, image(jpeg.substr(0, jpeg.size() * 4 / 10))}}));
  RecognizeOptions o;
  o.lang = "rus";
  std::vector<std::string> notices;
  o.notice = [&](const std::string& t) { notices.push_back(t); };
  const auto pages = recognize_layout(damaged.string(), o);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(notices, std::vector<std::string>{"Файл «damaged inside.pdf» повреждён: страницы 2, 3, 4 прочитаны не "
                                              "полностью и могут быть пустыми."});
  const std::string first_line = prose.column_a[0];
  EXPECT_LT(cer(first_line, page_text(pages[0]).substr(0, first_line.size())), 0.1) << page_text(pages[0]);
  EXPECT_LT(cer(first_line, page_text(pages[1]).substr(0, first_line.size())), 0.1) << page_text(pages[1]);
  EXPECT_TRUE(pages[2].elements.empty());

  // The same scan on a sheet of 1 x 0.27 points.
  const auto tiny = e2e_dir() / "tiny.pdf";
  write_bytes(tiny, pdf({{"1 0.2823", "q 1 0 0 0.2823 0 0 cm /Im0 Do Q", image(jpeg)}}));
  notices.clear();
  const auto small = recognize_layout(tiny.string(), o);
  ASSERT_EQ(small.size(), 1u);
  EXPECT_TRUE(notices.empty()) << notices[0];
  EXPECT_NEAR(small[0].width_px, scan.cols, 2);
  EXPECT_EQ(small[0].dpi, PDF_RENDER_DPI);
  EXPECT_LT(cer(first_line, page_text(small[0]).substr(0, first_line.size())), 0.1) << page_text(small[0]);
}

// Files that claim more than they hold: a page tree's false count, a sheet too
// large to draw, a picture of far more pixels than its bytes suggest, frames
// beyond the first. Each is read as far as it can be, within the page steps'
// budget, and the caller is told what was not read.
TEST(RecognizeLayoutTesseract, FilesThatClaimMoreThanTheyHold) {
  cv::Mat page(500, 400, CV_8UC3, cv::Scalar(255, 255, 255));
  cv::rectangle(page, {60, 60}, {340, 80}, {0, 0, 0}, cv::FILLED);
  struct Case {
    const char* name;
    std::string bytes;
    size_t pages;
    std::vector<std::string> notices;
    const char* first_text;  // the first page's only paragraph; nullptr: not a placeholder
  };
  // One scanned page under a page tree (object 2) and a sheet size of our own.
  const auto one_page = [&page](const std::string& tree, const std::string& w, const std::string& h) {
    std::vector<uchar> jpg;
    cv::imencode(".jpg", page, jpg);
    const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q";
    return testpdf::assemble_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", tree,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
             "] /Contents 4 0 R /Resources << /XObject << /Im0 5 0 R >> >> >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /XObject /Subtype /Image /Width 400 /Height 500 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
         "/Filter /DCTDecode /Length " + std::to_string(jpg.size()) + " >>\nstream\n" +
             std::string(jpg.begin(), jpg.end()) + "\nendstream"},
        "%PDF-1.4\n");
  };
  const std::string claimed = one_page("<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>", "96", "120");
  // A sheet of 1,000,000 points a side: no resolution within the cap shows
  // anything on it.
  const std::string vast = one_page("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "1000000", "1000000");
  std::vector<uchar> tif;
  {
    const std::string path = (e2e_dir() / "frames.tif").string();
    cv::Mat bgr;
    cv::cvtColor(page, bgr, cv::COLOR_RGB2BGR);
    ASSERT_TRUE(cv::imwritemulti(path, std::vector<cv::Mat>{bgr, bgr, bgr}));
    std::ifstream in(path, std::ios::binary);
    tif.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // 144 million pixels: read reduced from its header, never whole.
  cv::Mat large(12000, 12000, CV_8UC1, cv::Scalar(255));
  cv::rectangle(large, {1000, 1000}, {9000, 1600}, cv::Scalar(0), cv::FILLED);
  std::vector<uchar> png;
  cv::imencode(".png", large, png);
  // Small print at two opposite corners of the same canvas: nothing to leave
  // out, so it is read at a third of its size, where its marks are too small
  // to read, and said to be. The bar above, large, reads at any of them.
  large.setTo(cv::Scalar(255));
  for (const int corner : {1000, 10000})
    for (int y = corner; y < corner + 200; y += 40)
      for (int x = corner; x < corner + 1500; x += 20) cv::rectangle(large, cv::Rect(x, y, 6, 14), cv::Scalar(0), cv::FILLED);
  std::vector<uchar> spread;
  cv::imencode(".png", large, spread);
  large.release();
  const Case cases[] = {
      {"claimed.pdf", claimed, 1, {"Файл «claimed.pdf» повреждён: список страниц испорчен — найдено страниц: 1 (заявлено: 2147483647)."}, nullptr},
      {"vast.pdf", vast, 1, {"Страница 1 файла «vast.pdf» слишком велика для распознавания — вместо неё страница с пометкой."},
       "[Страница 1 слишком велика для распознавания: 352,8 × 352,8 м]"},
      {"frames.tif", std::string(tif.begin(), tif.end()), 1, {"В файле «frames.tif» 3 кадра — распознан только первый."}, nullptr},
      {"large.png", std::string(png.begin(), png.end()), 1, {}, nullptr},
      {"spread.png", std::string(spread.begin(), spread.end()), 1,
       {"Изображение «spread.png» (12000 × 12000 точек) слишком велико и прочитано уменьшенным до 4000 × 4000 точек — "
        "мелкий текст на нём мог не распознаться."},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = e2e_dir() / c.name;
    write_bytes(path, c.bytes);
    RecognizeOptions o;
    std::vector<std::string> notices;
    o.notice = [&](const std::string& t) { notices.push_back(t); };
    const auto pages = recognize_layout(path.string(), o);
    EXPECT_EQ(notices, c.notices);
    ASSERT_EQ(pages.size(), c.pages);
    if (c.first_text) {
      ASSERT_EQ(pages[0].elements.size(), 1u);
      EXPECT_EQ(element_as<Paragraph>(pages[0].elements[0])->text, c.first_text);
    }
  }
}

TEST(RecognizeLayoutTesseract, EntryTableCarriesTheDriver) {
  EXPECT_EQ(orvanta_pagemind_api()->recognize_layout, &recognize_layout);
}

}  // namespace
}  // namespace orvanta::pagemind::testing
