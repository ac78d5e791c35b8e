// Grid bands as borderless tables across the text width.
#include <gtest/gtest.h>

#include "../docx/test_support.hpp"
#include "bands/bands.hpp"
#include "docx/blocks.hpp"
#include "support.hpp"

namespace orvanta::pagemind {
namespace {

using namespace testing;

std::vector<BandRow> rows_of(const std::vector<std::vector<Element>>& rows) {
  std::vector<BandRow> out;
  for (const auto& r : rows) {
    BandRow br;
    for (const auto& e : r) br.push_back({_elem_box(e), e});
    out.push_back(br);
  }
  return out;
}

TEST(GridBand, TextWidthBySheet) {
  EXPECT_DOUBLE_EQ(_band_text_width_in(page_of(3508, 2480, {})), 11.69 - 2 * 0.79);
  EXPECT_DOUBLE_EQ(_band_text_width_in(page_of(2480, 3508, {})), 8.27 - 2 * 0.79);
  EXPECT_DOUBLE_EQ(_band_text_width_in(page_of(0, 0, {})), 8.27 - 2 * 0.79);
}

TEST(GridBand, ASmallBoxKeepsItsShareOfTheWidthOtherTablesTakeTheWhole) {
  // A landscape form: the goods table across the content (115..3395), the
  // number-and-date box at its left (123..733), a table of 60 % of it.
  auto goods = table_at(115, 1000, 3395, 1600, 8, 15);
  auto box = table_at(123, 850, 733, 950);
  auto wide = table_at(115, 1700, 2083, 1800);
  auto page = page_of(3508, 2480, {box, goods, wide, para_at(120, 300, 1200, 340)});
  const double text_w = _band_text_width_in(page);
  EXPECT_DOUBLE_EQ(_band_table_width_in(page, *goods), text_w);
  EXPECT_NEAR(_band_table_width_in(page, *box), text_w * 610.0 / 3280.0, 1e-9);
  EXPECT_DOUBLE_EQ(_band_table_width_in(page, *wide), text_w);
  // A table without its box on the page takes the text width.
  Table bare;
  EXPECT_DOUBLE_EQ(_band_table_width_in(page, bare), text_w);
}

TEST(GridBand, ColumnsShareTheTextWidthAndCellsFill) {
  const ExportContext ctx;
  docx::Document doc;
  auto page = page_of(2480, 3508, {});
  // Columns 100..400 (300 px) and 1000..1900 (900 px).
  auto l1 = para_at(100, 0, 400, 40, "Поставщик"), v1 = para_at(1000, 0, 1900, 40, "ООО Ромашка");
  auto l2 = para_at(100, 60, 400, 100, "Покупатель"), v2a = para_at(1000, 60, 1400, 100, "ООО");
  auto v2b = para_at(1500, 60, 1900, 100, "Лютик");
  auto speck = pic_at(150, 120, 5, 5);
  auto pic = pic_at(1000, 120, 300, 300);
  _render_grid_band(ctx, doc, page, rows_of({{l1, v1}, {l2, v2a, v2b}, {speck, pic}}), 0);
  auto tables = doc.body().tables();
  ASSERT_EQ(tables.size(), 1u);
  auto t = tables[0];
  EXPECT_EQ(t.row_count(), 3);
  EXPECT_EQ(t.column_count(), 2);
  // Each column starts where it starts on the scan: the band's 1800 px
  // (100..1900) spread over the text width puts the second column at 50 %.
  // The grid holds the same widths as the cells.
  const double tw = 8.27 - 2 * 0.79;
  EXPECT_EQ(*t.cell(0, 0).width_twips(), docx::in_to_twips(0.5 * tw));
  EXPECT_EQ(*t.cell(0, 1).width_twips(), docx::in_to_twips(0.5 * tw));
  std::vector<long> grid;
  for (auto g : t.tblGrid().children("w:gridCol")) grid.push_back(g.attribute("w:w").as_int());
  EXPECT_EQ(grid, (std::vector<long>{docx::in_to_twips(0.5 * tw), docx::in_to_twips(0.5 * tw)}));
  EXPECT_EQ(t.cell(1, 1).paragraphs().size(), 2u);  // two elements share one cell, each its paragraph
  EXPECT_EQ(t.cell(1, 1).text(), "ООО\nЛютик");
  EXPECT_EQ(t.cell(2, 0).paragraphs().size(), 1u);  // the speck is dropped
  EXPECT_FALSE(t.cell(2, 0).paragraphs()[0].has_runs());
  EXPECT_TRUE(t.cell(2, 1).node().select_node(".//w:drawing"));
  auto sp = t.cell(0, 0).paragraphs()[0].node().child("w:pPr").child("w:spacing");
  EXPECT_STREQ(sp.attribute("w:before").value(), "0");
  EXPECT_STREQ(sp.attribute("w:after").value(), "0");
  EXPECT_STREQ(sp.attribute("w:line").value(), "240");
  auto tblPr = t.tblPr();
  EXPECT_FALSE(tblPr.child("w:tblStyle"));
  EXPECT_STREQ(tblPr.child("w:tblBorders").child("w:top").attribute("w:val").value(), "nil");
  EXPECT_STREQ(tblPr.child("w:tblCellMar").child("w:left").attribute("w:w").value(), "0");
}

TEST(GridBand, OneColumnAndNearestColumn) {
  const ExportContext ctx;
  docx::Document doc;
  auto page = page_of(2480, 3508, {});
  _render_grid_band(ctx, doc, page, rows_of({{para_at(100, 0, 400, 40)}, {para_at(150, 60, 420, 100)}}), 300);
  auto t = doc.body().tables().back();
  EXPECT_EQ(t.column_count(), 1);
  EXPECT_EQ(*t.cell(0, 0).width_twips(), docx::in_to_twips(8.27 - 2 * 0.79));
  // A column reaches to the next one's left edge, so a zero-span column
  // still gets its place; a column squeezed below 0.2 in gets that floor.
  docx::Document doc2;
  auto a = para_at(100, 0, 100, 40, "узкий"), b = para_at(1000, 0, 1900, 40, "широкий");
  _render_grid_band(ctx, doc2, page, rows_of({{a, b}}), 300);
  auto t2 = doc2.body().tables().back();
  EXPECT_EQ(*t2.cell(0, 0).width_twips(), docx::in_to_twips(0.5 * (8.27 - 2 * 0.79)));
  EXPECT_EQ(t2.cell(0, 0).text(), "узкий");
  docx::Document doc3;
  auto c = para_at(100, 0, 105, 40, "у"), d = para_at(155, 0, 2400, 40, "широкий");
  _render_grid_band(ctx, doc3, page, rows_of({{c, d}}), 300);
  EXPECT_EQ(*doc3.body().tables().back().cell(0, 0).width_twips(), docx::in_to_twips(0.2));
}

}  // namespace
}  // namespace orvanta::pagemind
