// Whole pages through table detection, filling, merged cells and the vetoes.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "orvanta/layout/helpers.hpp"
#include "ocrclean/ocrclean.hpp"
#include "page_fixtures.hpp"
#include "tables/cell_spans.hpp"
#include "tables/table_extract.hpp"
#include "tables/table_fill.hpp"
#include "tables/table_vetoes.hpp"

namespace orvanta::pagemind {
namespace {

using fixtures::Page;

// An OCR source that must not be asked: the geometry pass needs no OCR.
struct NoOcr : TableOcrSource {
  // Extraction swallows an exception from its source and returns no tables, so the count is what
  // tells a test that OCR was asked.
  int calls = 0;
  std::optional<OcrData> of(const cv::Mat&) override {
    ++calls;
    return std::nullopt;
  }
};

// The pipeline's road for one detected table on a scanned page: fill from
// the page's words, veto prose and phantoms, then merged cells on the rows
// that survived.
struct Kept {
  // Rows, edges and spans here follow the rows that kept text; grid stays as detected, blank rows
  // included.
  Table table;
  GridEdges grid;
};
// Walks det.tables and det.grids by the same index. Tables with no grid, with no text in it or
// caught by a veto are passed over, so positions in the result need not match those in det.
std::vector<Kept> assemble(const Page& p, const DetectedTables& det) {
  std::vector<Kept> out;
  const auto items = fill_items(p.words);
  for (size_t i = 0; i < det.tables.size(); ++i) {
    if (!det.grids[i]) continue;
    const auto& grid = *det.grids[i];
    // The fill drops rows without text; row_map then gives the grid row behind each row left, for
    // example {1, 2, 3} when the top one of four is blank.
    auto fill = fill_table_mapped(grid, items);
    if (!fill) continue;
    Table t;
    t.rows = fill->rows;
    t.top = det.tables[i]->top;
    t.bbox = det.tables[i]->bbox;
    if (_is_prose_split_table(t) || _is_degenerate_table(t, /*ignore_dup_rows=*/true)) continue;
    // row_map ties the remaining rows back to their place in the grid, and the picture shows which
    // rules between cells are missing.
    place_table_on_grid(t, grid, fill->row_map, p.rgb);
    out.push_back({t, grid});
  }
  return out;
}

Page ruled_3x3_page() {
  Page p;
  fixtures::prose(p, 200, 200, 2000, 4);
  // Columns of 500 px put the upright rules at x 300, 800, 1300 and 1800; rows of 110 px put the
  // level ones at y 700, 810, 920 and 1030. The box check in the test below rests on these
  // numbers.
  fixtures::ruled_table(p, 300, 700, {500, 500, 500}, 110,
                        {{"Quarterly results", "", ""},
                         {"Alpha", "12", "North"},
                         {"Beta", "7", "South"}},
                        /*merged_header=*/true);
  fixtures::prose(p, 200, 1300, 2000, 3, 5);
  return p;
}

TEST(TablePages, RuledTableWithMergedHeader) {
  Page p = ruled_3x3_page();
  NoOcr ocr;
  const auto det = _extract_tables_and_boxes(_pil_to_png_bytes(p.rgb), &ocr);
  EXPECT_EQ(ocr.calls, 0);
  ASSERT_EQ(det.tables.size(), 1u);
  ASSERT_TRUE(det.grids[0]);
  EXPECT_EQ(det.grids[0]->row_edges.size(), 4u);
  EXPECT_EQ(det.grids[0]->col_edges.size(), 4u);
  EXPECT_TRUE(det.tables[0]->rows.empty());
  const auto& box = det.boxes[0];
  EXPECT_NEAR(box[0], 300, 8);
  EXPECT_NEAR(box[1], 700, 8);
  EXPECT_NEAR(box[2], 1800, 8);
  EXPECT_NEAR(box[3], 1030, 8);

  const auto kept = assemble(p, det);
  ASSERT_EQ(kept.size(), 1u);
  const Table& t = kept[0].table;
  const TableRows want{{"Quarterly results", "", ""}, {"Alpha", "12", "North"}, {"Beta", "7", "South"}};
  EXPECT_EQ(t.rows, want);
  // One merged cell in the header, from column 0 to column 2; its text is in column 0 and the
  // cells it covers hold empty strings.
  EXPECT_EQ(*t.h_spans, (std::vector<Span>{{0, 0, 2}}));
  EXPECT_TRUE(t.v_spans->empty());
  EXPECT_EQ(t.row_edges->size(), 4u);
}

TEST(TablePages, RuledTableCellTextsFromOwnWords) {
  Page p = ruled_3x3_page();
  NoOcr ocr;
  // Given the page's own words, extraction fills the rows itself and needs no OCR; without them
  // the geometry pass leaves the rows empty for assemble to fill.
  const auto det = _extract_tables_and_boxes(_pil_to_png_bytes(p.rgb), &ocr, p.words);
  EXPECT_EQ(ocr.calls, 0);
  ASSERT_EQ(det.tables.size(), 1u);
  const TableRows want{{"Quarterly results", "", ""}, {"Alpha", "12", "North"}, {"Beta", "7", "South"}};
  EXPECT_EQ(det.tables[0]->rows, want);
  EXPECT_FALSE(_is_degenerate_table(*det.tables[0]));
}

TEST(TablePages, BlankGridRowDroppedSpansStayOnTheirRows) {
  // Header merged over three columns under a blank ruled row.
  Page p;
  // Rules lie at y 700, 810, 920, 1030 and 1140, so the header is grid row 1, between 810 and 920.
  fixtures::ruled_table(p, 300, 700, {500, 500, 500}, 110,
                        {{"", "", ""}, {"Totals", "", ""}, {"Alpha", "12", "North"}, {"Beta", "7", "South"}},
                        false);
  // Take out the inner rules of the header row (grid row 1).
  cv::rectangle(p.rgb, {790, 813}, {810, 917}, cv::Scalar(255, 255, 255), cv::FILLED);
  cv::rectangle(p.rgb, {1290, 813}, {1310, 917}, cv::Scalar(255, 255, 255), cv::FILLED);
  NoOcr ocr;
  const auto det = _extract_tables_and_boxes(_pil_to_png_bytes(p.rgb), &ocr);
  ASSERT_EQ(det.tables.size(), 1u);
  ASSERT_EQ(det.grids[0]->row_edges.size(), 5u);
  const auto kept = assemble(p, det);
  ASSERT_EQ(kept.size(), 1u);
  const Table& t = kept[0].table;
  EXPECT_EQ(t.rows, (TableRows{{"Totals", "", ""}, {"Alpha", "12", "North"}, {"Beta", "7", "South"}}));
  // The header was grid row 1 but is table row 0 once the blank row is gone, and the span uses the
  // table's numbering.
  EXPECT_EQ(*t.h_spans, (std::vector<Span>{{0, 0, 2}}));
  ASSERT_EQ(t.row_edges->size(), 4u);
  // The blank top row folds into nothing above it: the table starts at the header.
  EXPECT_NEAR((*t.row_edges)[0], 810, 6);
  EXPECT_NEAR((*t.row_edges)[1], 920, 6);
}

Page borderless_page() {
  Page p;
  fixtures::prose(p, 200, 200, 2000, 5);
  fixtures::borderless_table(p, 900, {300, 1000, 1600}, 90,
                             {{"Item", "Quantity", "Price"},
                              {"Bolts", "120", "4.50"},
                              {"Nuts", "300", "1.20"},
                              {"Washers", "75", "0.80"},
                              {"Screws", "40", "2.10"}});
  fixtures::prose(p, 200, 1500, 2000, 4, 3);
  return p;
}

const TableRows BORDERLESS_ROWS{{"Item", "Quantity", "Price"},
                                {"Bolts", "120", "4.50"},
                                {"Nuts", "300", "1.20"},
                                {"Washers", "75", "0.80"},
                                {"Screws", "40", "2.10"}};

TEST(TablePages, BorderlessTableByGeometry) {
  Page p = borderless_page();
  NoOcr ocr;
  const auto det = _extract_tables_and_boxes(_pil_to_png_bytes(p.rgb), &ocr);
  EXPECT_EQ(ocr.calls, 0);
  ASSERT_EQ(det.tables.size(), 1u);
  ASSERT_TRUE(det.grids[0]);
  // No rule is drawn, so the edges come from how the text is placed: five rows give six and three
  // columns four.
  EXPECT_EQ(det.grids[0]->row_edges.size(), 6u);
  EXPECT_EQ(det.grids[0]->col_edges.size(), 4u);
  const auto kept = assemble(p, det);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].table.rows, BORDERLESS_ROWS);
  // A missing rule between cells doesn't count as a merge in a table that has none.
  EXPECT_TRUE(kept[0].table.h_spans->empty());
}

