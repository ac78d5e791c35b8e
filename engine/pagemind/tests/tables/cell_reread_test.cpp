// The cells of a drawn table read again from their own crops: a small ruled
// table of numbers drawn with a real font, its page readings spoilt the ways
// a full-page pass spoils them, read again in one Tesseract run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <tuple>

#include <opencv2/imgproc.hpp>

#include "../tesseract/render_text.hpp"
#include "orvanta/layout/text.hpp"
#include "orvanta/segmentation/segmentation.hpp"
#include "ruled_grid.hpp"
#include "reread/reread.hpp"
#include "tables/cell_reread.hpp"
#include "tables/table_fill.hpp"

namespace orvanta::pagemind {
namespace {

constexpr int TYPE_PX = 42;  // 10 pt at 300 dpi

// A number as printed, as a reading gives it, and what the rule under test
// makes of that reading.
struct PrintedReading {
  const char* printed;
  const char* reading;
  const char* expected;
};

// The grey of `printed` set in `font` at TYPE_PX on a canvas `width` wide,
// from `x` on one line.
cv::Mat printed_grey(const std::string& printed, int width, int x, const char* font = testing::SERIF_FONT) {
  testing::TextCanvas canvas(width, 120, font);
  canvas.draw(printed, x, 80, TYPE_PX);
  cv::Mat grey;
  cv::cvtColor(canvas.image(), grey, cv::COLOR_RGB2GRAY);
  return grey;
}

struct DrawnTable {
  cv::Mat grey;
  GridEdges grid;
};

// The page's words as its pass read the cells: each cell's reading one word
// over the cell (`rows`, where given, the rows it stands on).
std::vector<TessWord> page_words(const GridCells& cells, const GridEdges& grid) {
  std::vector<TessWord> out;
  for (size_t r = 0; r < cells.size(); ++r)
    for (size_t c = 0; c < cells[r].size(); ++c) {
      const GridCell& cell = cells[r][c];
      if (cell.text.empty()) continue;
      const int x0 = grid.col_edges[c] + 12, x1 = grid.col_edges[c + 1] - 12;
      int y0 = grid.row_edges[r] + 12, y1 = grid.row_edges[r + 1] - 12;
      if (!cell.item_rows.empty()) y0 = static_cast<int>(cell.item_rows[0][0]), y1 = static_cast<int>(cell.item_rows[0][1]);
      out.push_back({{x0, y0, x1, y1}, cell.text, cell.score, {1, 1, static_cast<int>(r)}});
    }
  return out;
}

// Reads the cells of the grid again as the page's regions are read: the
// cells to read asked for, all read in one run, weighed against the page's
// words, and the grid filled again from the words that stand.
GridCells read_again(const GridCells& cells, const GridEdges& grid, const cv::Mat& grey) {
  const cv::Mat ink = segmentation::to_ink_mask(grey);
  const double char_h = segmentation::estimate_char_height(ink);
  const std::vector<TessWord> floor = page_words(cells, grid);
  GridCells filled = fill_grid_cells(grid, fill_items(floor))
                         .value_or(GridCells(grid.row_edges.size() - 1, std::vector<GridCell>(grid.col_edges.size() - 1)));
  _settle_by_ink(filled, grid, ink, char_h, 300);
  const std::vector<CellAsk> asks = _cell_asks(filled, grid, ink, char_h, 300);
  const auto fresh = read_requests(_cell_requests(asks, grey, char_h), "rus+eng", 300);
  const auto verdicts = _cell_verdicts(filled, asks, fresh, floor, ink, char_h);
  TessLinesWords page{{}, floor};
  const auto words = _splice_regions(page, verdicts).second;
  GridCells out = fill_grid_cells(grid, fill_items(words))
                      .value_or(GridCells(grid.row_edges.size() - 1, std::vector<GridCell>(grid.col_edges.size() - 1)));
  _settle_by_ink(out, grid, ink, char_h, 300);
  return out;
}

// The rows printed into a ruled grid, numbers right-aligned as invoices set
// them, with the blur of a scan.
DrawnTable draw_table(const std::vector<std::vector<std::string>>& rows, const std::vector<int>& col_edges,
                      int row_h = 70, int type_px = TYPE_PX, int baseline = 50,
                      const char* font = testing::SERIF_FONT) {
  const int top = 100;
  testing::TextCanvas canvas(col_edges.back() + 100, top + row_h * static_cast<int>(rows.size()) + 100, font);
  GridEdges grid;
  grid.col_edges = col_edges;
  for (size_t r = 0; r <= rows.size(); ++r) grid.row_edges.push_back(top + row_h * static_cast<int>(r));
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const int w = canvas.measure(rows[r][c], type_px);
      canvas.draw(rows[r][c], col_edges[c + 1] - 14 - w, grid.row_edges[r] + baseline, type_px);
    }
  return {testing::ruled_grey(canvas.image(), grid, 0.7), grid};
}

// Each way a full-page pass spoils a number cell, with the reading a user
// must get back; every other cell is read right and sure, and stays as read.
TEST(CellReread, UnsureAndEmptyInkedCellsOfARuledTableAreReadAgainExactly) {
  const std::vector<std::vector<std::string>> printed = {
      {"№", "Кол-во", "Цена, руб.", "Дата", "ИНН"},
      {"1.1", "36", "1 234,50", "28.08.2026", "7893287921"},
      {"2.3", "2,25", "87,00", "03.09.2026", "7701234567"},
      {"3.5", "120", "44 442,00", "14.07.2026", "5029087341"},
      {"7.3", "4,5", "15,75", "01.10.2026", "6658123490"},
      {"1.2", "1,5", "2 052,90", "19.08.2026", "7810456723"},
      {"8.2", "18", "2 310,00", "30.06.2026", "5405987612"}};
  struct Spoilt {
    int row, col;
    const char* page_reading;
    double score;
    const char* what;
  } spoilt[] = {
      {2, 0, "як", 0.50, "letters where the column reads as numbers"},
      {4, 0, "", 1.0, "a narrow column's number left out"},
      {6, 4, "", 1.0, "a tax number left out"},
      {2, 1, "Zee", 0.41, "junk of low confidence"},
      {5, 1, "2", 0.05, "a decimal comma lost"},
      {3, 2, "44 442,00|", 0.95, "the rule beside the number read as a bar"},
      {5, 2, "2052,90", 0.92, "the thin thousands blank lost"},
      {1, 3, "28.08.2O26", 0.88, "a letter in a date"},
  };
  const DrawnTable t = draw_table(printed, {100, 260, 500, 860, 1200, 1600});
  GridCells cells;
  for (const auto& row : printed) {
    cells.emplace_back();
    for (const auto& text : row) cells.back().push_back({text, 0.95});
  }
  for (const Spoilt& s : spoilt) cells[static_cast<size_t>(s.row)][static_cast<size_t>(s.col)] = {s.page_reading, s.score};

  try {
    cells = read_again(cells, t.grid, t.grey);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no usable Tesseract: " << e.what();
  }
  for (const Spoilt& s : spoilt) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(cells[static_cast<size_t>(s.row)][static_cast<size_t>(s.col)].text,
              printed[static_cast<size_t>(s.row)][static_cast<size_t>(s.col)]);
  }
  for (size_t r = 0; r < printed.size(); ++r)
    for (size_t c = 0; c < printed[r].size(); ++c) EXPECT_EQ(cells[r][c].text, printed[r][c]) << r << "," << c;
}

