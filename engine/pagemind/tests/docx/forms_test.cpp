// Form cells (lines, fitted sizes, spacing) and form tables (exact grid,
// rows, merged cells, borders, and cells that cannot be placed).
#include <gtest/gtest.h>

#include "docx/blocks.hpp"
#include "test_support.hpp"

namespace orvanta::pagemind {
namespace {

using testing::child_names;
using testing::ScopedEnv;

// Sizes and the space above the line are in points. Weight, face and alignment keep the record's
// defaults until a test sets them.
FormLine line(std::string text, double pt, double space_before = 0.0) {
  FormLine l;
  l.text = std::move(text);
  l.font_pt = pt;
  l.space_before_pt = space_before;
  return l;
}

// Both corners are inclusive slot indices, so equal corners mean a single slot. Nothing is checked
// here, which lets a test build negative or reversed cells.
FormCell cell_at(int r0, int c0, int r1, int c1, std::string text = "") {
  FormCell fc;
  fc.r0 = r0, fc.c0 = c0, fc.r1 = r1, fc.c1 = c1;
  fc.text = std::move(text);
  return fc;
}

// A cell without its own lines has its text split at line feeds. Empty pieces are dropped, so
// "word\n\nsecond\n" gives two lines, and each takes the cell's size, weight, face and alignment.
TEST(DocxFormCell, LinesFromTextOrFromTheRecord) {
  auto fc = cell_at(0, 0, 0, 0, "word\n\nsecond\n");
  fc.font_pt = 9;
  fc.bold = true;
  fc.font_name = "Arial";
  fc.align = "center";
  const auto lines = _form_cell_lines(fc);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].text, "second");
  EXPECT_EQ(lines[1].font_pt, 9);
  EXPECT_TRUE(lines[1].bold);
  EXPECT_EQ(lines[1].font_name, "Arial");
  EXPECT_EQ(lines[1].align, "center");
  EXPECT_EQ(lines[1].space_before_pt, 0.0);
  // A piece made of spaces is not empty and still counts as a line, whereas empty text gives none.
  EXPECT_EQ(_form_cell_lines(cell_at(0, 0, 0, 0, "   ")).size(), 1u);
  EXPECT_TRUE(_form_cell_lines(cell_at(0, 0, 0, 0)).empty());
  // The cell still has its text, but lines given in the record take its place entirely.
  fc.lines = {line("own", 11)};
  ASSERT_EQ(_form_cell_lines(fc).size(), 1u);
  EXPECT_EQ(_form_cell_lines(fc)[0].text, "own");
}