TEST(TablePages, BorderlessTableFromOwnWords) {
  Page p = borderless_page();
  NoOcr ocr;
  const auto det = _extract_tables_and_boxes(_pil_to_png_bytes(p.rgb), &ocr, p.words);
  ASSERT_EQ(det.tables.size(), 1u);
  EXPECT_EQ(det.tables[0]->rows, BORDERLESS_ROWS);
}

// An act's signature block read as a table without rules: each half's
// party, company and position over a typed blank with the signer's name.
// OCR reads no word over the blanks; the cells keep them all the same, in
// front of the names as the page has them.
TEST(TablePages, ASignatureBlockReadAsATableKeepsItsBlanks) {
  Page p;
  fixtures::prose(p, 200, 200, 2000, 5);
  const int h = fixtures::text_height(), y0 = 900, step = 90;
  fixtures::borderless_table(p, y0, {300, 1300}, step,
                             {{"Contractor:", "Customer:"}, {"Alpha Ltd", "Beta Ltd"}, {"Director", "Manager"}});
  // Baseline of a fourth line, one step below the three table rows: 900 + 270 plus the text
  // height. The blanks sit on it and the names start 30 px after them, so from left to right each
  // half reads blank, then name.
  const int base = y0 + 3 * step + h;
  for (const int x : {300, 1300}) {
    fixtures::rule(p, x, base, x + 300, base);
    fixtures::put_text(p, x == 300 ? "J. Smith" : "K. Brown", x + 330, base);
  }
  fixtures::prose(p, 200, 1600, 2000, 4, 3);
  NoOcr ocr;
  const auto det = _extract_tables_and_boxes(_pil_to_png_bytes(p.rgb), &ocr, p.words);
  ASSERT_EQ(det.tables.size(), 1u);
  ASSERT_TRUE(det.grids[0]);
  const BoxI box = det.boxes[0];
  const double char_h = 0.6 * h;
  const auto strokes = _typed_blank_strokes(p.rgb, char_h, &p.words);
  // Each stroke inside box becomes one more item of underscores, and the usual fill puts it in its
  // cell.
  const auto fill = fill_table_mapped(*det.grids[0], _with_typed_blanks(fill_items(p.words), strokes, char_h, box));
  ASSERT_TRUE(fill);
  ASSERT_FALSE(fill->rows.empty());
  const auto& last = fill->rows.back();
  ASSERT_EQ(last.size(), 2u);
  // One underscore for each char_h of the 300 px stroke, held between 3 and 60: a char_h of 15
  // would give 20, one of 4 would give 75 and be cut to 60.
  const std::string blank(static_cast<size_t>(std::clamp(std::nearbyint(300 / char_h), 3.0, 60.0)), '_');
  EXPECT_EQ(last[0], blank + " J. Smith");
  EXPECT_EQ(last[1], blank + " K. Brown");
  // A stroke outside the table's box is none of its blanks.
  const BoxI above{box[0], box[1], box[2], base - h};
  const auto plain = fill_table_mapped(*det.grids[0], _with_typed_blanks(fill_items(p.words), strokes, char_h, above));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->rows.back()[0], "J. Smith");
}