// A table printed in a ruled grid, read by the page as printed but for the
// `spoilt` cells (row, column, reading), read again: every cell comes back
// as printed.
void expect_read_back_as_printed(const std::vector<std::vector<std::string>>& printed,
                                 const std::vector<int>& col_edges,
                                 const std::vector<std::tuple<size_t, size_t, GridCell>>& spoilt) {
  const DrawnTable t = draw_table(printed, col_edges);
  GridCells cells;
  for (const auto& row : printed) {
    cells.emplace_back();
    for (const auto& text : row) cells.back().push_back({text, 0.96, {}});
  }
  for (const auto& [r, c, cell] : spoilt) cells[r][c] = cell;
  try {
    cells = read_again(cells, t.grid, t.grey);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no usable Tesseract: " << e.what();
  }
  for (size_t r = 0; r < printed.size(); ++r)
    for (size_t c = 0; c < printed[r].size(); ++c) EXPECT_EQ(cells[r][c].text, printed[r][c]) << r << "," << c;
}

// The faces of printed office tables.
const char* const TABLE_FACES[] = {testing::SERIF_FONT,
                                   testing::SANS_FONT,
                                   "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                                   "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf",
                                   "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Regular.ttf",
                                   "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
                                   "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf",
                                   "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
                                   "/usr/share/fonts/opentype/urw-base35/P052-Roman.otf"};

// A bank account in a cell of one line, as tight as an invoice sets one: a
// row a line and a few pixels of padding tall. `rule_at` (from the crop's
// left edge, 0 for none) draws a rule the grid's edge missed into the crop.
struct AccountCell {
  cv::Mat ink;  // the cell's inside, 255 on ink
  int rule_x, digits_x;
};

AccountCell account_cell(const char* font, int type_px, int rule_at) {
  const int row_h = static_cast<int>(std::lround(1.17 * type_px)) + 9;
  const GridEdges grid{{100, 100 + row_h}, {100, 900}};
  testing::TextCanvas canvas(1000, row_h + 200, font);
  const int baseline = 100 + (row_h + static_cast<int>(0.72 * type_px)) / 2;
  canvas.draw("40702810640000018585", 130, baseline, type_px);
  cv::Mat page = canvas.image().clone();
  const cv::Rect in = _cell_inside(grid, 0, 0, page.size(), 300);
  if (rule_at > 0) cv::line(page, {in.x + rule_at, 100}, {in.x + rule_at, 100 + row_h}, cv::Scalar::all(0), 3);
  const cv::Mat grey = testing::ruled_grey(page, grid, 0.7);
  return {segmentation::to_ink_mask(grey)(in).clone(), rule_at, 130 - in.x};
}

// Digits in a one-line cell are nearly as tall as its crop, but no rule: all
// their ink stays, with a rule left at the cell's edge or without. The rule
// that runs through the crop goes.
TEST(CellReread, ADigitsStemInAOneLineCellIsNoRule) {
  for (const char* font : TABLE_FACES)
    for (int type_px : {33, 42, 50})  // 8, 10 and 12 pt at 300 dpi
      for (int rule_at : {0, 3}) {
        if (!std::filesystem::exists(font)) continue;
        SCOPED_TRACE(std::string(font) + " " + std::to_string(type_px) + " px, rule at " + std::to_string(rule_at));
        const AccountCell cell = account_cell(font, type_px, rule_at);
        const cv::Mat kept = _ink_without_rules(cell.ink);
        const cv::Rect digits(cell.digits_x - 4, 0, cell.ink.cols - cell.digits_x + 4, cell.ink.rows);
        EXPECT_EQ(cv::countNonZero(cell.ink(digits) != kept(digits)), 0);
        if (rule_at > 0) {
          EXPECT_EQ(cv::countNonZero(kept.colRange(0, rule_at + 3)), 0);
        }
      }
}

// The same account read again from its crop where the page left it empty,
// with a rule the grid's edge missed and without.
TEST(CellReread, AnAccountInAOneLineCellIsReadFromItsCrop) {
  const std::string account = "40702810640000018585";
  for (const char* font : {testing::SANS_FONT, "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"})
    for (int missed_by : {0, 8}) {
      if (!std::filesystem::exists(font)) continue;
      SCOPED_TRACE(std::string(font) + ", the grid's edge off its rule by " + std::to_string(missed_by));
      const DrawnTable t = draw_table({{"Сч. №", account}}, {100, 400, 1200}, 62, 50, 45, font);
      GridEdges read_by = t.grid;
      read_by.col_edges[1] -= missed_by;
      GridCells cells{{{"Сч. №", 0.95, {}}, {"", 1.0, {}}}};
      try {
        cells = read_again(cells, read_by, t.grey);
      } catch (const std::exception& e) {
        GTEST_SKIP() << "no usable Tesseract: " << e.what();
      }
      EXPECT_EQ(cells[0][1].text, account);
    }
}

// A decimal comma a photo's page pass dropped from a sure reading ("21" for
// "2,1") in a column whose numbers carry one comes back from the cell's own
// crop; the whole numbers of a column of them stay as they are.
TEST(CellReread, ADroppedDecimalCommaComesBackFromTheCrop) {
  expect_read_back_as_printed(
      {{"Масса", "Кол-во"}, {"26,0", "10"}, {"1,5", "50"}, {"7,4", "12"}, {"2,1", "20"}, {"38,2", "96"}},
      {100, 400, 700}, {{4, 0, {"21", 0.90, {}}}});
}

// Two cells of a column of whole numbers print "1,5", and the page read
// them "13" and, with the same digits, "15": once one crop's "1,5" has shown
// the comma is the column's own, the other's stands too. A date the page
// read without its points is a misread, however surely it was read.
TEST(CellReread, WhatTheCropsShowOfTheirColumnJudgesItsCells) {
  expect_read_back_as_printed({{"Часы", "Дата"},
                               {"2", "02.09.2026"},
                               {"4", "09.09.2026"},
                               {"1,5", "16.09.2026"},
                               {"2", "23.09.2026"},
                               {"1,5", "30.09.2026"},
                               {"3", "07.10.2026"}},
                              {100, 400, 900},
                              {{3, 0, {"13", 0.47, {}}}, {5, 0, {"15", 0.19, {}}}, {1, 1, {"020902026", 0.71, {}}}});
}

