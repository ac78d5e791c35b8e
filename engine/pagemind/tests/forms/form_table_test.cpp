// The form-table builder: grid preparation, text placement, the size guard,
// the switches, and whole pages drawn by the tests.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../support/env_guard.hpp"
#include "forms/form_table.hpp"
#include "forms/text_records.hpp"
#include "pdf_sketch.hpp"

using namespace orvanta;
using namespace orvanta::pagemind;
using forms_test::Sketch;

namespace {

using ::orvanta::pagemind::testing::EnvGuard;

ruleframe::GridGeometry full_grid(int ncol, int nrow, double step = 3.9) {
  ruleframe::GridGeometry g;
  for (int k = 0; k <= ncol; ++k) g.xs.push_back(10 + step * k);
  for (int k = 0; k <= nrow; ++k) g.ys.push_back(10 + step * k);
  int gid = 0;
  for (int i = 0; i < nrow; ++i)
    for (int j = 0; j < ncol; ++j) g.cells.push_back({i, j, i, j, true, true, true, true, gid++});
  return g;
}

ruleframe::GridCell gc(int r0, int c0, int r1, int c1, int gid) { return {r0, c0, r1, c1, true, true, true, true, gid}; }

docbase::TextDictLine tline(double x0, double y0, double x1, double y1, std::vector<docbase::TextDictSpan> spans) {
  return docbase::TextDictLine{{x0, y0, x1, y1}, std::move(spans)};
}
docbase::TextDictSpan sp(const std::string& t) { return {t, 10, "Helvetica", 0}; }

const FormCell* cell_at(const FormTable& f, int r0, int c0) {
  for (const auto& c : f.cells)
    if (c.r0 == r0 && c.c0 == c0) return &c;
  return nullptr;
}

}  // namespace

TEST(FormGridPrep, BackgroundGroupsBandAndOwners) {
  // 25 rows x 10 columns.
  ruleframe::GridGeometry g = full_grid(10, 25, 10);
  g.cells = {gc(0, 0, 19, 7, 0), gc(0, 8, 18, 9, 1), gc(20, 0, 24, 7, 2), gc(19, 8, 24, 9, 3)};
  FormGridPrep p = _form_grid_prep(g, std::nullopt);
  EXPECT_EQ(p.background_gids, (std::set<int>{0}));  // 20 x 8 is; 19 x 2 is not
  EXPECT_EQ(p.background_cells, (std::set<int>{0}));
  EXPECT_TRUE(p.out_of_band_cells.empty());

  // A group of two rectangles whose box covers the sheet is background,
  // though it covers few cells; 19 rows x 10 columns is not.
  g.cells = {gc(0, 0, 2, 9, 0), gc(3, 0, 24, 0, 0), gc(3, 1, 21, 9, 1), gc(22, 1, 24, 9, 2)};
  p = _form_grid_prep(g, std::nullopt);
  EXPECT_EQ(p.background_gids, (std::set<int>{0}));
  EXPECT_EQ(p.background_cells, (std::set<int>{0, 1}));
  EXPECT_EQ(p.owner_at(10, 0), 1);
  EXPECT_EQ(p.owner_at(10, 5), 2);

  // The band keeps every cell that reaches into it.
  g.cells = {gc(3, 0, 5, 9, 0), gc(15, 0, 20, 9, 1), gc(0, 0, 2, 9, 2), gc(6, 0, 14, 9, 3), gc(21, 0, 24, 9, 4)};
  p = _form_grid_prep(g, RowBand{5, 14});
  EXPECT_EQ(p.out_of_band_cells, (std::set<int>{1, 2, 4}));
  // Two cells on one position: the later one owns it.
  g.cells.push_back(gc(0, 0, 0, 0, 5));
  EXPECT_EQ(_form_grid_prep(g, std::nullopt).owner_at(0, 0), 5);
}

