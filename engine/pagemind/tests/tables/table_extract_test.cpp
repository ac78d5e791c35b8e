/*
 * Drives table extraction from page picture to cell texts, along with the two word sources it can
 * draw on: word lists handed in and the tesseract program. Extraction first looks for tables by
 * geometry and asks for OCR when that pass is switched off or finds nothing, or when the caller
 * forces it; words given by the caller take the place of both. Tables, boxes and grids come back
 * as lists parallel by index. Stub sources count their calls, which tells the tests which pass
 * ran.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <thread>

#include "../support/env_guard.hpp"
#include "orvanta/layout/helpers.hpp"
#include "page_fixtures.hpp"
#include "tables/table_extract.hpp"
#include "tables/tesseract_ocr.hpp"

namespace orvanta::pagemind {
namespace {

using testing::EnvGuard;

TEST(WordsOcr, DataTable) {
  EXPECT_FALSE(detail::WordsOCR(nullptr).of({}));
  const std::vector<TessWord> none;
  EXPECT_FALSE(detail::WordsOCR(&none).of({}));
  const std::vector<TessWord> blank{{{0, 0, 1, 1}, "  ", 0.9, {1, 1, 1}}};
  EXPECT_FALSE(detail::WordsOCR(&blank).of({}));

  // The blank first word is left out but still uses up its number, so the first word that comes
  // back is w1.
  const std::vector<TessWord> words{{{0, 0, 1, 1}, " ", 0.9, {1, 1, 1}},
                                    {{10, 20, 55, 40}, "  padded ", 0.5, {3, 1, 2}},
                                    {{1, 1, 2, 2}, "b", 0.125, {3, 1, 2}},
                                    {{1, 1, 2, 2}, "c", 0.375, {2, 1, 3}}};
  detail::WordsOCR src(&words);
  auto data = src.of(cv::Mat());
  ASSERT_TRUE(data);
  ASSERT_EQ(data->size(), 3u);
  const auto& w = (*data)[0];
  EXPECT_EQ(w.page, 0);
  EXPECT_EQ(w.cls, "ocrx_word");
  EXPECT_EQ(w.id, "w1");
  // The parent name is spelled from the word's three trailing numbers, so words with equal numbers
  // share a parent.
  EXPECT_EQ(w.parent, "l_(3, 1, 2)");
  EXPECT_EQ(w.value, "padded");
  // Confidence goes from a fraction to a whole percentage. The 0.125 and 0.375 of the next words
  // are exact in binary, so they land on true halves and show the rounding.
  EXPECT_EQ(w.confidence, 50);
  EXPECT_EQ((BoxI{w.x1, w.y1, w.x2, w.y2}), (BoxI{10, 20, 55, 40}));
  EXPECT_EQ((*data)[1].parent, w.parent);
  EXPECT_EQ((*data)[1].confidence, 12);  // 12.5 to even
  EXPECT_EQ((*data)[2].confidence, 38);  // 37.5 to even
  EXPECT_EQ((*data)[2].parent, "l_(2, 1, 3)");
  auto again = src.of(cv::Mat());
  EXPECT_EQ(again->size(), data->size());
  // The list has to outlive the source, which holds no copy.
  EXPECT_EQ(&src.words(), &words);  // kept by reference
}

TEST(TesseractOcr, LanguageAndTsv) {
  for (const char* bad : {"", "-l", "eng+", "+eng", "rus eng", "../x", "eng;rm", "eng+-psm"}) {
    EXPECT_THROW(TesseractTableOcr{bad}, std::invalid_argument) << bad;
  }
  EXPECT_EQ(TesseractTableOcr("rus+eng").lang(), "rus+eng");
  const std::string tsv =
      "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n"
      "1\t1\t0\t0\t0\t0\t0\t0\t100\t100\t-1\t\n"
      "5\t1\t1\t1\t1\t1\t10\t20\t30\t15\t91.6\tHello\n"
      "5\t1\t1\t1\t1\t2\t50\t20\t30\t15\t-1\t \n"
      "5\t1\t2\t1\t3\t1\t10\t60\t30\t15\t40.5\tWorld\n";
  // Only word rows with text survive: the page row (level 1) and the blank word go. The blank word
  // still takes a number, the page row does not, hence w0 and then w2.
  const auto words = ocr_words_from_tsv(parse_tsv(tsv));
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].id, "w0");
  EXPECT_EQ(words[0].parent, "l_(1, 1, 1)");
  EXPECT_EQ(words[0].confidence, 92);
  EXPECT_EQ((BoxI{words[0].x1, words[0].y1, words[0].x2, words[0].y2}), (BoxI{10, 20, 40, 35}));
  EXPECT_EQ(words[1].id, "w2");
  EXPECT_EQ(words[1].confidence, 40);
}

TEST(TesseractOcr, ThreadLocalSourcePerLanguage) {
  auto& a = _thread_local_ocr("eng");
  EXPECT_EQ(&a, &_thread_local_ocr("eng"));
  EXPECT_EQ(dynamic_cast<TesseractTableOcr&>(_thread_local_ocr("rus+eng")).lang(), "rus+eng");
  EXPECT_THROW(_thread_local_ocr("eng;x"), std::invalid_argument);
  TableOcrSource* mine = &_thread_local_ocr("eng");
  bool own_source = false;
  // The main thread's source is still alive while the other thread makes its own, so the two
  // addresses can't match by reuse. Joining before the check makes the write to own_source visible
  // here.
  std::thread([&] { own_source = &_thread_local_ocr("eng") != mine; }).join();
  EXPECT_TRUE(own_source);
}

// Gives no data until a test sets result. The call is counted before the throw, so failed runs
// count as well.
struct CountingOcr : TableOcrSource {
  int calls = 0;
  std::optional<OcrData> result;
  bool fail = false;
  std::optional<OcrData> of(const cv::Mat&) override {
    ++calls;
    if (fail) throw std::runtime_error("ocr broke");
    return result;
  }
};

// Draws the tables into p, so callers can use its picture afterwards. Each has two rows of 100 px
// and the tops are 700 px apart: two tables span y 300 to 500 and 1000 to 1200.
std::vector<std::uint8_t> ruled_png(fixtures::Page& p, int tables) {
  for (int i = 0; i < tables; ++i) {
    fixtures::ruled_table(p, 300, 300 + 700 * i, {400, 400}, 100, {{"a1", "b1"}, {"a2", "b2"}}, false);
  }
  return _pil_to_png_bytes(p.rgb);
}

TEST(ExtractTables, PassChoice) {
  fixtures::Page two;
  const auto png2 = ruled_png(two, 2);
  // A value set outside the test could switch geometry off and make the call count below wrong.
  EnvGuard geo("ORVANTA_NOI2TGEO", std::nullopt);
  CountingOcr ocr;
  auto det = _extract_tables_and_boxes(png2, &ocr);
  EXPECT_EQ(ocr.calls, 0);
  ASSERT_EQ(det.tables.size(), 2u);
  ASSERT_EQ(det.boxes.size(), 2u);
  ASSERT_EQ(det.grids.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(det.tables[i]->rows.empty());
    EXPECT_EQ(*det.tables[i]->bbox, det.boxes[i]);
    EXPECT_EQ(det.tables[i]->top, det.boxes[i][1]);
    EXPECT_EQ(det.tables[i]->kind, "table");
  }
  EXPECT_LT(det.boxes[0][1], det.boxes[1][1]);
  {
    EnvGuard off("ORVANTA_NOI2TGEO", "1");
    det = _extract_tables_and_boxes(png2, &ocr);
    EXPECT_EQ(ocr.calls, 1);  // the OCR pass ran with the supplied source
    // The source gave no data, yet both tables are found: the drawn rules are enough without
    // words.
    EXPECT_EQ(det.tables.size(), 2u);
  }
  {
    EnvGuard empty("ORVANTA_NOI2TGEO", "");
    ocr.calls = 0;
    _extract_tables_and_boxes(png2, &ocr);
    EXPECT_EQ(ocr.calls, 0);
  }
  // An empty word list skips geometry and never asks `ocr`.
  ocr.calls = 0;
  det = _extract_tables_and_boxes(png2, &ocr, std::vector<TessWord>{});
  EXPECT_EQ(ocr.calls, 0);
  ASSERT_EQ(det.tables.size(), 2u);
  EXPECT_TRUE(det.tables[0]->rows.empty());  // no cell texts: rows stay empty
  ASSERT_TRUE(det.grids[0]);
  // Forced OCR asks the supplied source; its words become cell texts.
  ocr.result = OcrData{{0, "ocrx_word", "w0", "l_(1, 1, 1)", "hello", 90, 320, 320, 400, 360}};
  det = _extract_tables_and_boxes(png2, &ocr, std::nullopt, true);
  EXPECT_EQ(ocr.calls, 1);
  ASSERT_EQ(det.tables.size(), 2u);
  EXPECT_EQ(det.tables[0]->rows, (std::vector<std::vector<std::string>>{{"hello", ""}, {"", ""}}));
  EXPECT_TRUE(det.tables[1]->rows.empty());  // no word of the OCR lies in it
  // A failing OCR run means no tables.
  ocr.fail = true;
  det = _extract_tables_and_boxes(png2, &ocr, std::nullopt, true);
  EXPECT_TRUE(det.tables.empty() && det.boxes.empty() && det.grids.empty());
}

// The page form hands the detector and its word source exactly the picture
// that decoding the page's PNG gives, for every kind of page the steps hold.
TEST(ExtractTables, PagePictureSeesWhatItsPngDecodesTo) {
  struct KeepingOcr : TableOcrSource {
    cv::Mat seen;
    std::optional<OcrData> of(const cv::Mat& document) override {
      seen = document.clone();
      return OcrData{{0, "ocrx_word", "w0", "l_(1, 1, 1)", "a1", 90, 320, 320, 400, 360}};
    }
  };
  fixtures::Page p;
  ruled_png(p, 2);
  cv::Mat tinted = p.rgb.clone();
  // On a black and white page swapped channels would look the same; the tinted column tells red
  // from blue.
  tinted.col(5).setTo(cv::Scalar(200, 40, 10));  // channels differ somewhere
  cv::Mat grey, rgba, wide;
  cv::cvtColor(tinted, grey, cv::COLOR_RGB2GRAY);
  cv::cvtColor(tinted, rgba, cv::COLOR_RGB2RGBA);
  rgba.col(7).setTo(cv::Scalar(0, 0, 0, 0));  // transparent ink is dropped, not blended
  // 255 * 257 = 65535 fills the 16-bit range, and 200 becomes 51400, whose high byte is 200 again.
  tinted.convertTo(wide, CV_16UC3, 257.0);
  for (const cv::Mat& page : {tinted, grey, rgba, wide}) {
    KeepingOcr via_png, via_page;
    const auto a = _extract_tables_and_boxes(_pil_to_png_bytes(page), &via_png, std::nullopt, true);
    const auto b = _extract_tables_from_page(page, &via_page, std::nullopt, true);
    // cv::norm throws on pictures of different type or size, so both are settled first.
    ASSERT_EQ(via_page.seen.type(), via_png.seen.type()) << page.type();
    ASSERT_EQ(via_page.seen.size(), via_png.seen.size());
    EXPECT_EQ(cv::norm(via_page.seen, via_png.seen, cv::NORM_INF), 0.0) << page.type();
    EXPECT_EQ(a.boxes, b.boxes);
    ASSERT_EQ(b.tables.size(), 2u);
    EXPECT_EQ(a.tables[0]->rows, b.tables[0]->rows);
  }
  {
    EnvGuard geo("ORVANTA_NOI2TGEO", std::nullopt);
    CountingOcr ocr;
    EXPECT_EQ(_extract_tables_from_page(tinted, &ocr).tables.size(), 2u);
    EXPECT_EQ(ocr.calls, 0);  // found by geometry, as with the PNG
    EXPECT_THROW(_extract_tables_from_page(cv::Mat(), &ocr), std::invalid_argument);
  }
}

TEST(ExtractTables, BadBytesAndEmptyPages) {
  CountingOcr ocr;
  EXPECT_TRUE(_extract_tables_geometry({}).tables.empty());
  EXPECT_TRUE(_extract_tables_geometry({1, 2, 3}).tables.empty());
  // Bytes that don't decode give no tables from the geometry pass alone, but throw here.
  EXPECT_THROW(_extract_tables_and_boxes({1, 2, 3}, &ocr), std::invalid_argument);
  fixtures::Page blank;
  auto det = _extract_tables_and_boxes(_pil_to_png_bytes(blank.rgb), &ocr);
  EXPECT_EQ(ocr.calls, 1);  // geometry found nothing, the OCR pass ran
  EXPECT_TRUE(det.tables.empty());
}

TEST(ExtractTables, DedupSpannedAndGrids) {
  using S = std::vector<std::string>;
  const std::string t24 = "abcdefghijklmnopqrstuvwx", t20 = "abcdefghijklmnopqrst", t19 = "abcdefghijklmnopqrs";
  // A text repeated from its left neighbour is blanked once it has 20 letters; 19 are too few.
  // Spaces around it don't matter for the comparison. The neighbour is looked at after its own
  // blanking: of three equal texts the second goes, and the third, now beside an empty cell,
  // stays.
  EXPECT_EQ(_dedup_spanned({t24, t24}), (S{t24, ""}));
  EXPECT_EQ(_dedup_spanned({" " + t24 + " ", t24}), (S{" " + t24 + " ", ""}));
  EXPECT_EQ(_dedup_spanned({t20, t20, t20}), (S{t20, "", t20}));
  EXPECT_EQ(_dedup_spanned({t20, t20, t20, t20}), (S{t20, "", t20, ""}));
  EXPECT_EQ(_dedup_spanned({t19, t19}), (S{t19, t19}));
  EXPECT_EQ(_dedup_spanned({t24, "x", t24}), (S{t24, "x", t24}));
  const std::string cyr = "абвгдеёжзийклмнопрст";  // 20 letters, 40 bytes
  EXPECT_EQ(_dedup_spanned({cyr, cyr}), (S{cyr, ""}));

  tabdet::DetTable one;
  one.rows = {{tabdet::DetCell{{40, 100, 240, 140}, 0, 0, 0, 0}}};
  auto g = _grid_of_internal_table(one);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->row_edges, (std::vector<int>{100, 140}));
  EXPECT_EQ(g->col_edges, (std::vector<int>{40, 240}));
  tabdet::DetTable narrow;
  // Only 10 px wide, from x 40 to 50, the cell leaves too little for a grid.
  narrow.rows = {{tabdet::DetCell{{40, 100, 50, 140}, 0, 0, 0, 0}}};
  EXPECT_FALSE(_table_grid(narrow));
  EXPECT_FALSE(_table_grid(tabdet::DetTable{}));
}

TEST(ExtractTables, TesseractSourceReadsCells) {
  fixtures::Page p;
  fixtures::borderless_table(p, 400, {300, 1000, 1600}, 110,
                             {{"Item", "Quantity", "Price"}, {"Bolts", "120", "450"}, {"Nuts", "300", "120"}});
  std::unique_ptr<TesseractTableOcr> tess;
  try {
    tess = std::make_unique<TesseractTableOcr>("eng");
    // The tesseract program may be missing on this machine; a run on a small white picture brings
    // that out as an exception, which skips the test.
    cv::Mat probe(10, 10, CV_8UC3, cv::Scalar(255, 255, 255));
    tess->of(probe);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no usable tesseract program: " << e.what();
  }
  // OCR is forced, since a table found by geometry would come back without texts.
  auto det = _extract_tables_and_boxes(_pil_to_png_bytes(p.rgb), tess.get(), std::nullopt, true);
  ASSERT_EQ(det.tables.size(), 1u);
  const auto rows = det.tables[0]->rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Item", "Quantity", "Price"}));
  EXPECT_EQ(rows[1][0], "Bolts");
  EXPECT_EQ(rows[2][0], "Nuts");

  // A ruled table with a merged heading, read the way digital pages are.
  fixtures::Page r;
  fixtures::ruled_table(r, 300, 400, {500, 500, 500}, 110,
                        {{"Quarterly results", "", ""}, {"Alpha", "12", "North"}, {"Beta", "7", "South"}}, true);
  det = _extract_tables_and_boxes(_pil_to_png_bytes(r.rgb), tess.get(), std::nullopt, true);
  ASSERT_EQ(det.tables.size(), 1u);
  const auto& ruled = det.tables[0]->rows;
  ASSERT_EQ(ruled.size(), 3u);
  EXPECT_EQ(ruled[0], (std::vector<std::string>{"Quarterly results", "", ""}));
  EXPECT_EQ(ruled[1][0], "Alpha");
  EXPECT_EQ(ruled[2][2], "South");
}

}  // namespace
}  // namespace orvanta::pagemind