// The crops of a column read alone the same wrong way, cell after cell: the
// thin blank after a "1" dropped, a small comma's tail lost at the crop's
// threshold. Surer than the page's readings or not, they do not outvote
// them, and where the page read a blank the crop dropped the ink shows it.
TEST(CellReread, CropsThatDropBlanksOrCommaTailsDoNotOutvoteThePage) {
  const char* font = "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf";
  if (!std::filesystem::exists(font)) GTEST_SKIP() << "no Carlito";
  const std::vector<std::vector<std::string>> printed = {
      {"Цена", "Сумма", "НДС"},        {"1", "2", "3"},          {"1 274,67", "704,35", "20"},
      {"1 836,72", "254,59", "10"},    {"357,89", "7 435,51", "20"}, {"16,90", "291 022,96", "20"},
      {"866,61", "119 904,05", "10"}};
  // The page's reading and the crop's of each cell.
  const std::vector<std::vector<std::pair<GridCell, GridCell>>> read = {
      {{{"Цена", 0.95}, {"Цена", 0.95}}, {{"Сумма", 0.95}, {"Сумма", 0.95}}, {{"НДС", 0.95}, {"НДС", 0.95}}},
      {{{"1", 0.95}, {"1", 0.95}}, {{"2", 0.95}, {"2", 0.95}}, {{"3", 0.95}, {"3", 0.95}}},  // the columns' numbers
      {{{"1 274,67", 0.93}, {"1274,67", 0.95}}, {{"704,35", 0.96}, {"704.35", 0.94}}, {{"20", 0.95}, {"20", 0.95}}},
      {{{"193672", 0.63}, {"1836,72", 0.84}}, {{"254,59", 0.96}, {"254.59", 0.97}}, {{"10", 0.95}, {"10", 0.95}}},
      {{{"357,89", 0.97}, {"357,89", 0.97}},
       {{"7 435,51", 0.83}, {"7435.51", 0.89}},
       {{"20 0", 0.80}, {"20", 0.65}}},  // a word read where the ink holds none
      {{{"16,90", 0.96}, {"16,90", 0.96}}, {{"291 022,96", 0.92}, {"291 022.96", 0.93}}, {{"20", 0.95}, {"20", 0.95}}},
      {{{"866,61", 0.96}, {"866,61", 0.96}}, {{"119 904,05", 0.67}, {"119 904.05", 0.95}}, {{"10", 0.95}, {"10", 0.95}}}};
  const DrawnTable t = draw_table(printed, {100, 500, 900, 1100}, 70, TYPE_PX, 50, font);
  GridCells cells;
  for (const auto& row : read) {
    cells.emplace_back();
    for (const auto& [page, crop] : row) cells.back().push_back(page);
  }
  const cv::Mat ink = segmentation::to_ink_mask(t.grey);
  const double char_h = segmentation::estimate_char_height(ink);
  const std::vector<TessWord> floor = page_words(cells, t.grid);
  const std::vector<CellAsk> asks = _cell_asks(cells, t.grid, ink, char_h, 300);
  std::vector<std::optional<std::vector<TessWord>>> fresh;
  for (const CellAsk& a : asks) {
    const GridCell& crop = read[static_cast<size_t>(a.row)][static_cast<size_t>(a.col)].second;
    // The crop's word over the printed text's ink.
    std::vector<cv::Point> pts;
    cv::findNonZero(_line_glyphs(_ink_without_rules(ink(a.inside))), pts);
    const cv::Rect box = cv::boundingRect(pts) + a.inside.tl();
    fresh.push_back(std::vector<TessWord>{
        {{box.x, box.y, box.br().x, box.br().y}, crop.text, crop.score, {FRESH_KEY_BASE, 1, a.row}}});
  }
  const auto verdicts = _cell_verdicts(cells, asks, fresh, floor, ink, char_h);
  const auto words = _splice_regions(TessLinesWords{{}, floor}, verdicts).second;
  const GridCells out = fill_grid_cells(t.grid, fill_items(words)).value();
  for (size_t r = 1; r < printed.size(); ++r)
    for (size_t c = 0; c < printed[r].size(); ++c) EXPECT_EQ(out[r][c].text, printed[r][c]) << "row " << r << ", col " << c;
}

// A decimal point in a column of decimal commas is a comma that lost its
// tail, and a blank before a number's last two digits one that the photo
// lost whole; nothing else is touched.
TEST(CellReread, APointInAColumnOfDecimalCommasIsAComma) {
  const ColumnKind commas{true, false, U".,", U','}, points{true, false, U".,", U'.'}, words{};
  // Too few of its numbers kept their comma to show it: the table's other
  // columns do.
  const ColumnKind few{true, false, U",", 0}, unknown{true, false, U"", 0};
  struct Case {
    const char* number;
    const ColumnKind& column;
    const char* settled;
  } cases[] = {
      {"300.00", commas, "300,00"},         {"2 500.00", commas, "2 500,00"}, {"1.5", commas, "1,5"},
      {"12.03.2024", commas, "12.03.2024"}, {"1.500", commas, "1.500"},       {"300,00", commas, "300,00"},
      {"300,00", points, "300,00"},         {"300.00", points, "300.00"},     {"300.00", words, "300.00"},
      {"4.001,86", commas, "4 001,86"},     {"4. 001,86", commas, "4 001,86"}, {"12.001,86", commas, "12 001,86"},
      {"4.01,86", commas, "4.01,86"},       {"4.001", commas, "4.001"},
      // A blank read after the comma before the last one or two digits goes.
      {"685, 74", commas, "685,74"},        {"1 685, 7", commas, "1 685,7"}, {"685, 745", commas, "685, 745"},
      {"685, 74", words, "685, 74"},
      // A comma the photo left a blank: no thousands group is that short.
      {"836 35", commas, "836,35"},         {"1 595 79", commas, "1 595,79"}, {"1 5", commas, "1,5"},
      {"1 595", commas, "1 595"},           {"836 35", points, "836 35"},     {"18,4 61", commas, "18,4 61"},
      {"20 %", commas, "20 %"},             {"836  35", commas, "836  35"},   {"836 35", few, "836,35"},
      {"836 35", unknown, "836 35"},        {"300.00", few, "300.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(_with_column_decimal_comma(c.number, c.column), c.settled) << c.number;
}

// A column of whole quantities carries no decimal mark of its own: its one
// decimal read with a point takes the comma of the table's prices, unless
// its numbers use points (dates).
TEST(CellReread, AWholeNumbersColumnTakesTheTablesDecimalComma) {
  GridCells table;
  for (const auto& row : std::vector<std::vector<const char*>>{{"Кол-во", "Дата", "Цена"},
                                                                {"123", "05.09.2026", "7 951,82"},
                                                                {"81", "06.09.2026", "359,08"},
                                                                {"39.02", "07.09.2026", "126,29"},
                                                                {"17", "12.03", "65,38"}}) {
    std::vector<GridCell> cells;
    for (const char* t : row) cells.push_back({t, 0.9, {}});
    table.push_back(std::move(cells));
  }
  const std::vector<ColumnKind> kinds = _column_kinds(table);
  EXPECT_EQ(kinds[0].decimal, 0);
  EXPECT_EQ(kinds[0].table_decimal, U',');
  EXPECT_EQ(_with_column_decimal_comma("39.02", kinds[0]), "39,02");
  EXPECT_EQ(_with_column_decimal_comma("12.03", kinds[1]), "12.03");
  // Columns that disagree on their decimal mark make no table's mark.
  table[1][0].text = "1.5";
  table[2][0].text = "2.25";
  table[4][0].text = "0.75";
  EXPECT_EQ(_column_kinds(table)[0].table_decimal, 0);
}

// A decimal comma a pass dropped, or read with the digit beside it as a
// mark no number of its column uses, comes back where the ink shows it, in
// the faces invoices are printed in; a whole number, a date's points and a
// column without decimals stay as read.
TEST(CellReread, ADroppedDecimalMarkComesBackFromTheInk) {
  const ColumnKind commas{.numeric = true, .marks = U",", .decimal = U','};
  const ColumnKind points{.numeric = true, .marks = U".", .decimal = U'.'};
  const ColumnKind wholes{.numeric = true};
  const ColumnKind with_colons{.numeric = true, .marks = U",:", .decimal = U','};
  struct Case {
    const char* printed;
    const char* reading;
    const ColumnKind& column;
    const char* expected;
  } cases[] = {
      {"75,70", "7570", commas, "75,70"},
      {"9 672,24", "967224", commas, "9672,24"},
      {"17 133,12", "17 133/12", commas, "17 133,12"},
      {"17 133,12", "17 13312", commas, "17 133,12"},
      {"2 160,5", "2 1605", commas, "2 160,5"},
      {"119.05", "11905", points, "119.05"},
      {"75,70", "7570", wholes, "7570"},           // no decimals in the column
      {"7570", "7570", commas, "7570"},             // a whole number
      {"1 500", "1500", commas, "1500"},
      {"12.03.2024", "12032024", commas, "12032024"},  // two marks
      {"75,70", "75,70", commas, "75,70"},         // read whole
      {"75,70", "75:70", with_colons, "75:70"},  // a mark its column's numbers use
  };
  for (const char* font : TABLE_FACES) {
    if (!std::filesystem::exists(font)) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.printed) + " / " + font);
      EXPECT_EQ(_decimal_mark_by_ink(c.reading, c.column, printed_grey(c.printed, 900, 40, font) < 128), c.expected);
    }
  }

  // A photo's ink runs the last two digits together ("649.80" read
  // "64980"): the one piece after the point is two digits, not one.
  for (const auto& [printed, reading, column] :
       std::vector<std::tuple<const char*, const char*, const ColumnKind*>>{{"649.80", "64980", &points},
                                                                            {"75,70", "7570", &commas}}) {
    SCOPED_TRACE(printed);
    cv::Mat ink = printed_grey(printed, 900, 40) < 128;
    cv::Mat labels, stats, centroids;
    const int k = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    std::vector<int> digits;  // the digit pieces, left to right
    for (int i = 1; i < k; ++i)
      if (stats.at<int>(i, cv::CC_STAT_HEIGHT) > TYPE_PX / 3) digits.push_back(i);
    std::sort(digits.begin(), digits.end(), [&](int a, int b) {
      return stats.at<int>(a, cv::CC_STAT_LEFT) < stats.at<int>(b, cv::CC_STAT_LEFT);
    });
    ASSERT_GE(digits.size(), 4u);
    const int l = digits[digits.size() - 2], r = digits.back();
    const int y = stats.at<int>(r, cv::CC_STAT_TOP) + stats.at<int>(r, cv::CC_STAT_HEIGHT) / 2;
    cv::line(ink, {stats.at<int>(l, cv::CC_STAT_LEFT) + stats.at<int>(l, cv::CC_STAT_WIDTH) - 3, y},
             {stats.at<int>(r, cv::CC_STAT_LEFT) + 3, y}, 255, 5);
    EXPECT_EQ(_decimal_mark_by_ink(reading, *column, ink), printed);
  }

  // A digit's stroke end that the threshold parted from it, low under the
  // digit, is no mark: "25" whose "5" lost the hairline to its ball.
  for (const char* font : TABLE_FACES) {
    if (!std::filesystem::exists(font)) continue;
    SCOPED_TRACE(font);
    cv::Mat ink = printed_grey("25", 600, 40, font) < 128;
    cv::Mat labels, stats, centroids;
    const int k = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    int five = 1;  // the rightmost piece
    for (int i = 2; i < k; ++i)
      if (stats.at<int>(i, cv::CC_STAT_LEFT) > stats.at<int>(five, cv::CC_STAT_LEFT)) five = i;
    const cv::Rect g(stats.at<int>(five, cv::CC_STAT_LEFT), stats.at<int>(five, cv::CC_STAT_TOP),
                     stats.at<int>(five, cv::CC_STAT_WIDTH), stats.at<int>(five, cv::CC_STAT_HEIGHT));
    const int ball = std::max(3, g.height / 8);
    ink(cv::Rect(g.x, g.y + g.height - 2 * ball - 2, g.width / 2, 2 * ball + 2)).setTo(0);
    ink(cv::Rect(g.x + 1, g.y + g.height - ball, ball, ball)).setTo(255);
    EXPECT_EQ(_decimal_mark_by_ink("25", commas, ink), "25");
  }
}

