// A form's box of codes: one ruled column with each code's label printed
// left of it on its row. Found among the page's rules, told from other
// one-column boxes by its labels, and recognised as a table of two columns
// whose labels' column has no rules.
#include <gtest/gtest.h>

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "../tesseract/render_text.hpp"
#include "pipeline/process_image.hpp"
#include "tables/detector/table_detector.hpp"
#include "tables/labelled_column.hpp"
#include "tables/tesseract_ocr.hpp"

namespace orvanta::pagemind {
namespace {

// The box of the tests: six rows of 56 px, its rules at x 1900 and 2250.
constexpr int BOX_L = 1900, BOX_R = 2250, BOX_TOP = 300, ROW_H = 56, ROWS = 6;

void rule(cv::Mat& img, int x0, int y0, int x1, int y1) {
  cv::rectangle(img, cv::Point(x0, y0), cv::Point(x1, y1), cv::Scalar(20, 20, 20), cv::FILLED);
}

// The box's rules, 2 px thick (half a point at 300 dpi); `cols` columns.
void draw_box(cv::Mat& img, int cols = 1, int left = BOX_L) {
  const int bottom = BOX_TOP + ROWS * ROW_H;
  for (int r = 0; r <= ROWS; ++r) rule(img, left, BOX_TOP + r * ROW_H, BOX_R + 1, BOX_TOP + r * ROW_H + 1);
  for (int c = 0; c <= cols; ++c) {
    const int x = BOX_L + c * (BOX_R - BOX_L) / cols;
    rule(img, x, BOX_TOP, x + 1, bottom + 1);
  }
}

tabdet::PageMasks masks_of(const cv::Mat& img) {
  cv::Mat grey;
  cv::cvtColor(img, grey, cv::COLOR_BGR2GRAY);
  return tabdet::page_masks(grey);
}

// Boxes of one ruled column are found with their rules, a code's digits
// that a photo's blur runs together into a bar inside a cell among them; a
// grid of two columns, or rules running on past the box's side (rows ruled
// for labels written on them), is no such box.
TEST(RuledColumns, OneColumnBoxesAreFoundWithTheirRules) {
  for (const bool blurred : {false, true}) {
    SCOPED_TRACE(blurred ? "blurred" : "sharp");
    cv::Mat page(1400, 2480, CV_8UC3, cv::Scalar(255, 255, 255));
    draw_box(page);
    if (blurred) rule(page, BOX_L + 110, BOX_TOP + 20, BOX_R - 110, BOX_TOP + 25);
    const auto found = tabdet::find_ruled_columns(masks_of(page));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].xs[0], BOX_L, 2);
    EXPECT_NEAR(found[0].xs[1], BOX_R, 2);
    ASSERT_EQ(found[0].ys.size(), static_cast<size_t>(ROWS + 1));
    for (int r = 0; r <= ROWS; ++r) EXPECT_NEAR(found[0].ys[r], BOX_TOP + r * ROW_H, 2) << r;
  }
  {
    cv::Mat page(1400, 2480, CV_8UC3, cv::Scalar(255, 255, 255));
    draw_box(page, 2);
    EXPECT_TRUE(tabdet::find_ruled_columns(masks_of(page)).empty());
  }
  {
    cv::Mat page(1400, 2480, CV_8UC3, cv::Scalar(255, 255, 255));
    draw_box(page, 1, 1200);
    EXPECT_TRUE(tabdet::find_ruled_columns(masks_of(page)).empty());
  }
}

FillItem word(double x0, double y0, double x1, double y1, const std::string& text) { return {{x0, y0, x1, y1}, text}; }