TEST(TextPlacement, FramesEdgesAndReadingOrder) {
  ruleframe::GridGeometry g;
  g.xs = {100, 200, 300};
  g.ys = {100, 150, 200};
  g.cells = {gc(0, 0, 0, 0, 0), gc(0, 1, 0, 1, 1), gc(1, 0, 1, 1, 2)};
  const FormGridPrep prep = _form_grid_prep(g, std::nullopt);
  docbase::TextDict td;
  td.blocks.push_back({0, {
                              tline(99, 110, 100, 120, {sp("edge-tol")}),     // centre 99.5: column 0
                              tline(98, 110, 99, 120, {sp("outside")}),       // centre 98.5: not filed
                              tline(190, 110, 210, 120, {sp("on-edge")}),     // centre 200: column 1
                              tline(295, 110, 305, 120, {sp("last-edge")}),   // centre 300: column 1
                              tline(120, 110, 140, 120, {sp(""), sp("")}),    // no text: not a record
                              tline(150, 110.6, 160, 120, {sp(" ")}),         // one space: filed
                              tline(110, 110.4, 120, 120, {sp("b")}),
                              tline(105, 160, 110, 170, {sp("x2")}),
                              tline(100, 159.5, 110, 170, {sp("x1")}),
                              tline(120, 160.5, 130, 170, {sp("y")}),
                          }});
  td.blocks.push_back({1, {tline(110, 110, 120, 120, {sp("other block")})}});
  const PlacedText placed = _place_text_records(td, g, prep);
  auto texts = [&](int cell) {
    std::vector<std::string> out;
    for (size_t idx : placed.by_cell[size_t(cell)]) out.push_back(placed.records[idx].spans[0].text);
    return out;
  };
  // Cell 0: "b" (top 110.4 -> 110) before "edge-tol" (110, left 99)? Keys
  // 110/99 and 110/110: edge-tol first; the space at 110.6 -> 111 last.
  EXPECT_EQ(texts(0), (std::vector<std::string>{"edge-tol", "b", " "}));
  EXPECT_EQ(texts(1), (std::vector<std::string>{"on-edge", "last-edge"}));
  // 159.5 and 160.5 both round to 160: ordered by left.
  EXPECT_EQ(texts(2), (std::vector<std::string>{"x1", "x2", "y"}));
  EXPECT_EQ(placed.records.size(), 9u);
  EXPECT_EQ(placed.cell_of[1], -1);
}

TEST(FormTableFromGrid, SizeGuard) {
  forms_test::Sketch blank;
  auto doc = blank.open();
  struct Case {
    int ncol, nrow;
    bool pass;
  };
  for (const Case& c : {Case{150, 53, true}, Case{151, 10, false}, Case{10, 151, false}, Case{90, 90, false},
                        Case{80, 100, true}}) {
    auto [form, free] = _form_table_from_grid(doc->page(0), full_grid(c.ncol, c.nrow), 300.0 / 72);
    EXPECT_EQ(form != nullptr, c.pass) << c.ncol << "x" << c.nrow;
    EXPECT_TRUE(free.empty());
    if (form) {
      EXPECT_EQ(form->cells.size(), size_t(c.ncol * c.nrow));
    }
  }
}

namespace {

// A 3 x 5 table: a bold header row, an italic cell, a merged cell (rows 3..4
// of column 0) holding two lines, and an empty cell.
Sketch invoice_page() {
  const std::vector<double> xs = {60, 200, 400, 540};
  const std::vector<double> ys = {100, 140, 180, 220, 280, 320};
  Sketch s;
  for (size_t i = 0; i < ys.size(); ++i) {
    if (i == 4) {
      s.hline(ys[i], xs[1], xs.back());  // the merged cell has no rule between its rows
    } else {
      s.hline(ys[i], xs.front(), xs.back());
    }
  }
  for (double x : xs) s.vline(x, ys.front(), ys.back());
  s.text(65, 125, "F2", 11, "No.").text(205, 125, "F2", 11, "Item").text(405, 125, "F2", 11, "Amount");
  s.text(65, 165, "F1", 10, "1").text(205, 165, "F1", 10, "Steel pipe").text(498, 165, "F1", 10, "1200.00");
  s.text(65, 205, "F1", 10, "2").text(205, 205, "F3", 10, "Copper wire").text(503, 205, "F1", 10, "350.50");
  s.text(65, 240, "F1", 10, "Notes:").text(65, 256, "F1", 10, "paid in cash");
  s.text(205, 245, "F1", 10, "Service").text(205, 305, "F1", 10, "Freight");
  return s;
}

}  // namespace