// A comma read as a point, as a crop of a serifed face reads it, is a comma
// where the ink shows its tail below the digits' foot; a point printed, a
// date's points and a number without a mark stay as read.
TEST(CellReread, APointWhoseInkHasACommasTailIsAComma) {
  const PrintedReading cases[] = {
      {"19,08", "19.08", "19,08"},
      {"9 158,93", "9 158.93", "9 158,93"},
      {"55,1", "55.1", "55,1"},
      {"19,08", "19,08", "19,08"},          // read right
      {"19.08", "19.08", "19.08"},          // a point printed
      {"649.80", "649.80", "649.80"},
      {"02.09.2026", "02.09.2026", "02.09.2026"},  // a date
      {"1908", "1908", "1908"},             // no mark
      {"19,08", "190.8", "190.8"},          // the mark elsewhere than the ink's
  };
  for (const char* font : TABLE_FACES) {
    if (!std::filesystem::exists(font)) continue;
    // 10 and 12 pt at 300 dpi (at 8 pt a serifed comma may touch its digit,
    // and a mark the ink does not show apart leaves the reading as it is).
    for (const int type_px : {42, 50}) {
      for (const PrintedReading& c : cases) {
        SCOPED_TRACE(std::string(c.printed) + " / " + font + " / " + std::to_string(type_px));
        testing::TextCanvas canvas(600, 120, font);
        canvas.draw(c.printed, 40, 80, type_px);
        cv::Mat grey;
        cv::cvtColor(canvas.image(), grey, cv::COLOR_RGB2GRAY);
        EXPECT_EQ(_comma_by_tail(c.reading, grey), c.expected);
      }
    }
  }
}

// What a column's cells show of its numbers, a speck read beside one of
// them aside: a photo's prices with two commas read as points (or half of
// them) and a speck beside a third still show the column's decimal comma,
// and its amounts
// show that they run their thousands together.
TEST(CellReread, AColumnShowsItsNumbersPastTheirSpecks) {
  auto column = [](std::vector<const char*> texts) {
    GridCells cells;
    for (const char* t : texts) cells.push_back({{t, 0.9, {}}});
    return _column_kinds(cells).front();
  };
  const ColumnKind prices = column({"Цена", "4", "300.00", "25.00", "150,00", "420,00", "35,00 _"});
  EXPECT_TRUE(prices.numeric);
  EXPECT_EQ(prices.decimal, U',');
  EXPECT_EQ(_with_column_decimal_comma("300.00", prices), "300,00");
  // As many points as commas: the points are commas that lost their tails.
  const ColumnKind halves = column({"1 376 711.64", "339 050.15", "457,96", "2 000,10"});
  EXPECT_EQ(halves.decimal, U',');
  EXPECT_EQ(_with_column_decimal_comma("457.96", halves), "457,96");
  // The captions of the totals rows, set right in the cells merged over the
  // columns before the amounts, stand in the column of prices: still one of
  // numbers. Words that are its values are not captions.
  EXPECT_TRUE(column({"Цена", "5 295,79", "836,35", "82,64", "Итого:", "В том числе НДС:"}).numeric);
  EXPECT_FALSE(column({"Цена", "5 295,79", "836,35", "нет", "договорная", "по счёту"}).numeric);
  const ColumnKind amounts = column({"3600,00", "1500,00", "2 160,00", "2016,00", "840,00"});
  EXPECT_TRUE(amounts.joined);
  EXPECT_FALSE(amounts.grouped);
  EXPECT_TRUE(_odd_number("2 160,00", amounts));
  EXPECT_FALSE(_odd_number("2160,00", amounts));
  const ColumnKind grouped = column({"3 600,00", "1 500,00", "2160,00", "840,00"});
  EXPECT_FALSE(grouped.joined);
  EXPECT_FALSE(_odd_number("2 160,00", grouped));
  // A column of whole quantities beside the table's prices: the prices'
  // decimal comma is no odd mark in a quantity, a point still is.
  GridCells table;
  for (const auto& [quantity, price] : std::vector<std::pair<const char*, const char*>>{
           {"Кол-во", "Цена"}, {"46", "7 951,82"}, {"39", "359,08"}, {"57799", "126,29"}, {"58", "65,38"}})
    table.push_back({{quantity, 0.9, {}}, {price, 0.9, {}}});
  const ColumnKind quantities = _column_kinds(table).front();
  EXPECT_FALSE(_odd_number("57,799", quantities));
  EXPECT_TRUE(_odd_number("57.799", quantities));
  // A price whose comma the photo left a blank is read again; a grouped one
  // is as its column prints it, and so is a code of whole numbers.
  const ColumnKind prices_few = _column_kinds(table)[1];
  EXPECT_TRUE(_odd_number("836 35", prices_few));
  EXPECT_TRUE(_odd_number("1 595 79", prices_few));
  EXPECT_FALSE(_odd_number("7 951,82", prices_few));
  EXPECT_FALSE(_odd_number("1 595", prices_few));
  GridCells codes;
  for (const char* code : {"Код", "12 5", "796", "166"}) codes.push_back({{code, 0.9, {}}});
  EXPECT_FALSE(_odd_number("12 5", _column_kinds(codes).front()));
}