TEST(DocxFormCell, HeightShrinkOnlyWithTheSwitch) {
  // The expected widths below rest on this setting and come to 0.52 em a character: at 10 pt and
  // 300 dpi an em is 41.67 px, a character 21.67 px.
  ScopedEnv nofont("ORVANTA_NOFONT", "1");
  const std::vector<FormLine> three = {line("ab", 10), line("cd", 10), line("ef", 10)};
  {
    ScopedEnv off("ORVANTA_FORMFIT", "");
    // An empty value counts as switched off: the sizes come back unchanged although the lines need
    // more than the cell's 36 pt.
    EXPECT_EQ(_form_cell_fit_pts(three, 2.0, 300, 0.5), (std::vector<double>{10, 10, 10}));
  }
  ScopedEnv on("ORVANTA_FORMFIT", "0");  // any non-empty value sets it
  // A line takes 1.22 times its size, so three lines of 10 pt need 36.6 pt.
  EXPECT_NEAR(_form_cell_need_pt(three, {10, 10, 10}, 2.0, 300), 36.6, 1e-9);
  // The limit is the cell's height less 1 pt: 0.5 in is 36 pt, leaving 35. The sizes shrink by the
  // one factor 35 / 36.6, to about 9.56 pt.
  for (double f : _form_cell_fit_pts(three, 2.0, 300, 0.5)) EXPECT_NEAR(f, 10 * 35 / 36.6, 1e-9);
  // No height, or one at most 1/72 in: no shrink.
  EXPECT_EQ(_form_cell_fit_pts(three, 2.0, 300, 0.0), (std::vector<double>{10, 10, 10}));
  // 1/72 in is exactly the 1 pt taken off, so no room is left to scale to and the sizes stay as
  // they were.
  EXPECT_EQ(_form_cell_fit_pts(three, 2.0, 300, 1.0 / 72), (std::vector<double>{10, 10, 10}));
  // The floor applies line by line.
  const auto fits = _form_cell_fit_pts({line("ab", 10), line("cd", 4.7)}, 2.0, 300, 0.25);
  // The room is 18 - 1 = 17 pt and the two lines need 14.7 * 1.22 = 17.93, so k is about 0.948.
  // That would put the second line at 4.46 pt, below the floor, so it is held at FORM_MIN_PT while
  // the first keeps its scaled size.
  const double k = 17.0 / (14.7 * 1.22);
  EXPECT_NEAR(fits[0], 10 * k, 1e-9);
  EXPECT_EQ(fits[1], detail::FORM_MIN_PT);
  // Wrapped lines count: 40 characters at 10 pt and 300 dpi are 866.7 px,
  // 4 lines in a 1-in cell (282 px).
  EXPECT_NEAR(_form_cell_need_pt({line(std::string(40, 'x'), 10)}, {10}, 1.0, 300), 48.8, 1e-9);
  // A cell 0.05 in wide measures against 8 px: 21.7 px of text, 3 lines.
  EXPECT_NEAR(_form_cell_need_pt({line("x", 10)}, {10}, 0.05, 300), 10 * 1.22 * 3, 1e-9);
}