// The words of the box's rows: in each of `labelled` rows a label of two
// words ending `gap` px before the box's left rule, and a code in every row
// but the last; the words are 30 px tall.
std::vector<FillItem> box_words(const std::vector<int>& labelled, double gap = 6) {
  std::vector<FillItem> out;
  for (int r = 0; r + 1 < ROWS; ++r) {
    const double y = BOX_TOP + r * ROW_H + 13;
    out.push_back(word(2020, y, 2130, y + 30, "12345678"));
    if (std::find(labelled.begin(), labelled.end(), r) == labelled.end()) continue;
    const double end = BOX_L - gap;
    out.push_back(word(end - 150, y, end - 100, y + 30, "по"));
    out.push_back(word(end - 90, y, end, y + 30, "ОКПО"));
  }
  return out;
}

// Which words make labels: those flush against the box on its rows (a word
// touching the rule among them), at least two of them and on half the rows
// with words; not labels set apart from the box, words running on into
// them from farther left, nor rows several lines tall.
TEST(RuledColumns, LabelsStandFlushAgainstTheBoxOnItsRows) {
  GridEdges box;
  box.col_edges = {BOX_L, BOX_R};
  for (int r = 0; r <= ROWS; ++r) box.row_edges.push_back(BOX_TOP + r * ROW_H);

  const std::vector<int> all{0, 1, 2, 3, 4};
  auto touching = box_words(all);
  touching.push_back(word(BOX_L - 120, BOX_TOP + 5 * ROW_H + 13, BOX_L + 8, BOX_TOP + 5 * ROW_H + 43, "Основание"));
  auto run_on = box_words(all);
  run_on.push_back(
      word(1600, BOX_TOP + 2 * ROW_H + 13, BOX_L - 6 - 150 - 50, BOX_TOP + 2 * ROW_H + 43, "грузополучателя"));
  auto reaching = box_words({0, 1, 2, 3});
  reaching.push_back(word(1300, BOX_TOP + 4 * ROW_H + 13, 1850, BOX_TOP + 4 * ROW_H + 43, "Плательщик"));
  GridEdges tall = box;
  for (size_t r = 0; r < tall.row_edges.size(); ++r) tall.row_edges[r] = BOX_TOP + static_cast<int>(r) * 3 * ROW_H;
  auto tall_words = box_words(all);
  for (auto& w : tall_words) {
    const int r = static_cast<int>((w.box[1] - BOX_TOP) / ROW_H);
    w.box[1] += 2 * r * ROW_H, w.box[3] += 2 * r * ROW_H;
  }

  struct Case {
    const char* name;
    GridEdges grid;
    std::vector<FillItem> words;
    bool found;
  };
  const std::vector<Case> cases = {
      {"labels flush", box, box_words(all), true},
      {"a label touching the rule", box, touching, true},
      {"three of five rows", box, box_words({0, 2, 4}), true},
      {"no labels", box, box_words({}), false},
      {"one label", box, box_words({1}), false},
      {"two of five rows", box, box_words({0, 1}), false},
      {"labels set apart", box, box_words(all, 60), false},
      {"running on from farther left", box, run_on, false},
      {"text reaching into the labels", box, reaching, false},
      {"rows of several lines", tall, tall_words, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto grid = _labelled_column_grid(c.grid, c.words);
    ASSERT_EQ(grid.has_value(), c.found);
    if (!grid) continue;
    EXPECT_EQ(grid->row_edges, c.grid.row_edges);
    ASSERT_EQ(grid->col_edges.size(), 3u);
    EXPECT_EQ(grid->col_edges[1], BOX_L);
    EXPECT_EQ(grid->col_edges[2], BOX_R);
    // Room before the longest label: the words are 30 px tall.
    EXPECT_LE(grid->col_edges[0], BOX_L - 6 - 150 - 30);
    EXPECT_GE(grid->col_edges[0], BOX_L - 6 - 150 - 90);
  }
}

// A page with a form's box of codes at the right of its parties' lines: the
// box comes back as a table of the labels and the codes, row by row, the
// labels' column unruled and set to the right, the codes centred; the
// parties' lines stay lines and no code or label is read into them.
TEST(RuledColumns, AFormsBoxOfCodesIsATableWithItsLabelsBesideIt) {
  testing::TextCanvas canvas(2480, 1400, testing::SANS_FONT);
  const int px = 33;  // 8 pt at 300 dpi
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Форма по ОКУД", "0330212"}, {"по ОКПО", "12345678"}, {"по ОКПО", "87654321"},
      {"по ОКПО", "12345678"},      {"по ОКПО", "87654321"}, {"", ""}};
  const char* parties[] = {"Грузоотправитель ООО «Альфа», 123456, г. Москва, ул. Ленина, д. 1",
                           "Грузополучатель АО «Бета», 190000, г. Санкт-Петербург, Невский пр., д. 2",
                           "Поставщик ООО «Альфа», 123456, г. Москва, ул. Ленина, д. 1",
                           "Плательщик АО «Бета», 190000, г. Санкт-Петербург, Невский пр., д. 2",
                           "Основание Договор поставки № 17"};
  for (int r = 0; r < ROWS; ++r) {
    const int baseline = BOX_TOP + r * ROW_H + 40;
    const auto& [label, code] = rows[static_cast<size_t>(r)];
    if (!label.empty()) canvas.draw(label, BOX_L - 6 - canvas.measure(label, px), baseline, px);
    if (!code.empty()) canvas.draw(code, (BOX_L + BOX_R - canvas.measure(code, px)) / 2, baseline, px);
    if (r >= 1) canvas.draw(parties[r - 1], 120, baseline, px);
  }
  canvas.draw("ТОВАРНАЯ НАКЛАДНАЯ", 120, 800, px);
  cv::Mat page = canvas.image().clone();
  draw_box(page);

  TesseractTableOcr ocr("rus");
  const auto [els, flow] = _process_image(page, "rus", 300, &ocr);
  EXPECT_FALSE(flow);
  std::vector<TablePtr> tables;
  std::string lines;
  for (const auto& e : els) {
    if (auto t = element_as<Table>(e)) tables.push_back(t);
    if (auto p = element_as<Paragraph>(e)) lines += p->text + "\n";
  }
  ASSERT_EQ(tables.size(), 1u) << lines;
  const Table& t = *tables[0];
  ASSERT_EQ(t.n_rows(), ROWS);
  ASSERT_EQ(t.n_cols(), 2);
  for (int r = 0; r < ROWS; ++r) {
    EXPECT_EQ(t.rows[r][0], rows[static_cast<size_t>(r)].first) << r;
    EXPECT_EQ(t.rows[r][1], rows[static_cast<size_t>(r)].second) << r;
  }
  EXPECT_FALSE(t.borderless);
  EXPECT_EQ(t.unruled_cols, (std::vector<int>{0}));
  EXPECT_FALSE(t.h_spans && !t.h_spans->empty());
  EXPECT_FALSE(t.v_spans && !t.v_spans->empty());
  ASSERT_TRUE(t.bbox);
  EXPECT_LT((*t.bbox)[0], BOX_L - 6 - canvas.measure("Форма по ОКУД", px));
  EXPECT_NEAR((*t.bbox)[2], BOX_R, 4);
  ASSERT_TRUE(t.cell_align);
  for (int r = 0; r + 1 < ROWS; ++r) {
    EXPECT_EQ(t.cell_align->count({r, 1}) ? t.cell_align->at({r, 1}) : "", "center") << r;
    if (r > 0) EXPECT_EQ(t.cell_align->count({r, 0}) ? t.cell_align->at({r, 0}) : "", "right") << r;
  }
  for (const char* text : {"0330212", "12345678", "ОКПО", "ОКУД"})
    EXPECT_EQ(lines.find(text), std::string::npos) << text;
  // Each party's line stands with its caption and name as printed (how the
  // commas of its address are read is no matter here).
  for (const char* party : parties) {
    const std::string head = std::string(party).substr(0, std::string(party).find(", 1"));
    EXPECT_NE(lines.find(head), std::string::npos) << head << "\n" << lines;
  }
}

}  // namespace
}  // namespace orvanta::pagemind
