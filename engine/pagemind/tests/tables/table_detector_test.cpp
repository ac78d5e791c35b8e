// The table-structure detector on its own: ruled lattices and merged cells,
// borderless columns, and what it must not take for a table.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "page_fixtures.hpp"
#include "tables/detector/table_detector.hpp"

namespace orvanta::pagemind {
namespace {

using fixtures::Page;

// Fixture pages are kept as RGB, while the detector is given OpenCV's BGR order. The result is a
// separate image, so a case can spoil it without changing the page it came from.
cv::Mat bgr(const Page& p) {
  cv::Mat out;
  cv::cvtColor(p.rgb, out, cv::COLOR_RGB2BGR);
  return out;
}

TEST(TableDetector, RuledLatticeWithRowAndColumnMerges) {
  Page p;
  // 3 x 3 lattice; cell (1, 0) runs down over (2, 0): no rule between them.
  const std::vector<int> xs{300, 700, 1100, 1500}, ys{400, 500, 600, 700};
  for (int y : ys) {
    // The rule at 600 starts at the second column's edge, 700, which leaves the first column open
    // from 500 down to 700.
    if (y == 600) {
      fixtures::rule(p, 700, y, 1500, y);
    } else {
      fixtures::rule(p, 300, y, 1500, y);
    }
  }
  for (int x : xs) fixtures::rule(p, x, 400, x, 700);
  const auto tables = tabdet::detect_tables(bgr(p));
  ASSERT_EQ(tables.size(), 1u);
  const auto& t = tables[0];
  EXPECT_TRUE(t.ruled);
  ASSERT_EQ(t.xs.size(), 4u);
  ASSERT_EQ(t.ys.size(), 4u);
  // The tolerance of 3 px allows for the rules' own thickness, since each is drawn 3 px wide about
  // its coordinate.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(t.xs[i], xs[i], 3);
    EXPECT_NEAR(t.ys[i], ys[i], 3);
  }
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0].size(), 3u);
  ASSERT_EQ(t.rows[1].size(), 3u);
  // r1 is the cell's last row, counted inclusively: a cell starting in row 1 and covering row 2
  // has r1 = 2.
  EXPECT_EQ(t.rows[1][0].r1, 2);  // the tall cell
  // A merged cell is listed just in the row where it starts, so row 2 holds its two other cells
  // and no placeholder for the first column.
  EXPECT_EQ(t.rows[2].size(), 2u);
}

TEST(TableDetector, OpenSidedTableGetsItsOuterColumns) {
  Page p;
  // Horizontal rules and two inner verticals only.
  for (int y : {400, 500, 600, 700}) fixtures::rule(p, 300, y, 1500, y);
  // The verticals give two of the four column edges; the outer two, 300 and 1500, can come only
  // from where the horizontal rules end.
  for (int x : {700, 1100}) fixtures::rule(p, x, 400, x, 700);
  const auto tables = tabdet::detect_tables(bgr(p));
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].xs.size(), 4u);
  EXPECT_NEAR(tables[0].xs.front(), 300, 4);
  EXPECT_NEAR(tables[0].xs.back(), 1500, 4);
}

