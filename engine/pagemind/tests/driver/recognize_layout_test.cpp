// recognize_layout end to end with the Tesseract engine: the six-page scanned
// test document as a PDF and single pages as picture files, and how failures
// and a caller's cancel leave the call.
#include <gtest/gtest.h>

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
  const auto pdf = e2e_dir() / "blank2.pdf";
  cv::Mat blank(600, 500, CV_8UC3, cv::Scalar(255, 255, 255));
  write_bytes(pdf, scanned_pdf({blank, blank}));

  {  // a failing page raises
    const std::string saved = docbase::tesseract_cmd();
    docbase::set_tesseract_cmd((e2e_dir() / "no-such-tesseract").string());
    EXPECT_ANY_THROW(recognize_layout(pdf.string(), {}));
    docbase::set_tesseract_cmd(saved);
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
    EXPECT_EQ(notices[0].rfind("Файл повреждён: PDF пришлось восстанавливать", 0), 0u) << notices[0];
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
                           "Файл повреждён: изображение «cut.jpg» обрезано или испорчено — распознана только "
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

TEST(RecognizeLayoutTesseract, EntryTableCarriesTheDriver) {
  EXPECT_EQ(orvanta_pagemind_api()->recognize_layout, &recognize_layout);
}

}  // namespace
}  // namespace orvanta::pagemind::testing