// A two-line cell whose first line the page's pass skipped ("акциза" read,
// "без" above it not) is read again, and its fresh reading, which keeps the
// page's word and adds the missing one, takes its place; a cell whose words
// cover its ink stays as the page read it.
TEST(CellReread, ACellLineThePageLeftUnreadIsReadAgain) {
  testing::TextCanvas canvas(1000, 400);
  const GridEdges grid{{100, 260}, {100, 400, 700}};
  canvas.draw("без", 200, 165, TYPE_PX);
  canvas.draw("акциза", 170, 225, TYPE_PX);
  canvas.draw("20%", 500, 195, TYPE_PX);
  const cv::Mat grey = testing::ruled_grey(canvas.image(), grid, 0.7);
  // The page's readings with the rows their words stand on.
  GridCells cells{{{"акциза", 0.96, {{193.0, 228.0}}}, {"20%", 0.96, {{163.0, 198.0}}}}};
  try {
    cells = read_again(cells, grid, grey);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no usable Tesseract: " << e.what();
  }
  EXPECT_EQ(cells[0][0].text, "без акциза");
  EXPECT_EQ(cells[0][1].text, "20%");
}

// A form's "none" is a lone dash, a mark a photo's page pass drops and a
// crop of it reads as "|" or nothing: an empty cell whose only ink is a dash
// reads "-". A cell holding a dot or a blank's rule stays empty, and so does
// one the page read.
TEST(CellReread, AnEmptyCellHoldingALoneDashReadsADash) {
  const std::vector<std::vector<std::string>> printed = {
      {"Страна", "Номер"}, {"Россия", "-"}, {"Китай", "."}, {"Россия", "______"}, {"Китай", "10702010/1"}};
  const DrawnTable t = draw_table(printed, {100, 400, 800});
  GridCells cells;
  for (const auto& row : printed) cells.push_back({{row[0], 0.95, {}}, {row[1], 0.95, {}}});
  for (size_t r = 1; r <= 3; ++r) cells[r][1] = {"", 1.0, {}};
  try {
    cells = read_again(cells, t.grid, t.grey);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no usable Tesseract: " << e.what();
  }
  EXPECT_EQ(cells[1][1].text, "-");
  EXPECT_EQ(cells[2][1].text, "");
  EXPECT_EQ(cells[3][1].text, "");
  EXPECT_EQ(cells[4][1].text, "10702010/1");
}

// A lone "1" of a column of numbers, which every pass reads as a bar and
// drops, reads "1" from its ink.
TEST(CellReread, AnEmptyCellOfNumbersHoldingALoneOneReadsOne) {
  const std::vector<std::vector<std::string>> printed = {
      {"№", "Кол-во"}, {"1", "12"}, {"2", "1"}, {"3", "7"}, {"4", "25"}};
  const DrawnTable t = draw_table(printed, {100, 250, 450});
  GridCells cells;
  for (const auto& row : printed) cells.push_back({{row[0], 0.95, {}}, {row[1], 0.95, {}}});
  cells[1][0] = cells[2][1] = {"", 1.0, {}};
  try {
    cells = read_again(cells, t.grid, t.grey);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no usable Tesseract: " << e.what();
  }
  EXPECT_EQ(cells[1][0].text, "1");
  EXPECT_EQ(cells[2][1].text, "1");
}

// A scan's speck of noise on a binary crop: a dot of 2 x 2 pixels half way
// up the ink, in the middle of its widest gap between glyphs (`in_gap`) or a
// little right of its last glyph.
cv::Mat with_speck(cv::Mat ink, bool in_gap) {
  const cv::Rect all = cv::boundingRect(ink);
  cv::Mat cols;
  cv::reduce(ink, cols, 0, cv::REDUCE_MAX);
  int x = all.br().x + 6;
  if (in_gap) {
    int best = 0;
    for (int a = all.x; a < all.br().x;) {
      int b = a;
      while (b < all.br().x && !cols.at<uchar>(0, b)) ++b;
      if (b - a > best) best = b - a, x = (a + b) / 2;
      a = b + 1;
    }
  }
  ink(cv::Rect(x, all.y + all.height / 2, 2, 2)).setTo(255);
  return ink;
}

// The same crop with the last glyph's thin strokes broken by a white column
// a quarter into it, as the ink of a small serifed sign comes out.
cv::Mat with_last_glyph_broken(cv::Mat ink) {
  cv::Mat cols;
  cv::reduce(ink, cols, 0, cv::REDUCE_MAX);
  int end = cols.cols;
  while (end > 0 && !cols.at<uchar>(0, end - 1)) --end;
  int start = end;
  while (start > 0 && cols.at<uchar>(0, start - 1)) --start;
  ink.col(start + std::max(2, (end - start) / 4)).setTo(0);
  return ink;
}

// A number whose thousands Tesseract ran together gets its blanks back only
// where the print shows them, grouped by three; a speck in a blank parts
// nothing.
TEST(CellReread, ThousandsBlanksComeBackWhereThePrintShowsThem) {
  const PrintedReading cases[] = {
      {"2 052,90", "2052,90", "2 052,90"},
      {"12 499,00", "12499,00", "12 499,00"},
      {"1 634 317,25", "1634317,25", "1 634 317,25"},
      {"1 006 202,93", "1006 202,93", "1 006 202,93"},  // grouped in part
      {"1 133", "1133", "1 133"},
      {"2052,90", "2052,90", "2052,90"},        // printed without a blank
      {"7893287921", "7893287921", "7893287921"},  // a code, no blanks
  };
  for (const PrintedReading& c : cases) {
    SCOPED_TRACE(c.printed);
    EXPECT_EQ(_regroup_thousands(c.reading, printed_grey(c.printed, 900, 40) < 128), c.expected);
    EXPECT_EQ(_regroup_thousands(c.reading, with_speck(printed_grey(c.printed, 900, 40) < 128, true)), c.expected)
        << "speck in the widest gap";
  }
}