TEST(DocxFormCell, FilledCellParagraphsSpacingAndRuns) {
  ScopedEnv nofont("ORVANTA_NOFONT", "1");
  ScopedEnv off("ORVANTA_FORMFIT", nullptr);
  docx::Document doc;
  // Column 0 takes the empty cell, columns 1 to 4 the spacing cases and column 5 the rounding
  // case, so each fill starts on an untouched cell.
  auto t = doc.add_table(1, 6);

  // No lines: one paragraph with zero spacing, no alignment, no run.
  auto empty = t.cell(0, 0);
  _fill_form_cell(empty, cell_at(0, 0, 0, 0), 1.0, 300, 0.5);
  ASSERT_EQ(empty.paragraphs().size(), 1u);
  auto p0 = empty.paragraphs()[0];
  // The zero spacing is written even with nothing to show, because inherited paragraph spacing
  // would take height in a row that cannot grow.
  EXPECT_EQ(child_names(p0.pPr()), (std::vector<std::string>{"w:spacing"}));
  EXPECT_FALSE(p0.has_runs());
  EXPECT_STREQ(empty.tcPr().child("w:vAlign").attribute("w:val").value(), "top");

  // Space above the second line against the cell's room.
  struct Case {
    double height_in;
    const char* before;
  } cases[] = {{0.5, "120"}, {0.4, "68"}, {0.3, "0"}, {0.0, "0"}};
  int col = 1;
  for (const auto& c : cases) {
    auto cell = t.cell(0, col++);
    FormCell fc = cell_at(0, 0, 0, 0);
    fc.lines = {line("ab", 10), line("cd", 10, 6.0)};
    fc.lines[0].bold = true;
    fc.lines[0].align = "justify";
    fc.lines[1].font_name = "Arial";
    fc.lines[1].align = "middle";
    _fill_form_cell(cell, fc, 2.0, 300, c.height_in);
    const auto paras = cell.paragraphs();
    ASSERT_EQ(paras.size(), 2u);
    // The space gets what the lines leave of the height less 1 pt. Two lines need 24.4 pt: 0.5 in
    // leaves 35 - 24.4 = 10.6, enough for the full 6 pt or 120 twentieths; 0.4 in leaves 27.8 -
    // 24.4 = 3.4, so 68; 0.3 in leaves nothing. An unknown height, 0, gives no space either.
    EXPECT_STREQ(paras[1].pPr().child("w:spacing").attribute("w:before").value(), c.before) << c.height_in;
    EXPECT_STREQ(paras[0].pPr().child("w:spacing").attribute("w:before").value(), "0");
    // Line spacing is in 240ths of a line, so 240 is single spacing.
    EXPECT_STREQ(paras[0].pPr().child("w:spacing").attribute("w:line").value(), "240");
    EXPECT_STREQ(paras[0].pPr().child("w:jc").attribute("w:val").value(), "both");
    EXPECT_STREQ(paras[1].pPr().child("w:jc").attribute("w:val").value(), "left");
    auto r0 = paras[0].runs().at(0).rPr();
    auto r1 = paras[1].runs().at(0).rPr();
    EXPECT_EQ(child_names(r0), (std::vector<std::string>{"w:b", "w:i", "w:sz"}));
    EXPECT_EQ(child_names(r1), (std::vector<std::string>{"w:rFonts", "w:b", "w:i", "w:sz"}));
    EXPECT_STREQ(r1.child("w:b").attribute("w:val").value(), "0");
    // 20 half-points are the full 10 pt in each case: with the switch off, the 0.3 in cell gives
    // up the space above its line but not the type size.
    EXPECT_STREQ(r1.child("w:sz").attribute("w:val").value(), "20");
  }
  // 0.25 pt of space rounds to 0.2 pt: 4 twentieths.
  auto cell = t.cell(0, 5);
  FormCell fc = cell_at(0, 0, 0, 0);
  fc.lines = {line("ab", 10, 0.25)};
  // The literal is split because b is a hex digit and would be read as part of \x01.
  fc.lines[0].text = std::string("a\x01") + "b";
  // A height of 2 in leaves ample room, so the spacing checked next comes from rounding alone;
  // unrounded, 0.25 pt would be 5 twentieths.
  _fill_form_cell(cell, fc, 2.0, 300, 2.0);
  EXPECT_STREQ(cell.paragraphs()[0].pPr().child("w:spacing").attribute("w:before").value(), "4");
  // Form text is cleaned of the characters XML forbids.
  EXPECT_EQ(cell.paragraphs()[0].text(), "ab");
}

// The edges are page pixels, columns in xs and rows in ys, and n edges bound n - 1 columns or
// rows.
FormTable form(std::vector<double> xs, std::vector<double> ys, int dpi = 300) {
  FormTable ft;
  ft.xs = std::move(xs);
  ft.ys = std::move(ys);
  ft.dpi = dpi;
  return ft;
}

// Gives the column widths in twips as the raw attribute text, in document order, so the
// comparisons cover the number of columns too.
std::vector<std::string> grid_cols(const docx::Table& t) {
  std::vector<std::string> out;
  for (auto g : t.tblGrid().children("w:gridCol")) out.emplace_back(g.attribute("w:w").value());
  return out;
}