TEST(TableDetector, ScanDefects) {
  struct Case {
    const char* name;
    // The image is passed by reference because the JPEG case puts a newly decoded image in its
    // place, and the caller must see that one.
    std::function<void(cv::Mat&)> spoil;
  };
  // Each defect is applied to a ruled and to a borderless page, and the counts expected are the
  // same as for the clean one. The faint case maps black to 120 and white to about 235, so
  // contrast falls from 255 to about 115.
  const Case cases[] = {
      {"clean", [](cv::Mat&) {}},
      {"noise", [](cv::Mat& m) {
         cv::Mat n(m.size(), m.type());
         // The noise matrix is unsigned 8-bit, so negative samples are clipped to 0 and the noise
         // can only brighten. White paper is already at 255 and stays there; it is the ink that
         // becomes uneven.
         cv::randn(n, cv::Scalar::all(0), cv::Scalar::all(18));
         cv::add(m, n, m);
       }},
      {"blur", [](cv::Mat& m) { cv::GaussianBlur(m, m, {5, 5}, 1.5); }},
      {"turned 0.4 degrees", [](cv::Mat& m) {
         // Over the 1500 px width of the ruled table, 0.4 degrees makes a rule drift by about 10
         // px, more than its thickness, so a rule no longer stays within one pixel row.
         const cv::Mat rot = cv::getRotationMatrix2D({m.cols / 2.0f, m.rows / 2.0f}, 0.4, 1.0);
         // The corners bared by the turn are filled with white; the default black fill would add
         // dark wedges at the page's sides.
         cv::warpAffine(m, m, rot, m.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
       }},
      {"grey paper, faint rules", [](cv::Mat& m) { m.convertTo(m, -1, 0.45, 120); }},
      {"JPEG", [](cv::Mat& m) {
         std::vector<uchar> buf;
         cv::imencode(".jpg", m, buf, {cv::IMWRITE_JPEG_QUALITY, 40});
         m = cv::imdecode(buf, cv::IMREAD_COLOR);
       }},
  };
  for (const auto& c : cases) {
    Page p;
    fixtures::prose(p, 200, 200, 2000, 4);
    fixtures::ruled_table(p, 300, 700, {500, 500, 500}, 110,
                          {{"Quarterly results", "", ""}, {"Alpha", "12", "North"}, {"Beta", "7", "South"}}, true);
    cv::Mat page = bgr(p);
    c.spoil(page);
    const auto tables = tabdet::detect_tables(page);
    ASSERT_EQ(tables.size(), 1u) << c.name;
    EXPECT_EQ(tables[0].xs.size(), 4u) << c.name;
    EXPECT_EQ(tables[0].ys.size(), 4u) << c.name;
    ASSERT_FALSE(tables[0].rows.empty()) << c.name;
    EXPECT_EQ(tables[0].rows[0].size(), 1u) << c.name;  // the merged header

    Page b;
    fixtures::prose(b, 200, 200, 2000, 4);
    fixtures::borderless_table(b, 700, {300, 1000, 1600}, 90,
                               {{"Item", "Quantity", "Price"}, {"Bolts", "120", "4.50"}, {"Nuts", "300", "1.20"},
                                {"Washers", "75", "0.80"}});
    // The table's four rows end at 700 + 4 * 90 = 1060 and this prose starts at 1200. A line of it
    // taken into the table would add to the five row edges expected below.
    fixtures::prose(b, 200, 1200, 2000, 4, 3);
    cv::Mat bpage = bgr(b);
    c.spoil(bpage);
    const auto loose = tabdet::detect_tables(bpage);
    ASSERT_EQ(loose.size(), 1u) << c.name;
    EXPECT_EQ(loose[0].xs.size(), 4u) << c.name;
    EXPECT_EQ(loose[0].ys.size(), 5u) << c.name;
  }
}

// Rules that enclose a table without touching it (a frame round it or round
// the page, the edge of a photographed sheet) must not give the table, or a
// table holding its lines, a second time.
TEST(TableDetector, TableInsideRulesThatEncloseItIsFoundOnce) {
  struct Case {
    const char* name;
    std::function<void(Page&)> draw;
  };
  const Case cases[] = {
      {"page frame", [](Page& p) { cv::rectangle(p.rgb, {100, 100}, {2380, 3400}, cv::Scalar(0, 0, 0), 3); }},
      {"frame round the table", [](Page& p) { cv::rectangle(p.rgb, {240, 640}, {1860, 1090}, cv::Scalar(0, 0, 0), 3); }},
      {"sheet edge", [](Page& p) {
         // Only two sides of the sheet are drawn, meeting in a corner at (150, 3300), so this
         // enclosure is not a closed rectangle.
         fixtures::rule(p, 150, 200, 150, 3300);
         fixtures::rule(p, 150, 3300, 2300, 3300);
       }},
  };
  for (const auto& c : cases) {
    Page p;
    c.draw(p);
    fixtures::ruled_table(p, 300, 700, {500, 500, 500}, 110,
                          {{"Quarterly results", "", ""}, {"Alpha", "12", "North"}, {"Beta", "7", "South"}}, true);
    const auto tables = tabdet::detect_tables(bgr(p));
    ASSERT_EQ(tables.size(), 1u) << c.name;
    EXPECT_EQ(tables[0].xs.size(), 4u) << c.name;
    EXPECT_EQ(tables[0].ys.size(), 4u) << c.name;
    // The box must be the table's own: left at 300, bottom at 700 + 3 * 110 = 1030. The near
    // frame, with its left at 240 and bottom at 1090, would fail both checks.
    EXPECT_NEAR(tables[0].box[0], 300, 4) << c.name;
    EXPECT_NEAR(tables[0].box[3], 1030, 4) << c.name;
  }
}

TEST(TableDetector, NotTables) {
  struct Case {
    const char* name;
    std::function<void(Page&)> draw;
  };
  const Case cases[] = {
      {"blank page", [](Page&) {}},
      {"one framed box", [](Page& p) { cv::rectangle(p.rgb, {300, 300}, {1500, 900}, cv::Scalar(0, 0, 0), 3); }},
      {"a cross", [](Page& p) { fixtures::rule(p, 300, 600, 1500, 600), fixtures::rule(p, 900, 300, 900, 900); }},
      {"underlined fields", [](Page& p) {
         for (int y : {400, 500, 600}) fixtures::rule(p, 600, y, 1400, y);
       }},
      {"two columns of prose", [](Page& p) {
         // The columns leave at least 1330 - 1150 = 180 px of white between them, a gutter as
         // straight as a table's. The second starts at another word, so its lines break
         // differently.
         fixtures::prose(p, 150, 300, 1000, 25);
         fixtures::prose(p, 1330, 300, 1000, 25, 7);
       }},
      {"label and value lines", [](Page& p) {
         // Two such lines are not enough for a table, whereas three lines of a similar shape are
         // expected to be one at the end of TypedBlanksAreNoGutter.
         fixtures::put_text(p, "Date:", 200, 400);
         fixtures::put_text(p, "12.03.2024", 1500, 400);
         fixtures::put_text(p, "Number:", 200, 480);
         fixtures::put_text(p, "117", 1500, 480);
       }},
  };
  for (const auto& c : cases) {
    Page p;
    c.draw(p);
    EXPECT_TRUE(tabdet::detect_tables(bgr(p)).empty()) << c.name;
  }
}

TEST(TableDetector, BorderlessRowsWithEmptyCellsButNotTheCaption) {
  Page p;
  // A caption set apart above; a row holding only its first cell inside.
  fixtures::put_text(p, "Table 3", 300, 560);
  fixtures::borderless_table(p, 700, {300, 1000, 1600}, 90,
                             {{"Item", "Quantity", "Price"}, {"Bolts", "120", "4.50"}, {"Spare parts"},
                              {"Nuts", "300", "1.20"}, {"Washers", "75", "0.80"}});
  const auto tables = tabdet::detect_tables(bgr(p));
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].ys.size(), 6u);  // five rows, the caption outside
  EXPECT_EQ(tables[0].xs.size(), 4u);
  // The caption's baseline is at 560 and the table starts at 700, so a top below 600 shows that
  // the caption was left out.
  EXPECT_GT(tables[0].box[1], 600);
}