// A group of ones is narrower in ink than its digits' pitch: in the faces
// invoices are printed in, a "1" is a bare stem. Its blank still comes back,
// and a number printed close keeps running together.
TEST(CellReread, ThousandsBlanksComeBackBesideNarrowOnes) {
  const PrintedReading cases[] = {
      {"1 413,06", "1413,06", "1 413,06"},
      {"1 025", "1025", "1 025"},
      {"1 990,17", "1990,17", "1 990,17"},
      {"11 527,63", "11527,63", "11 527,63"},
      {"4 111,20", "4111,20", "4 111,20"},
      {"1 111 111,11", "1111111,11", "1 111 111,11"},
      {"119 904,05", "119904,05", "119 904,05"},  // ones as far apart as the blank
      {"1413,06", "1413,06", "1413,06"},  // printed without a blank
      {"119904,05", "119904,05", "119904,05"},
      {"1111,10", "1111,10", "1111,10"},
  };
  for (const char* font : TABLE_FACES)
    for (const PrintedReading& c : cases) {
      if (!std::filesystem::exists(font)) continue;
      SCOPED_TRACE(std::string(c.printed) + " / " + font);
      EXPECT_EQ(_regroup_thousands(c.reading, printed_grey(c.printed, 900, 40, font) < 128), c.expected);
    }
}

// A serifed face on a scan, as its ink measures: two ones stand as far
// apart as the blank after "119", and the digits after it run together. The
// blank is the wide gap between two digits other than ones where grouping by
// three puts it; the ones' gap is their side bearings. Glyphs are drawn as
// bars: a one 4 px wide, another digit 16, 30 high, a comma low after them.
TEST(CellReread, AThousandsBlankIsToldFromTheGapBetweenTwoOnes) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> glyphs;  // (width, gap after it) of each digit piece
    const char* reading;
    const char* expected;
  } cases[] = {
      {"1 1 9 _ 904", {{4, 11}, {4, 5}, {16, 11}, {52, 0}}, "119904,05", "119 904,05"},
      {"ones all as far apart", {{4, 11}, {4, 11}, {4, 11}, {4, 0}}, "1111,10", "1111,10"},
      {"the wide gaps beside ones only", {{4, 11}, {4, 11}, {16, 3}, {52, 0}}, "119904,05", "119904,05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cv::Mat ink(60, 400, CV_8UC1, cv::Scalar(0));
    int x = 10;
    for (const auto& [w, gap] : c.glyphs) {
      ink(cv::Rect(x, 15, w, 30)).setTo(255);
      x += w + gap;
    }
    ink(cv::Rect(x + 4, 40, 4, 9)).setTo(255);  // the comma
    for (int k = 0; k < 2; ++k) ink(cv::Rect(x + 14 + 20 * k, 15, 16, 30)).setTo(255);
    EXPECT_EQ(_regroup_thousands(c.reading, ink), c.expected);
  }
}

// A photo's blur and its JPEG bleed the print's ink into its blanks: a
// thousands blank narrows to a fifth of the digits' height, still twice as
// wide as the gaps between the digits, and still comes back; a number printed
// close bleeds no blank into being.
TEST(CellReread, ThousandsBlanksNarrowedByBleedingInkComeBack) {
  auto bled = [](const std::string& printed, int px) {
    cv::Mat ink = printed_grey(printed, 900, 40, testing::SANS_FONT) < 128;
    cv::dilate(ink, ink, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * px + 1, 1)));
    return ink;
  };
  const PrintedReading cases[] = {
      {"2 704 059,44", "2704 059,44", "2 704 059,44"},
      {"7 610,92", "7610,92", "7 610,92"},
      {"2704059,44", "2704059,44", "2704059,44"},
      {"1520,00", "1520,00", "1520,00"},  // a one's side bearings are no blank
      {"3152,40", "3152,40", "3152,40"},
  };
  for (const int px : {0, 2, 3})
    for (const PrintedReading& c : cases) {
      SCOPED_TRACE(std::string(c.printed) + " / " + std::to_string(px));
      EXPECT_EQ(_regroup_thousands(c.reading, bled(c.printed, px)), c.expected);
    }
}

// A percent sign Tesseract ran into its number gets its blank back only
// where the print shows one; a speck after the sign is no sign, and a sign
// whose strokes the ink breaks apart is one sign.
TEST(CellReread, APercentBlankComesBackWhereThePrintShowsIt) {
  const PrintedReading cases[] = {
      {"20 %", "20%", "20 %"},
      {"12,5 %", "12,5%", "12,5 %"},
      {"20%", "20%", "20%"},        // printed close
      {"20 %", "20 %", "20 %"},     // read with its blank
      {"20 %", "20", "20"},         // no sign read: nothing to part
      {"Итого %", "Итого%", "Итого%"},  // no number
  };
  for (const char* font : TABLE_FACES)
    for (const PrintedReading& c : cases) {
      if (!std::filesystem::exists(font)) continue;
      SCOPED_TRACE(std::string(c.printed) + " / " + font);
      EXPECT_EQ(_percent_blank(c.reading, printed_grey(c.printed, 600, 40, font) < 128), c.expected);
      EXPECT_EQ(_percent_blank(c.reading, with_speck(printed_grey(c.printed, 600, 40, font) < 128, false)), c.expected)
          << "speck after the sign";
      EXPECT_EQ(_percent_blank(c.reading, with_last_glyph_broken(printed_grey(c.printed, 600, 40, font) < 128)),
                c.expected)
          << "the sign's strokes broken";
    }
}

// A photographed sheet leaves bits of its rules in a cell's crop: a leaning
// rule broken into runs shorter than the crop below the line, a side rule's
// end running up past it, a crumb after the number. The blanks are still
// measured on the line's own glyphs, and a close print stays close.
TEST(CellReread, BlanksAreMeasuredOnTheLineNotOnTheRulesBits) {
  const auto broken_rule = [](cv::Mat& ink) {
    for (int x = 10; x + 50 < ink.cols; x += 70) cv::line(ink, {x, 108}, {x + 50, 110}, 255, 2);
  };
  const auto side_rule_end = [](cv::Mat& ink) { cv::line(ink, {3, 20}, {3, 119}, 255, 3); };
  const auto crumb = [](cv::Mat& ink) { cv::rectangle(ink, cv::Rect(ink.cols - 12, 50, 4, 2), 255, cv::FILLED); };
  struct Bits {
    const char* name;
    std::function<void(cv::Mat&)> draw;
  } bits[] = {{"broken rule", broken_rule},
              {"side rule's end", side_rule_end},
              {"crumb", crumb},
              {"all", [&](cv::Mat& ink) { broken_rule(ink), side_rule_end(ink), crumb(ink); }}};
  struct Case {
    const char* printed;
    const char* reading;
    const char* expected;
    bool percent;
  } cases[] = {
      {"20 %", "20%", "20 %", true},
      {"12,5 %", "12,5%", "12,5 %", true},
      {"20%", "20%", "20%", true},  // printed close
      {"2 052,90", "2052,90", "2 052,90", false},
      {"1 006 202,93", "1006 202,93", "1 006 202,93", false},
      {"2052,90", "2052,90", "2052,90", false},  // printed without a blank
  };
  for (const Bits& b : bits)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.printed) + " / " + b.name);
      cv::Mat ink = printed_grey(c.printed, 600, 40, testing::SANS_FONT) < 128;
      b.draw(ink);
      EXPECT_EQ(c.percent ? _percent_blank(c.reading, ink) : _regroup_thousands(c.reading, ink), c.expected);
    }
}