TEST(DocxFormTable, ExactGridRowsAndTableProperties) {
  ScopedEnv off("ORVANTA_FORMFIT", nullptr);
  docx::Document doc;
  const std::string before = testing::xml_of(doc.body_element());
  // One edge on either axis bounds no column or row. The result is then empty and the body must
  // stay as it was, which the XML taken beforehand proves.
  EXPECT_FALSE(_render_form_table(doc.body(), form({100}, {50, 125})));
  EXPECT_FALSE(_render_form_table(doc.body(), form({100, 400}, {50})));
  EXPECT_EQ(testing::xml_of(doc.body_element()), before);

  // At 300 dpi a 300 px column is 1 in or 1440 twips, and a 75 px row is 0.25 in or 360.
  auto t = *_render_form_table(doc.body(), form({100, 400, 700}, {50, 125, 200}));
  EXPECT_EQ(grid_cols(t), (std::vector<std::string>{"1440", "1440"}));
  for (int r = 0; r < 2; ++r) {
    const auto h = t.row(r).trPr().child("w:trHeight");
    EXPECT_STREQ(h.attribute("w:val").value(), "360");
    EXPECT_STREQ(h.attribute("w:hRule").value(), "exact");
  }
  EXPECT_EQ(child_names(t.tblPr()),
            (std::vector<std::string>{"w:tblW", "w:jc", "w:tblLayout", "w:tblCellMar", "w:tblLook"}));
  EXPECT_STREQ(t.tblPr().child("w:jc").attribute("w:val").value(), "left");
  EXPECT_EQ(t.style_id(), "");
  // A bare table: each cell its column's width, one empty paragraph, no borders.
  EXPECT_EQ(t.cell(1, 1).width_twips(), 1440);
  EXPECT_FALSE(t.cell(1, 1).tcPr().child("w:tcBorders"));

  // Narrow or reversed edges become 0.03 in; halves go to the even twip.
  auto n = *_render_form_table(doc.body(), form({0, 1, 0}, {0, 1}));
  EXPECT_EQ(grid_cols(n), (std::vector<std::string>{"43", "43"}));
  EXPECT_STREQ(n.row(0).trPr().child("w:trHeight").attribute("w:val").value(), "43");
  auto h = *_render_form_table(doc.body(), form({0, 3, 8}, {0, 64}, 64));
  // At 64 dpi the columns are 3 and 5 px, or 67.5 and 112.5 twips. Both are ties, and they go to
  // 68 and 112.
  EXPECT_EQ(grid_cols(h), (std::vector<std::string>{"68", "112"}));
}

// The grid has three rows and four columns. The large cell covers rows 0 to 1 and columns 0 to 2;
// the small one sits in the last slot.
TEST(DocxFormTable, MergedCellsBordersAndText) {
  ScopedEnv off("ORVANTA_FORMFIT", nullptr);
  ScopedEnv nofont("ORVANTA_NOFONT", "1");
  docx::Document doc;
  auto ft = form({0, 300, 600, 900, 1200}, {0, 150, 300, 450});
  auto big = cell_at(0, 0, 1, 2, "Большая ячейка");
  big.right = false;
  auto one = cell_at(2, 3, 2, 3, "one");
  one.top = false;
  one.left = false;
  ft.cells = {big, one};
  auto t = *_render_form_table(doc.body(), ft);
  auto m = t.cell(0, 0);
  // A slot inside a merge resolves to the merged cell, so writing through it would reach the same
  // content.
  EXPECT_EQ(t.cell(1, 2), m);
  EXPECT_EQ(t.extent(m), (std::array<int, 4>{0, 0, 1, 2}));
  // A merge across rows is stored as one cell in each row. Each must repeat the span of 3, or the
  // rows would no longer fill the same grid; vMerge then ties the lower cell to the upper.
  for (int r = 0; r < 2; ++r)
    EXPECT_STREQ(t.row(r).cells()[0].tcPr().child("w:gridSpan").attribute("w:val").value(), "3");
  EXPECT_STREQ(t.row(0).cells()[0].tcPr().child("w:vMerge").attribute("w:val").value(), "restart");
  EXPECT_STREQ(t.row(1).cells()[0].tcPr().child("w:vMerge").attribute("w:val").value(), "continue");
  EXPECT_EQ(m.text(), "Большая ячейка");
  // The merged cell's width is the sum of the three columns it covers.
  EXPECT_EQ(m.width_twips(), 3 * 1440);
  auto b = m.tcPr().child("w:tcBorders");
  EXPECT_STREQ(b.child("w:right").attribute("w:val").value(), "nil");
  EXPECT_STREQ(b.child("w:top").attribute("w:val").value(), "single");
  auto single = t.cell(2, 3);
  EXPECT_EQ(single.text(), "one");
  EXPECT_STREQ(single.tcPr().child("w:tcBorders").child("w:left").attribute("w:val").value(), "nil");
  // A slot no form cell covers stays empty and borderless.
  EXPECT_FALSE(t.cell(2, 0).tcPr().child("w:tcBorders"));
  EXPECT_EQ(t.cell(2, 0).text(), "");
}