TEST(FormTableFromPage, ExactTableWithFontsPerLine) {
  EnvGuard g("ORVANTA_NOFORMTABLE", nullptr);
  auto doc = invoice_page().open();
  const double scale = 300.0 / 72;
  auto [form, free] = _form_table_from_page(doc->page(0), scale);
  ASSERT_TRUE(form);
  EXPECT_TRUE(free.empty());
  EXPECT_EQ(form->dpi, 300);
  EXPECT_EQ(form->kind, "form_table");
  ASSERT_EQ(form->xs.size(), 4u);
  EXPECT_NEAR(form->xs[0], 60 * scale, 0.01);
  EXPECT_NEAR(form->ys[5], 320 * scale, 0.01);
  EXPECT_EQ(form->left(), int(form->xs[0]));
  EXPECT_EQ(form->cells.size(), 14u);

  const FormCell* head = cell_at(*form, 0, 1);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->text, "Item");
  EXPECT_TRUE(head->bold);
  EXPECT_EQ(head->font_pt, 11.0);
  EXPECT_NE(head->font_name.find("Helvetica"), std::string::npos) << head->font_name;

  const FormCell* wire = cell_at(*form, 2, 1);
  ASSERT_TRUE(wire);
  EXPECT_EQ(wire->text, "Copper wire");
  EXPECT_TRUE(wire->italic);
  EXPECT_FALSE(wire->bold);
  EXPECT_NE(wire->font_name.find("Times"), std::string::npos) << wire->font_name;

  const FormCell* amount = cell_at(*form, 1, 2);
  ASSERT_TRUE(amount);
  EXPECT_EQ(amount->text, "1200.00");
  EXPECT_EQ(amount->align, "right");

  const FormCell* notes = cell_at(*form, 3, 0);
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->r1, 4);
  EXPECT_EQ(notes->text, "Notes:\npaid in cash");
  ASSERT_EQ(notes->lines.size(), 2u);
  EXPECT_GT(notes->lines[0].space_before_pt, 0.0);
  EXPECT_GT(notes->lines[1].space_before_pt, 0.0);
  EXPECT_TRUE(notes->top && notes->bottom && notes->left && notes->right);

  const FormCell* empty = cell_at(*form, 1, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->text, "1");
  EXPECT_EQ(cell_at(*form, 4, 2)->text, "");
}

TEST(FormTableFromPage, SwitchOffGivesNothing) {
  auto doc = invoice_page().open();
  {
    EnvGuard g("ORVANTA_NOFORMTABLE", "1");
    auto [form, free] = _form_table_from_page(doc->page(0), 300.0 / 72);
    EXPECT_FALSE(form);
    EXPECT_TRUE(free.empty());
  }
  {
    EnvGuard g("ORVANTA_NOFORMTABLE", "");
    EXPECT_TRUE(_form_table_from_page(doc->page(0), 300.0 / 72).first);
  }
}

TEST(FormTableFromPage, ProseInOneFrameIsRefused) {
  EnvGuard g("ORVANTA_NOFORMTABLE", nullptr);
  // A small header table over one framed cell that holds a page of prose.
  const std::vector<double> xs = {60, 200, 400, 540};
  Sketch s;
  s.hline(100, 60, 540).hline(130, 60, 540).hline(160, 60, 540).hline(190, 60, 540).hline(560, 60, 540);
  for (double x : xs) s.vline(x, 100, 190);
  s.vline(60, 190, 560).vline(540, 190, 560);
  s.text(65, 120, "F2", 10, "Date").text(205, 120, "F2", 10, "Number").text(405, 120, "F2", 10, "Place");
  s.text(65, 150, "F1", 10, "01.02.2025").text(205, 150, "F1", 10, "17").text(405, 150, "F1", 10, "Moscow");
  for (int i = 0; i < 14; ++i)
    s.text(65, 210 + 16.0 * i, "F1", 10, "The parties agree that the goods are delivered at the cost of the seller");
  auto doc = s.open();
  auto [form, free] = _form_table_from_page(doc->page(0), 300.0 / 72);
  EXPECT_FALSE(form);
  EXPECT_TRUE(free.empty());
}

namespace {

// A sheet ruled all over: 24 rows x 5 columns; the item table (rows 8..17)
// has every column rule, the rows above and below only the frame. Column 0
// of rows 16..19 is one merged cell that reaches below the table, and row 18
// holds a note in a cell outside the table.
Sketch ruled_sheet() {
  const std::vector<double> xs = {50, 150, 250, 350, 450, 545};
  std::vector<double> ys;
  for (int i = 0; i <= 24; ++i) ys.push_back(60 + 30.0 * i);
  Sketch s;
  for (int i = 0; i <= 24; ++i) {
    if (i >= 17 && i <= 19) {
      s.hline(ys[size_t(i)], xs[1], xs.back());
    } else {
      s.hline(ys[size_t(i)], xs.front(), xs.back());
    }
  }
  s.vline(xs.front(), ys.front(), ys.back()).vline(xs.back(), ys.front(), ys.back());
  for (size_t k = 1; k + 1 < xs.size(); ++k) s.vline(xs[k], ys[8], ys[18]);
  s.vline(xs[1], ys[18], ys[20]);
  s.text(60, ys[2] + 20, "F2", 12, "WAYBILL No. 7");
  for (int r = 8; r < 16; ++r) {
    const double base = ys[size_t(r)] + 20;
    s.text(60, base, "F1", 9, std::to_string(r - 7));
    s.text(160, base, "F1", 9, "Item " + std::to_string(r - 7));
    s.text(260, base, "F1", 9, "pcs");
    s.text(360, base, "F1", 9, "10");
    s.text(460, base, "F1", 9, "25.00");
  }
  s.text(60, ys[16] + 20, "F1", 9, "Seal");
  s.text(160, ys[18] + 20, "F3", 9, "Total in words: two hundred fifty");
  s.text(160, ys[21] + 20, "F1", 9, "Released by");
  return s;
}

}  // namespace