// A lone "1" is a stroke with a flag at its top, sharp or blurred as a scan
// blurs it; a bar, a serifed "I" and the other digits are not one. (A
// serifed "l" is as alike as ink can be: only a column of numbers takes a
// lone one.)
TEST(CellReread, ALoneOneIsToldFromABarByItsFlag) {
  struct Case {
    const char* printed;
    bool one;
  } cases[] = {{"1", true},  {"I", false}, {"7", false}, {"4", false}, {"2", false},
               {"9", false}, {"11", false}, {"-", false}};
  for (const char* font :
       {testing::SERIF_FONT, testing::SANS_FONT, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Regular.ttf",
        "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf",
        "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"}) {
    if (!std::filesystem::exists(font)) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.printed) + " / " + font);
      const cv::Mat grey = printed_grey(c.printed, 200, 80, font);
      cv::Mat blurred;
      cv::GaussianBlur(grey, blurred, cv::Size(0, 0), 1.5);
      EXPECT_EQ(_lone_one(grey < 128, TYPE_PX), c.one);
      EXPECT_EQ(_lone_one(blurred < 128, TYPE_PX), c.one) << "blurred";
    }
  }
  cv::Mat bar(120, 200, CV_8UC1, cv::Scalar(0));
  cv::rectangle(bar, cv::Rect(90, 40, 5, 42), cv::Scalar(255), cv::FILLED);
  EXPECT_FALSE(_lone_one(bar, TYPE_PX));
}

// A speck beside a number read as a stop, a comma or a colon at its end goes
// where none of its column's numbers ends in it; a mark the column's numbers
// carry at their ends stays.
TEST(CellReread, StrayMarksAtANumbersEndsGo) {
  ColumnKind dates{true, false, U"."}, percents{true, false, U"%", 0, U"%"}, words{};
  struct Case {
    const char* read;
    const ColumnKind& column;
    const char* kept;
  } cases[] = {
      {"02.09.2026.", dates, "02.09.2026"},
      {".05.02.2026", dates, "05.02.2026"},
      {"12,", dates, "12"},
      {"20 %", percents, "20 %"},
      {"Итого:", words, "Итого:"},  // no column of numbers
      {"17,94 _", dates, "17,94"},
      {"- 38,77", dates, "38,77"},
      {"20% -", percents, "20%"},
      {"\u201a 6", dates, "6"},
      {"\u201a1.2", dates, "1.2"},
      {"-", dates, "-"},            // a dash alone is the cell's reading
      {"_ \u201a", dates, "_ \u201a"},  // nothing but specks: no number to keep
      {"17,94 _", words, "17,94 _"},
      {"2 858,86)", dates, "2 858,86"},  // the rule beside it read as a bracket
      {"(12", dates, "12"},
      {"(12)", dates, "(12)"},
  };
  for (const Case& c : cases) EXPECT_EQ(_without_stray_end_marks(c.read, c.column), c.kept) << c.read;
}

// Two readings of a cell that differ only in a word's case ("КОД" read
// alone for "код", "ип" in the line for "ИП"): the word's letters measured
// against the cell's capitals tell which case its print shows. A cell
// without a capital to measure by tells nothing.
TEST(CellReread, TheCaseOfAWordIsReadFromItsInkAgainstTheCellsCapitals) {
  struct Case {
    const char* printed;
    const char* page;
    const char* fresh;
    int fresh_case_stands;
  } cases[] = {
      {"Единица измерения код", "Единица измерения код", "Единица измерения КОД", -1},
      {"Товар код", "Товар КОД", "Товар код", 1},
      {"ИП Смирнов", "ип Смирнов", "ИП Смирнов", 1},
      {"код товара", "код товара", "КОД товара", 0},
  };
  constexpr int px = 34;  // 8 pt at 300 dpi
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    testing::TextCanvas canvas(900, 120);
    const int baseline = 70;
    std::vector<FreshWord> words;
    int x = 20;
    for (const std::string& w : text::split_ws(c.fresh)) {
      const std::string printed = text::split_ws(c.printed)[words.size()];
      canvas.draw(printed, x, baseline, px);
      words.push_back({w, cv::Rect(x, baseline - px, canvas.measure(printed, px), px + px / 3)});
      x += canvas.measure(printed + " ", px);
    }
    cv::Mat grey;
    cv::cvtColor(canvas.image(), grey, cv::COLOR_RGB2GRAY);
    EXPECT_EQ(_fresh_case_by_ink(c.page, words, grey < 128, cv::Rect(5, 5, 890, 110)), c.fresh_case_stands);
  }
}

// A sheet photographed askew leans its row rules: across a wide grid they
// run further from their edges at its ends than a row's height allows for.
// Followed along their slope, the cells at the ends are ruled all round as
// those in the middle are; two cells with no rule between them stay
// merged however the rules lean.
TEST(CellReread, ACellUnderLeaningRowRulesIsRuledWhereTheyRun) {
  const std::vector<int> cols{100, 200, 1000, 1900};
  const std::vector<int> rows{100, 190, 280, 370};
  for (const int drift : {0, 60, -60}) {
    SCOPED_TRACE(drift);
    cv::Mat grey(480, 2000, CV_8UC1, cv::Scalar(235));
    for (size_t k = 0; k < rows.size(); ++k) {
      // The rule between the last two rows is drawn in the first two columns only.
      const int x1 = k == 2 ? cols[2] : cols.back();
      const double slope = double(drift) / (cols.back() - cols.front());
      const cv::Point a(cols.front(), static_cast<int>(std::lround(rows[k] - drift / 2.0)));
      const cv::Point b(x1, static_cast<int>(std::lround(rows[k] - drift / 2.0 + slope * (x1 - cols.front()))));
      cv::line(grey, a, b, cv::Scalar(60), 2);
    }
    for (int x : cols) cv::line(grey, {x, rows.front() - 40}, {x, rows.back() + 40}, cv::Scalar(60), 2);
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), 0.8);
    const cv::Mat ink = segmentation::to_ink_mask(grey);
    GridEdges grid{rows, cols};
    const GridAsDrawn drawn = _grid_as_drawn(grey, grid);
    ASSERT_EQ(drawn.rows.size(), rows.size());
    // The rule drawn over half the grid leans as its neighbours do.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
        EXPECT_EQ(_cell_is_ruled(ink, grid, r, c, grey, drawn), r == 0 || c < 2);
      }
    // Level edges miss the ends' rules of a leaning grid.
    if (drift != 0) EXPECT_FALSE(_cell_is_ruled(ink, grid, 0, 0, grey));
  }
}