// A signature block: label, a typed blank (underscores, which OCR reads as
// nothing), then the name. The blanks line up like a white gutter, but they
// are ink: the lines are text, not a two-column table.
TEST(TableDetector, TypedBlanksAreNoGutter) {
  Page p;
  const int blank = 620;
  int y = 2400;
  for (const char* label : {"Customer:", "Contractor:", "Witness:"}) {
    const int x = fixtures::put_text(p, label, 200, y);
    // The blank is drawn as a rule, which adds nothing to the page's word list. The words alone
    // therefore show an empty gap here, and only the image shows the ink.
    fixtures::rule(p, x, y + 4, x + blank, y + 4);
    fixtures::put_text(p, "/ J. Smith /", x + blank + 30, y);
    y += 120;
  }
  detail::WordsOCR ocr(&p.words);
  EXPECT_TRUE(tabdet::detect_tables(bgr(p)).empty()) << "from the ink";
  EXPECT_TRUE(tabdet::detect_tables(bgr(p), {}, &ocr).empty()) << "from OCR words";

  // The same lines with white space where the blanks were are a table.
  Page gaps;
  y = 2400;
  for (const char* label : {"Customer:", "Contractor:", "Witness:"}) {
    const int x = fixtures::put_text(gaps, label, 200, y);
    fixtures::put_text(gaps, "/ J. Smith /", x + blank + 30, y);
    y += 120;
  }
  // Labels and names stand exactly where they did above, so the different result comes from the
  // ink in the gap and not from the layout.
  EXPECT_EQ(tabdet::detect_tables(bgr(gaps)).size(), 1u);
}