TEST(FormTableFromPage, BandCutsRowsAndUnheldLinesComeBackAsParagraphs) {
  EnvGuard g1("ORVANTA_NOFORMTABLE", nullptr);
  EnvGuard g2("ORVANTA_NOFORMBAND", nullptr);
  auto doc = ruled_sheet().open();
  const double scale = 300.0 / 72;
  auto [form, free] = _form_table_from_page(doc->page(0), scale);
  ASSERT_TRUE(form);
  // Rows 8..19: the band 8..17 widened by the merged cell down to row 19.
  ASSERT_EQ(form->ys.size(), 13u);
  EXPECT_NEAR(form->ys.front(), 300 * scale, 0.01);
  EXPECT_NEAR(form->ys.back(), 660 * scale, 0.01);
  EXPECT_EQ(form->xs.size(), 6u);
  const FormCell* seal = cell_at(*form, 8, 0);
  ASSERT_TRUE(seal);
  EXPECT_EQ(seal->r1, 11);
  EXPECT_EQ(seal->text, "Seal");
  EXPECT_EQ(cell_at(*form, 0, 1)->text, "Item 1");
  for (const auto& c : form->cells) {
    EXPECT_EQ(c.text.find("WAYBILL"), std::string::npos);
    EXPECT_EQ(c.text.find("Total"), std::string::npos);
  }
  // The note stands inside the form's box in a cell outside the band: it comes
  // back as a paragraph instead of being lost. The header and the footer lie
  // outside the box and are left to the caller.
  ASSERT_EQ(free.size(), 1u);
  EXPECT_EQ(free[0]->text, "Total in words: two hundred fifty");
  EXPECT_TRUE(free[0]->italic);
  EXPECT_EQ(free[0]->left, int(160 * scale));
  EXPECT_GE(free[0]->top, form->top());
  EXPECT_LE(free[0]->bottom, form->bottom());

  // Without the band the whole sheet is the form and every line is held.
  EnvGuard g3("ORVANTA_NOFORMBAND", "yes");
  auto [whole, none] = _form_table_from_page(doc->page(0), scale);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->ys.size(), 25u);
  EXPECT_TRUE(none.empty());
  bool found = false;
  for (const auto& c : whole->cells) found = found || c.text == "WAYBILL No. 7";
  EXPECT_TRUE(found);
}

TEST(FormTableFromPage, LinesOfAPageFrameBecomeBorderlessCells) {
  EnvGuard g1("ORVANTA_NOFORMTABLE", nullptr);
  // A frame round the sheet with a small answer table inside it.
  Sketch s;
  s.hline(40, 40, 555).hline(800, 40, 555).vline(40, 40, 800).vline(555, 40, 800);
  const std::vector<double> xs = {100, 200, 300, 400, 500};
  const std::vector<double> ys = {300, 340, 380, 420};
  s.grid(xs, ys);
  s.text(250, 100, "F2", 14, "QUESTIONNAIRE");
  s.text(60, 360, "F1", 10, "Q1");
  s.text(60, 600, "F3", 10, "Signature and date");
  s.text(105, 325, "F2", 10, "Name").text(205, 325, "F2", 10, "Age").text(305, 325, "F2", 10, "City");
  s.text(105, 365, "F1", 10, "Ivanov").text(205, 365, "F1", 10, "42").text(305, 365, "F1", 10, "Tver");
  auto doc = s.open();
  auto geo = ruleframe::detect_form_grid(doc->page(0));
  ASSERT_TRUE(geo);
  auto [form, free] = _form_table_from_page(doc->page(0), 300.0 / 72);
  ASSERT_TRUE(form);
  EXPECT_TRUE(free.empty());
  auto find_text = [&](const std::string& t) -> const FormCell* {
    for (const auto& c : form->cells)
      if (c.text == t) return &c;
    return nullptr;
  };
  const FormCell* title = find_text("QUESTIONNAIRE");
  ASSERT_TRUE(title);
  EXPECT_FALSE(title->top || title->right || title->bottom || title->left);
  EXPECT_EQ(title->r0, title->r1);
  EXPECT_TRUE(title->bold);
  EXPECT_EQ(title->font_pt, 14.0);
  const FormCell* sig = find_text("Signature and date");
  ASSERT_TRUE(sig);
  EXPECT_TRUE(sig->italic);
  EXPECT_TRUE(find_text("Q1"));
  const FormCell* name = find_text("Name");
  ASSERT_TRUE(name);
  EXPECT_TRUE(name->top && name->left);
  EXPECT_TRUE(find_text("Ivanov"));
}