// A tall grid photographed askew leans its column rules as well as its row
// rules: at its top and bottom a column's rule runs further from its edge
// than the look either side of an edge reaches, and across it a row's rule
// drifts by a good part of a row. Followed along their slopes, every cell is
// ruled all round, and its crop holds all of its text and none of its rules.
TEST(CellReread, ACellOfALeaningGridIsCroppedWithinItsRulesAsDrawn) {
  const std::vector<int> cols{100, 600, 1100, 1600, 1900};
  const std::vector<int> rows{100, 250, 400, 550, 700, 850, 1000};
  const double lean = 50, drift = 60;  // over the grid's height and width
  const double w = cols.back() - cols.front(), h = rows.back() - rows.front();
  // Where the row rule of edge y and the column rule of edge x cross.
  auto corner = [&](double x, double y) {
    const double cx = x + lean * ((y - rows.front()) / h - 0.5), cy = y + drift * ((x - cols.front()) / w - 0.5);
    return cv::Point2d(cx, cy);
  };
  for (const int sign : {1, -1}) {
    SCOPED_TRACE(sign);
    cv::Mat grey(1200, 2100, CV_8UC1, cv::Scalar(235)), rules(grey.size(), CV_8UC1, cv::Scalar(0));
    auto at = [&](cv::Point2d p) { return cv::Point(static_cast<int>(std::lround(sign > 0 ? p.x : 2000 - p.x)),
                                                    static_cast<int>(std::lround(p.y))); };
    for (int y : rows) {
      cv::line(grey, at(corner(cols.front(), y)), at(corner(cols.back(), y)), cv::Scalar(60), 2);
      cv::line(rules, at(corner(cols.front(), y)), at(corner(cols.back(), y)), cv::Scalar(255), 3);
    }
    for (int x : cols) {
      cv::line(grey, at(corner(x, rows.front())), at(corner(x, rows.back())), cv::Scalar(60), 2);
      cv::line(rules, at(corner(x, rows.front())), at(corner(x, rows.back())), cv::Scalar(255), 3);
    }
    // A mark of text at each cell's middle.
    std::vector<cv::Rect> marks;
    for (size_t r = 0; r + 1 < rows.size(); ++r)
      for (size_t c = 0; c + 1 < cols.size(); ++c) {
        const cv::Point2d m = (corner(cols[c], rows[r]) + corner(cols[c + 1], rows[r + 1])) / 2;
        marks.push_back(cv::Rect(at(m) - cv::Point(60, 20), cv::Size(120, 40)));
        cv::rectangle(grey, marks.back(), cv::Scalar(40), cv::FILLED);
      }
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), 0.8);
    const cv::Mat ink = segmentation::to_ink_mask(grey);
    const std::vector<int> mirrored{100, 400, 900, 1400, 1900};
    const GridEdges grid{rows, sign > 0 ? cols : mirrored};
    const GridAsDrawn drawn = _grid_as_drawn(grey, grid);
    ASSERT_EQ(drawn.cols.size(), cols.size());
    for (int r = 0; r + 1 < static_cast<int>(rows.size()); ++r)
      for (int c = 0; c + 1 < static_cast<int>(cols.size()); ++c) {
        SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
        EXPECT_TRUE(_cell_is_ruled(ink, grid, r, c, grey, drawn));
        const cv::Rect in = _cell_inside(grid, r, c, grey.size(), 300, drawn);
        EXPECT_EQ(cv::countNonZero(rules(in)), 0);
        const int cm = sign > 0 ? c : static_cast<int>(cols.size()) - 2 - c;
        const cv::Rect& mark = marks[static_cast<size_t>(r) * (cols.size() - 1) + static_cast<size_t>(cm)];
        EXPECT_EQ((in & mark), mark);
      }
    // Level edges miss the corners' column rules.
    EXPECT_FALSE(_cell_is_ruled(ink, grid, 0, 0, grey));
    EXPECT_FALSE(_cell_is_ruled(ink, grid, 5, 3, grey));
  }
}

// Which of a cell's two readings stands. On a photo a rule leans into the
// crop of an empty cell and is read beside its letter ("| A"): the letter
// still fills the cell; a cell the page read keeps its reading against a
// fresh one that caught the rule, unless the page read letters where the
// column holds numbers and the fresh reading is a number beside the rule.
// A fresh reading that only turns the page's Cyrillic letters into Latin ones
// does not stand, however sure; one that gives back a blank the page ran
// together stands when it is as sure.
TEST(CellReread, TheBetterOfTwoReadings) {
  const ColumnKind words{}, numbers{true, false, U","}, decimals{true, false, U",", U','},
      dates{true, false, U".", 0, U"", U"."};
  struct Case {
    const char* what;
    GridCell page, fresh;
    const ColumnKind& column;
    bool fresh_wins;
  } cases[] = {
      {"an empty cell, a sure letter beside a rule", {"", 1.0}, {"| A", 0.90}, words, true},
      {"an empty cell, an unsure word", {"", 1.0}, {"Б", 0.40}, words, false},
      {"an empty cell, nothing but the rule", {"", 1.0}, {"|", 0.95}, words, false},
      {"an empty number cell, an unsure number", {"", 1.0}, {"36", 0.30}, numbers, true},
      {"a read cell, a surer reading with a rule", {"Б", 0.50}, {"| Б", 0.95}, words, false},
      {"a read cell, a clearly surer reading", {"Бумага", 0.50}, {"Бумаги", 0.95}, words, true},
      {"a number cell, letters against a number", {"як", 0.90}, {"2.3", 0.60}, numbers, true},
      {"a number cell, a speck read as a letter, a number beside a rule", {"1 Е", 0.13}, {"| 1", 0.79}, numbers, true},
      {"a number cell, an unsure number beside a rule", {"| 1", 0.79}, {"1 Е", 0.13}, numbers, false},
      {"a number cell, a number against one beside a rule", {"7", 0.40}, {"| 1", 0.95}, numbers, false},
      {"a word cell, letters against a number beside a rule", {"Е", 0.20}, {"| 1", 0.95}, words, false},
      {"a whole number, the same digits with the column's decimal comma", {"21", 0.90}, {"2,1", 0.85}, decimals, true},
      {"a decimal number, the same digits without its comma", {"2,1", 0.85}, {"21", 0.96}, decimals, false},
      {"a decimal comma, the crop reads it a point", {"2160,00", 0.92}, {"2160.00", 0.94}, decimals, false},
      {"a decimal point, the crop reads the column's comma", {"2160.00", 0.94}, {"2160,00", 0.92}, decimals, true},
      {"a decimal number, the same with a blank read after its comma", {"50,71", 0.92}, {"50, 71", 0.96}, decimals,
       false},
      {"a column mixing commas and points, the crop reads a comma a point", {"25,218", 0.15}, {"25.218", 0.96},
       numbers, false},
      {"a column of decimal points, the crop reads the page's comma a point", {"1,5", 0.80}, {"1.5", 0.96},
       ColumnKind{true, false, U".", U'.'}, true},
      {"the crop drops a leading 1 as a bar", {"1 239,25", 0.75}, {"239.25", 0.96}, decimals, false},
      {"the crop drops the leading groups", {"1 006 202,93", 0.70}, {"202,93", 0.96}, decimals, false},
      {"the crop reads a leading group the page missed", {"239,25", 0.75}, {"1 239,25", 0.96}, decimals, true},
      {"a whole number where the column mixes them, a comma read in", {"21", 0.90}, {"2,1", 0.85}, numbers, false},
      {"a header word read alone in Latin capitals", {"Товар код", 0.66}, {"Товар KOA", 0.78}, words, false},
      {"a header read alone in Latin letters", {"№ п/п", 0.54}, {"№ n/n", 0.95}, words, false},
      {"a header the page read in Latin letters", {"|HAC |ставка, %", 0.47}, {"НДС ставка, %", 0.93}, words, true},
      {"a header the page ran two words of together", {"|Суммабез учета НДС", 0.91}, {"Сумма без учета НДС", 0.96}, words, true},
      {"the same, the crop less sure", {"Суммабез учета НДС", 0.91}, {"Сумма без учета НДС", 0.85}, words, false},
      {"the crop runs them together", {"Сумма без учета", 0.90}, {"Суммабез учета", 0.96}, words, false},
      {"a number and the same digits with a stray stop", {"5", 0.49}, {"5.", 0.95}, numbers, false},
      {"a number with a stray stop and the same digits", {"5.", 0.95}, {"5", 0.49}, numbers, true},
      {"a date read without its points, an unsure crop with them", {"020902026", 0.71}, {"02.09.2026.", 0.28}, dates, true},
      {"a date, a surer crop without its points", {"09.09.2026", 0.80}, {"090902026", 0.97}, dates, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(_better_reading(c.page, c.fresh, c.column), c.fresh_wins);
  }
}

}  // namespace
}  // namespace orvanta::pagemind