// Eight lines of text start at x 200 in a width of 1560 px, left of the streak at x 1800; the
// words at 1830 continue the third and sixth lines. block receives the area from the first line's
// top down to the bottom that prose returns.
Page prose_with_line_page(cv::Rect* block) {
  Page p;
  const int step = 2 * fixtures::text_height();
  const int bottom = fixtures::prose(p, 200, 300, 1560, 8);
  // Two lines run on past a scanner streak drawn down the right of the text.
  fixtures::put_text(p, "onwards", 1830, 300 + 2 * step + fixtures::text_height());
  fixtures::put_text(p, "again", 1830, 300 + 5 * step + fixtures::text_height());
  fixtures::rule(p, 1800, 260, 1800, bottom + 20);
  *block = {200, 300, 1800, bottom - 300};
  return p;
}

TEST(TablePages, ProseCrossedByAVerticalLineIsNoTable) {
  cv::Rect block;
  Page p = prose_with_line_page(&block);
  for (bool own_words : {false, true}) {
    SCOPED_TRACE(own_words);
    NoOcr ocr;
    const auto det = own_words ? _extract_tables_and_boxes(_pil_to_png_bytes(p.rgb), &ocr, p.words)
                               : _extract_tables_and_boxes(_pil_to_png_bytes(p.rgb), &ocr);
    // Either nothing is detected or the vetoes remove it; both will do, because the check looks at
    // what survives.
    EXPECT_TRUE(assemble(p, det).empty());
  }
  // A detector that splits the prose at the streak, one row per line, gets
  // the table vetoed.
  GridEdges by_line;
  by_line.col_edges = {block.x - 10, 1800, 2300};
  // The bound is inclusive so that the last line gets its closing edge: eight lines need nine
  // edges.
  for (int y = block.y; y <= block.y + block.height; y += 2 * fixtures::text_height()) {
    by_line.row_edges.push_back(y);
  }
  auto rows = _fill_table_from_lines(by_line, fill_items(p.words));
  ASSERT_TRUE(rows);
  Table t;
  t.rows = *rows;
  EXPECT_EQ(t.n_rows(), 8);
  EXPECT_EQ(t.n_cols(), 2);
  EXPECT_TRUE(_is_prose_split_table(t));
  EXPECT_FALSE(_is_degenerate_table(t, true));  // the phantom test alone would keep it
}