TEST(TableDetector, OddImages) {
  struct Case {
    const char* name;
    cv::Mat image;
  };
  const Case cases[] = {
      {"empty", cv::Mat()},
      {"1 x 1", cv::Mat(1, 1, CV_8UC3, cv::Scalar(0, 0, 0))},
      {"thin strip", cv::Mat(5, 3000, CV_8UC3, cv::Scalar(255, 255, 255))},
      {"all black", cv::Mat(400, 300, CV_8UC3, cv::Scalar(0, 0, 0))},
      {"grey", cv::Mat(400, 300, CV_8UC1, cv::Scalar(200))},
      {"BGRA", cv::Mat(400, 300, CV_8UC4, cv::Scalar(255, 255, 255, 255))},
  };
  for (const auto& c : cases) {
    EXPECT_NO_THROW({
      const auto t = tabdet::detect_tables(c.image);
      EXPECT_TRUE(t.empty()) << c.name;
    }) << c.name;
  }
  // An unsupported pixel depth is an error for the caller, unlike the odd but valid images above,
  // which give an empty result.
  EXPECT_THROW(tabdet::detect_tables(cv::Mat(10, 10, CV_16UC1, cv::Scalar(0))), std::invalid_argument);
  EXPECT_TRUE(tabdet::read_cell_texts(tabdet::DetTable{}, {}).empty());
}

TEST(TableDetector, BorderlessConfidenceAndCellTexts) {
  // A sparse block: only the first column filled in most rows.
  Page sparse;
  // Of the 15 cells 8 hold text; an empty string draws nothing and adds no word.
  fixtures::borderless_table(sparse, 400, {300, 1200, 1900}, 90,
                             {{"a", "b", "c"}, {"d", "", ""}, {"e", "f", ""}, {"g", "", ""}, {"h", "", ""}});
  tabdet::DetectorSettings strict;
  strict.min_confidence = 90;
  // The words are taken from the ink and passed straight to the borderless search, so no other
  // stage of detect_tables can affect the outcome.
  const auto words = tabdet::ink_words(tabdet::page_masks([&] {
    cv::Mat g;
    cv::cvtColor(sparse.rgb, g, cv::COLOR_RGB2GRAY);
    return g;
  }()), {});
  EXPECT_TRUE(tabdet::find_borderless_tables(words, strict).empty());

  // Cell texts come from the OCR words; a merged cell's text stands once.
  tabdet::DetTable t;
  t.xs = {0, 100, 200};
  t.ys = {0, 50, 100};
  // After its box a cell gives first row, first column, last row and last column, both ends
  // inclusive. The head's 0, 0, 0, 1 thus spans both columns of row 0.
  t.rows = {{tabdet::DetCell{{0, 0, 200, 50}, 0, 0, 0, 1}},
            {tabdet::DetCell{{0, 50, 100, 100}, 1, 0, 1, 0}, tabdet::DetCell{{100, 50, 200, 100}, 1, 1, 1, 1}}};
  // "Head" is centred on x = 100, the edge between the columns, which lies inside the merged cell.
  // "b" is listed before "a" though it stands to its right, so the expected "a b" checks order by
  // position.
  const OcrData ocr{{0, "ocrx_word", "w0", "l_(1, 1, 1)", "Head", 90, 60, 10, 140, 40},
                    {0, "ocrx_word", "w1", "l_(1, 1, 2)", "b", 90, 40, 60, 60, 90},
                    {0, "ocrx_word", "w2", "l_(1, 1, 2)", "a", 90, 10, 60, 30, 90}};
  const auto texts = tabdet::read_cell_texts(t, ocr);
  EXPECT_EQ(texts[0][0], std::optional<std::string>("Head"));
  // The column covered by the merged cell has no value, rather than an empty string or a second
  // "Head"; a cell without words, checked last, gives the same.
  EXPECT_FALSE(texts[0][1]);
  EXPECT_EQ(texts[1][0], std::optional<std::string>("a b"));
  EXPECT_FALSE(texts[1][1]);
}

}  // namespace
}  // namespace orvanta::pagemind