TEST(DocxFormTable, CellsOutsideTheGridOrOverlappingAreSkipped) {
  ScopedEnv nofont("ORVANTA_NOFONT", "1");
  // The cast gives both list items one type; a bare nullptr beside a string literal would not
  // compile here. Both settings run because with the switch on the cells also decide the row
  // height rules.
  for (const char* formfit : {static_cast<const char*>(nullptr), "1"}) {
    ScopedEnv fit("ORVANTA_FORMFIT", formfit);
    docx::Document doc;
    auto ft = form({0, 300, 600}, {0, 150, 300});
    // Cells are placed in order and the first to claim a slot keeps it. "overlaps" wants all four
    // slots, finds (0, 0) taken and is skipped whole, so it claims nothing and "also kept" can
    // still have the lower row.
    ft.cells = {cell_at(0, 0, 0, 0, "kept"),     cell_at(0, 0, 1, 1, "overlaps"),
                cell_at(1, 1, 3, 3, "outside"),  cell_at(-1, 0, 0, 0, "negative"),
                cell_at(1, 1, 0, 0, "reversed"), cell_at(1, 0, 1, 1, "also kept")};
    std::optional<docx::Table> t;
    ASSERT_NO_THROW(t = _render_form_table(doc.body(), ft));
    EXPECT_EQ(t->cell(0, 0).text(), "kept");
    EXPECT_EQ(t->cell(1, 0).text(), "also kept");
    // Text here would mean that the overlapping cell had been placed in part.
    EXPECT_EQ(t->cell(0, 1).text(), "");
    EXPECT_EQ(t->cell(1, 0), t->cell(1, 1));
  }
}

// Rows are written with an exact height, which cuts off text that does not fit. With the switch
// on, a row whose cell needs more than the limit becomes "atLeast" and may grow.
TEST(DocxFormTable, FormFitLetsTheFirstRowOfACrowdedCellGrow) {
  ScopedEnv nofont("ORVANTA_NOFONT", "1");
  docx::Document doc;
  // Rows of 0.25 in (18 pt, limit 17) at 72 dpi; the cell spans rows 2-4.
  auto ft = form({0, 400}, {0, 18, 36, 54, 72, 90}, 72);
  auto crowded = cell_at(2, 0, 4, 0);
  crowded.lines = {line("ab", 20.0 / 1.22)};  // needs 20 pt
  auto easy = cell_at(0, 0, 0, 0);
  easy.lines = {line("ab", 10)};              // needs 12.2 pt
  ft.cells = {crowded, easy};
  {
    ScopedEnv off("ORVANTA_FORMFIT", "");
    auto t = *_render_form_table(doc.body(), ft);
    for (int r = 0; r < 5; ++r)
      EXPECT_STREQ(t.row(r).trPr().child("w:trHeight").attribute("w:hRule").value(), "exact");
  }
  ScopedEnv on("ORVANTA_FORMFIT", "1");
  auto t = *_render_form_table(doc.body(), ft);
  // The crowded cell's 20 pt would fit the 54 pt of its three rows, but it is held against the 17
  // pt of a single row. Row 2, where it starts, is released; rows 3 and 4 stay exact, as does row
  // 0, whose text needs just 12.2 pt.
  const char* want[] = {"exact", "exact", "atLeast", "exact", "exact"};
  for (int r = 0; r < 5; ++r)
    EXPECT_STREQ(t.row(r).trPr().child("w:trHeight").attribute("w:hRule").value(), want[r]) << r;
}

}  // namespace
}  // namespace orvanta::pagemind