TEST(TablePages, TwelveColumnRuledTable) {
  Page p;
  fixtures::prose(p, 150, 200, 2100, 3);
  std::vector<std::vector<std::string>> texts;
  for (int r = 0; r < 4; ++r) {
    std::vector<std::string> row;
    // Letter for the row, number for the column, A1 to D12: no two cells are alike, so a text in
    // the wrong cell shows up.
    for (int c = 0; c < 12; ++c) row.push_back(std::string(1, char('A' + r)) + std::to_string(c + 1));
    texts.push_back(row);
  }
  fixtures::ruled_table(p, 140, 600, std::vector<int>(12, 180), 100, texts, false);
  NoOcr ocr;
  const auto det = _extract_tables_and_boxes(_pil_to_png_bytes(p.rgb), &ocr);
  ASSERT_EQ(det.tables.size(), 1u);
  ASSERT_TRUE(det.grids[0]);
  EXPECT_EQ(det.grids[0]->col_edges.size(), 13u);
  EXPECT_EQ(det.grids[0]->row_edges.size(), 5u);
  const auto kept = assemble(p, det);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].table.rows, texts);
  EXPECT_TRUE(kept[0].table.h_spans->empty());
  EXPECT_TRUE(kept[0].table.v_spans->empty());
}

TEST(TablePages, AllFourKindsOnOnePage) {
  Page p;
  fixtures::ruled_table(p, 300, 200, {500, 500, 500}, 110,
                        {{"Quarterly results", "", ""}, {"Alpha", "12", "North"}, {"Beta", "7", "South"}},
                        true);
  fixtures::borderless_table(p, 800, {300, 1000, 1600}, 90,
                             {{"Item", "Quantity", "Price"}, {"Bolts", "120", "4.50"}, {"Nuts", "300", "1.20"}});
  const int bottom = fixtures::prose(p, 200, 1300, 2000, 6);
  fixtures::rule(p, 1850, 1280, 1850, bottom + 10);
  std::vector<std::vector<std::string>> texts(3, std::vector<std::string>(12));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 12; ++c) texts[r][c] = std::to_string(r * 12 + c);
  }
  fixtures::ruled_table(p, 140, 2400, std::vector<int>(12, 180), 100, texts, false);
  NoOcr ocr;
  const auto det = _extract_tables_and_boxes(_pil_to_png_bytes(p.rgb), &ocr);
  ASSERT_EQ(det.tables.size(), 3u);
  std::vector<size_t> cols;
  // A table without a grid counts as 0 columns, so the comparison below fails plainly instead of
  // reading through a missing grid.
  for (const auto& g : det.grids) cols.push_back(g ? g->col_edges.size() - 1 : 0);
  // The order follows the page from the top: tables at y 200, 800 and 2400.
  EXPECT_EQ(cols, (std::vector<size_t>{3, 3, 12}));
  EXPECT_EQ(assemble(p, det).size(), 3u);  // the prose with its streak is no table
}

}  // namespace
}  // namespace orvanta::pagemind
