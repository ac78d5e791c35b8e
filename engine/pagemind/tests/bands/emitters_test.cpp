// The band, flow and positioned page emitters on small pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "../docx/test_support.hpp"
#include "bands/bands.hpp"
#include "docx/blocks.hpp"
#include "metrics/text_metrics.hpp"
#include "orvanta/layout/text.hpp"
#include "support.hpp"

namespace orvanta::pagemind {
namespace {

using namespace testing;

// The body's blocks as letters: p = paragraph with text, _ = empty paragraph,
// a = anchor paragraph (pictures only), i = inline picture, t = table.
std::string shape(docx::Document& doc) {
  std::string s;
  for (auto c = doc.body_element().first_child(); c; c = c.next_sibling()) {
    const std::string name = c.name();
    if (name == "w:tbl") {
      s += 't';
    } else if (name == "w:p") {
      const bool anchored = c.select_node(".//wp:anchor");
      const bool inl = c.select_node(".//wp:inline");
      docx::Paragraph p(&doc, c);
      s += anchored ? 'a' : inl ? 'i' : p.text().empty() ? '_' : 'p';
    }
  }
  return s;
}

// The widths of a table's grid columns, in twips.
std::vector<long> grid_twips(const docx::Table& t) {
  std::vector<long> out;
  for (auto c = t.tblGrid().child("w:gridCol"); c; c = c.next_sibling("w:gridCol"))
    out.push_back(c.attribute("w:w").as_int());
  return out;
}

ParagraphPtr line(int top, int h = 40, std::string text = "Обычная строка текста.") {
  return para_at(300, top, 1500, top + h, std::move(text));
}

TEST(BandEmitter, GapRuleBlankParagraphsAndTableBands) {
  ScopedEnv merge("ORVANTA_NOFLOWPARA", "1");
  ExportContext ctx;
  docx::Document doc;
  // med_h 40: a gap of 60 (1.5 x 40) gives one blank, 59 none, 600 still one.
  auto page = page_of(2480, 3508, {line(100), line(200), line(299), line(939)});
  _emit_page_bands(ctx, doc, page);
  EXPECT_EQ(shape(doc), "p_pp_p");
  auto first = doc.body().paragraphs()[0].node().child("w:pPr").child("w:spacing");
  EXPECT_STREQ(first.attribute("w:after").value(), "0");

  // A flow band below a table band: no blank before its first paragraph.
  docx::Document doc2;
  auto page2 = page_of(2480, 3508, {line(100), table_at(300, 200, 1500, 300), line(2000)});
  _emit_page_bands(ctx, doc2, page2);
  EXPECT_EQ(shape(doc2), "pt_p");
}

TEST(BandEmitter, IndentsAndStyles) {
  ScopedEnv merge("ORVANTA_NOFLOWPARA", "1");
  ExportContext ctx;
  docx::Document doc;
  auto a = line(100, 40, "• один"), b = line(150, 40, "• два"), c = line(200);
  c->indent_px = 150;
  c->first_indent_px = -30;
  auto page = page_of(2480, 3508, {a, b, c}, 0);
  _emit_page_bands(ctx, doc, page);
  auto paras = doc.body().paragraphs();
  ASSERT_EQ(paras.size(), 3u);
  EXPECT_EQ(paras[0].style_id(), doc.style_id("List Bullet"));
  EXPECT_EQ(paras[0].text(), "один");
  // A negative first-line indent is a hanging one (a numbered clause's
  // marker left of its text).
  auto ind = paras[2].node().child("w:pPr").child("w:ind");
  EXPECT_EQ(ind.attribute("w:left").as_int(), docx::in_to_twips(150.0 / 300));  // dpi 0 reads as 300
  EXPECT_EQ(ind.attribute("w:hanging").as_int(), docx::in_to_twips(30.0 / 300));
  EXPECT_FALSE(ind.attribute("w:firstLine"));
}

// A flowing page's lines stand at least its own line pitch apart (66 px at
// 300 dpi on an A4 scan: about 15.8 pt), so the text takes the page's height.
TEST(BandEmitter, LinesStandAtTheirPagesPitch) {
  ScopedEnv merge("ORVANTA_NOFLOWPARA", "1");
  ExportContext ctx;
  docx::Document doc;
  std::vector<Element> els;
  for (int k = 0; k < 6; ++k) els.push_back(para_at(236, 300 + 66 * k, 2244, 346 + 66 * k, "Обычная строка текста."));
  auto page = page_of(2480, 3508, els, 300);
  _emit_page_bands(ctx, doc, page);
  auto sp = doc.body().paragraphs()[0].node().child("w:pPr").child("w:spacing");
  EXPECT_STREQ(sp.attribute("w:lineRule").value(), "atLeast");
  EXPECT_EQ(sp.attribute("w:line").as_int(), std::lround(_page_sheet(page).line_pitch_pt() * 20));
  EXPECT_NEAR(_page_sheet(page).line_pitch_pt(), 15.84, 0.1);
}

// Paragraphs stand as far apart as on the page: the room the page leaves
// between them over their lines is space before the lower one, and a large
// gap's blank paragraph is exactly as high as its room; each paragraph of
// several lines keeps its own pitch.
TEST(BandEmitter, ParagraphsKeepThePagesRoomBetweenThem) {
  ExportContext ctx;
  docx::Document doc;
  std::vector<Element> els;
  auto add = [&](int top, int count, int step) {
    for (int k = 0; k < count; ++k)
      els.push_back(para_at(236, top + k * step, k + 1 < count ? 2244 : 1200, top + k * step + 46,
                            k + 1 < count ? "Общество с ограниченной ответственностью, именуемое" : "в дальнейшем."));
  };
  add(300, 3, 66);            // its last line's middle at 455
  add(300 + 132 + 96, 3, 60);  // a third of a line more: its first line's middle at 551
  add(528 + 120 + 46 + 100, 2, 66);  // 100 px under the last one's bottom: a large gap
  auto page = page_of(2480, 3508, els, 300);
  _emit_page_bands(ctx, doc, page);
  ASSERT_EQ(shape(doc), "pp_p");
  const PageSheet s = _page_sheet(page);
  ASSERT_DOUBLE_EQ(s.line_pitch_px, 66);
  auto spacing = [&](size_t k) { return doc.body().paragraphs()[k].node().child("w:pPr").child("w:spacing"); };
  auto twips = [](double pt) { return std::lround(pt * 20); };
  EXPECT_EQ(spacing(0).attribute("w:before").as_int(), 0);
  EXPECT_EQ(spacing(0).attribute("w:line").as_int(), twips(s.down_pt(66)));
  EXPECT_EQ(spacing(1).attribute("w:before").as_int(), twips(s.down_pt(96) - s.down_pt(66 + 60) / 2));
  EXPECT_EQ(spacing(1).attribute("w:line").as_int(), twips(s.down_pt(60)));
  EXPECT_STREQ(spacing(1).attribute("w:lineRule").value(), "atLeast");
  EXPECT_STREQ(spacing(2).attribute("w:lineRule").value(), "exact");
  EXPECT_EQ(spacing(2).attribute("w:line").as_int(), twips(s.down_pt(100 + 46) - s.down_pt(60 + 66) / 2));
  EXPECT_EQ(spacing(3).attribute("w:before").as_int(), 0);

  // Type written larger than the page's pitch makes its lines taller than on
  // the page: the rooms give that height up, and the page stays one page. The
  // large gap's room given up whole, its blank paragraph is a point high, not
  // a line of body type pushing the text further down.
  for (auto& el : els) element_as<Paragraph>(el)->font_pt = 18;
  docx::Document big;
  auto page2 = page_of(2480, 3508, els, 300);
  _emit_page_bands(ctx, big, page2);
  ASSERT_EQ(shape(big), "pp_p");
  const PageSheet s2 = _page_sheet(page2);
  EXPECT_NEAR(s2.lines_over_pt, 8 * (PageSheet::LINE_HEIGHT_EM * 18 - s2.line_pitch_pt()), 1e-9);
  auto spacing2 = [&](size_t k) { return big.body().paragraphs()[k].node().child("w:pPr").child("w:spacing"); };
  EXPECT_EQ(spacing2(1).attribute("w:before").as_int(), 0);
  EXPECT_STREQ(spacing2(2).attribute("w:lineRule").value(), "exact");
  EXPECT_EQ(spacing2(2).attribute("w:line").as_int(), twips(PageSheet::BAND_END_PT));
}

// A line whose written text wraps onto more lines than the page shows
// pushes what follows down: the room before the page's foot (a line alone
// at the bottom, after a large gap) gives that height up, or a page filled
// to its foot runs its last line onto a second sheet.
TEST(BandEmitter, LinesTheWrittenTextWrapsComeOutOfTheRoomsBelow) {
  ScopedEnv merge("ORVANTA_NOFLOWPARA", "1");
  ExportContext ctx;
  const std::string sentence = "Продавец обязуется передать автомобиль покупателю.";
  auto foot_room = [&](const std::string& fourth, double& over) {
    std::vector<Element> els;
    for (int k = 0; k < 8; ++k)
      els.push_back(para_at(236, 300 + 66 * k, 2244, 346 + 66 * k, k == 3 ? fourth : sentence));
    els.push_back(para_at(1500, 3000, 2244, 3046, "Blank-dogovor.ru"));
    auto page = page_of(2480, 3508, els, 300);
    const PageSheet s = _page_sheet(page);
    over = _wrapped_lines_over_pt({element_as<Paragraph>(els[3])}, els, s, 300, s.text_width_in(), 12);
    docx::Document doc;
    _emit_page_bands(ctx, doc, page);
    EXPECT_EQ(shape(doc), "pppppppp_p");
    auto blank = doc.body().paragraphs()[8].node().child("w:pPr").child("w:spacing");
    EXPECT_STREQ(blank.attribute("w:lineRule").value(), "exact");
    return blank.attribute("w:line").as_int() / 20.0;
  };
  double none = 0, over = 0;
  const double room = foot_room(sentence, none);
  const double given = foot_room(sentence + " " + sentence + " " + sentence + " " + sentence, over);
  ASSERT_EQ(none, 0.0);
  ASSERT_GT(over, 20.0);
  ASSERT_GT(room, over + 20.0);
  EXPECT_NEAR(given, room - over, 0.1);
}

// Three body lines from y = 300 at a pitch of 66 (the last one's middle at
// 455), a table across the text from `table_top` down 300 px, and three
// lines from `below`, written one paragraph a line into `doc`; the page's
// sheet.
PageSheet text_around_a_table(ExportContext& ctx, docx::Document& doc, int table_top, int below) {
  std::vector<Element> els;
  for (const int top : {300, below})
    for (int k = 0; k < 3; ++k) {
      els.push_back(para_at(236, top + 66 * k, 2244, top + 66 * k + 46, "Обычная строка текста."));
      if (top == 300 && k == 2) els.push_back(table_at(236, table_top, 2244, table_top + 300));
    }
  auto page = page_of(2480, 3508, els, 300);
  const PageSheet s = _page_sheet(page);
  _emit_page_bands(ctx, doc, page);
  return s;
}

// Text under a table band stands as far below the table's last ink as on
// the page: the room over its first line is space before it, the empty
// paragraph that must follow the band being a point high (a line of body
// type there would push the page's text down under every band); text right
// under the table gets none.
TEST(BandEmitter, TextUnderATableKeepsItsDistanceFromIt) {
  ScopedEnv merge("ORVANTA_NOFLOWPARA", "1");
  ExportContext ctx;
  for (const int below : {1100, 905}) {
    docx::Document doc;
    const PageSheet s = text_around_a_table(ctx, doc, 600, below);
    ASSERT_DOUBLE_EQ(s.line_pitch_px, 66);
    ASSERT_EQ(shape(doc), "pppt_ppp") << below;
    // The first line's middle under the table's foot, less half its pitch
    // and the empty paragraph's point.
    const double room = s.down_pt(below + 23 - 900) - s.down_pt(66) / 2 - PageSheet::BAND_END_PT;
    const auto band_end = doc.body().paragraphs()[3].node().child("w:pPr").child("w:spacing");
    EXPECT_EQ(band_end.attribute("w:line").as_int(), 20) << below;
    EXPECT_STREQ(band_end.attribute("w:lineRule").value(), "exact") << below;
    const auto first_below = doc.body().paragraphs()[4].node().child("w:pPr").child("w:spacing");
    EXPECT_EQ(first_below.attribute("w:before").as_int(), below == 1100 ? std::lround(room * 20) : 0) << below;
    EXPECT_GT(room, below == 1100 ? 20.0 : -100.0);
  }
}

// Text over a table band stands as far above the table's first ink as on
// the page (an invoice's parties over its goods): the room under its last
// line is space after it; text right over the table gets none.
TEST(BandEmitter, TextOverATableKeepsItsDistanceFromIt) {
  ScopedEnv merge("ORVANTA_NOFLOWPARA", "1");
  ExportContext ctx;
  for (const int table_top : {600, 490}) {
    docx::Document doc;
    const PageSheet s = text_around_a_table(ctx, doc, table_top, 1100);
    ASSERT_DOUBLE_EQ(s.line_pitch_px, 66);
    ASSERT_EQ(shape(doc), "pppt_ppp") << table_top;
    // The table's top under the last line's middle, less half its pitch.
    const double room = s.down_pt(table_top - 455) - s.down_pt(66) / 2;
    const auto last_over = doc.body().paragraphs()[2].node().child("w:pPr").child("w:spacing");
    EXPECT_EQ(last_over.attribute("w:after").as_int(), table_top == 600 ? std::lround(room * 20) : 0) << table_top;
    EXPECT_GT(room, table_top == 600 ? 20.0 : -100.0);
    EXPECT_EQ(doc.body().paragraphs()[1].node().child("w:pPr").child("w:spacing").attribute("w:after").as_int(), 0);
  }
  // An invoice: a title and its parties over the goods, too few lines to
  // tell a pitch. The buyer's line takes a line of its type as written.
  std::vector<Element> els{para_at(298, 293, 1219, 345, "Счёт на оплату № 128 от 31.08.2026"),
                           para_at(298, 380, 1673, 426, "Поставщик: ООО «Северный склад», г. Тверь"),
                           para_at(298, 490, 1792, 536, "Покупатель: индивидуальный предприниматель")};
  els.push_back(table_at(298, 622, 2180, 1600));
  auto page = page_of(2481, 3508, els, 300);
  const PageSheet s = _page_sheet(page);
  ASSERT_EQ(s.line_pitch_px, 0);
  docx::Document doc;
  _emit_page_bands(ctx, doc, page);
  const auto buyer = doc.body().paragraphs()[2].node();
  const double pt = buyer.child("w:r").child("w:rPr").child("w:sz").attribute("w:val").as_int() / 2.0;
  ASSERT_GT(pt, 0);
  const double room = s.down_pt(622 - 513) - PageSheet::LINE_HEIGHT_EM * pt / 2;
  ASSERT_GT(room, 15.0);
  EXPECT_EQ(buyer.child("w:pPr").child("w:spacing").attribute("w:after").as_int(), std::lround(room * 20));
}

// An A4 sheet photographed in A4's pixels, the sheet 0.915 of the picture:
// its lines' indents are written at the scale its text is written at, not in
// the picture's dots, or an indented block stands left of its place.
TEST(BandEmitter, OnlyAPhotographedSheetsIndentsAreWrittenAtItsTextScale) {
  ScopedEnv merge("ORVANTA_NOFLOWPARA", "1");
  ExportContext ctx;
  std::vector<Element> els;
  for (int k = 0; k < 6; ++k) els.push_back(para_at(370, 300 + 66 * k, 2204, 346 + 66 * k, "Обычная строка текста."));
  auto indented = para_at(520, 300 + 66 * 6, 2204, 346 + 66 * 6, "Обычная строка текста.");
  indented->indent_px = 150;
  els.push_back(indented);
  auto page = page_of(2480, 3508, els, 300);
  page.sheet = BoxI{100, 150, 2369, 3360};
  const PageSheet s = _page_sheet(page);
  ASSERT_GT(s.text_scale, 1.05 / 300);  // the sheet's inch takes fewer of the picture's dots
  docx::Document doc;
  _emit_page_bands(ctx, doc, page);
  auto paras = doc.body().paragraphs();
  ASSERT_EQ(paras.size(), 7u);
  auto ind = paras[6].node().child("w:pPr").child("w:ind");
  EXPECT_EQ(ind.attribute("w:left").as_int(), docx::in_to_twips(150 * s.text_scale));

  // A book's page of a PDF, its text written larger on the sheet: its
  // indents keep the page's own inches, as its type sizes do, or its
  // paragraphs wrap otherwise and the page runs onto a second one.
  std::vector<Element> book;
  for (int k = 0; k < 6; ++k) book.push_back(para_at(150, 300 + 50 * k, 1500, 340 + 50 * k, "Обычная строка текста."));
  auto book_indented = para_at(300, 600, 1500, 640, "Обычная строка текста.");
  book_indented->indent_px = 150;
  book.push_back(book_indented);
  auto book_page = page_of(1650, 2550, book, 300);
  ASSERT_GT(_page_sheet(book_page).text_scale, 1.05 / 300);
  docx::Document book_doc;
  _emit_page_bands(ctx, book_doc, book_page);
  auto book_paras = book_doc.body().paragraphs();
  ASSERT_EQ(book_paras.size(), 7u);
  EXPECT_EQ(book_paras[6].node().child("w:pPr").child("w:ind").attribute("w:left").as_int(),
            docx::in_to_twips(150.0 / 300));
}

// The two ends of a line a tab parts (a place and a date): a right tab stop
// at the text's right edge; other lines have none.
TEST(BandEmitter, ALineWithATabHasARightTabStopAtTheTextEdge) {
  ScopedEnv merge("ORVANTA_NOFLOWPARA", "1");
  ExportContext ctx;
  docx::Document doc;
  auto page = page_of(2480, 3508, {line(100, 40, "г. Тверь\t«12» марта 2026 г."), line(150)}, 300);
  _emit_page_bands(ctx, doc, page);
  auto paras = doc.body().paragraphs();
  ASSERT_EQ(paras.size(), 2u);
  auto tab = paras[0].node().child("w:pPr").child("w:tabs").child("w:tab");
  EXPECT_STREQ(tab.attribute("w:val").value(), "right");
  EXPECT_EQ(tab.attribute("w:pos").as_int(), docx::in_to_twips(_band_text_width_in(page)));
  EXPECT_NE(paras[0].text().find('\t'), std::string::npos);
  EXPECT_FALSE(paras[1].node().child("w:pPr").child("w:tabs"));
}

// A row of two fields a tab parts: a left tab stop where the second field
// stands on the page (tab_px from the text's left edge), not at the edge.
TEST(BandEmitter, TwoFieldsOfARowHaveALeftTabStopWhereTheSecondStands) {
  ScopedEnv merge("ORVANTA_NOFLOWPARA", "1");
  ExportContext ctx;
  docx::Document doc;
  auto fields = line(100, 40, "Руководитель ____________ Петров А. В.\tГлавный бухгалтер ____________ Сидорова Е. Н.");
  fields->tab_px = 900;
  auto page = page_of(2480, 3508, {fields, line(150)}, 300);
  _emit_page_bands(ctx, doc, page);
  auto paras = doc.body().paragraphs();
  ASSERT_EQ(paras.size(), 2u);
  auto tab = paras[0].node().child("w:pPr").child("w:tabs").child("w:tab");
  EXPECT_STREQ(tab.attribute("w:val").value(), "left");
  EXPECT_EQ(tab.attribute("w:pos").as_int(), docx::in_to_twips(900.0 / 300));
  EXPECT_FALSE(tab.next_sibling("w:tab"));
}

// A list set in a type of its own (an opening list larger than the text
// under it) is written at its size, its marks too; a list of the body's
// type, read within half a point of it, is as large as the list style.
TEST(BandEmitter, AListInATypeOfItsOwnIsWrittenAtItsSize) {
  ScopedEnv merge("ORVANTA_NOFLOWPARA", "1");
  ExportContext ctx;
  ctx.body_pt_for_styles = 12.0;
  docx::Document doc;
  auto a = line(100, 40, "• один"), b = line(150, 40, "• два"), c = line(300, 40, "• три"), d = line(350, 40, "• четыре");
  a->font_pt = b->font_pt = 15;
  c->font_pt = 12;
  d->font_pt = 12.4;
  auto page = page_of(2480, 3508, {a, b, c, d}, 300);
  page.doc_normalized = true;  // the sizes as given
  _emit_page_bands(ctx, doc, page);
  std::map<std::string, docx::Paragraph> by_text;
  for (const auto& p : doc.body().paragraphs()) by_text[p.text()] = p;
  for (const auto& [text, half_points] :
       std::vector<std::pair<std::string, int>>{{"один", 30}, {"два", 30}, {"три", 0}, {"четыре", 0}}) {
    ASSERT_TRUE(by_text.count(text)) << text;
    const auto& p = by_text[text];
    EXPECT_EQ(p.style_id(), doc.style_id("List Bullet")) << text;
    EXPECT_EQ(p.runs()[0].rPr().child("w:sz").attribute("w:val").as_int(), half_points) << text;
    EXPECT_EQ(p.pPr().child("w:rPr").child("w:sz").attribute("w:val").as_int(), half_points) << text;
  }
}

TEST(BandEmitter, ListParagraphsKeepTheirHangingIndent) {
  ScopedEnv merge("ORVANTA_NOFLOWPARA", "1");
  ExportContext ctx;
  docx::Document doc;
  // A list set 60 px in from the text: the items move right as a whole and
  // keep the style's marker place (a hanging indent), never a first-line one.
  auto a = line(100, 40, "• один"), b = line(150, 40, "• два");
  a->indent_px = b->indent_px = 60;
  auto c = line(200, 40, "• три"), d = line(250, 40, "• четыре");
  auto page = page_of(2480, 3508, {a, b, c, d}, 300);
  _emit_page_bands(ctx, doc, page);
  auto paras = doc.body().paragraphs();
  ASSERT_EQ(paras.size(), 4u);
  EXPECT_EQ(paras[0].style_id(), doc.style_id("List Bullet"));
  auto ind = paras[0].node().child("w:pPr").child("w:ind");
  EXPECT_EQ(ind.attribute("w:left").as_int(), 360 + docx::in_to_twips(60.0 / 300));
  EXPECT_EQ(ind.attribute("w:hanging").as_int(), 360);
  EXPECT_FALSE(ind.attribute("w:firstLine"));
  // Items at the text's edge leave the indent to the style.
  EXPECT_FALSE(paras[2].node().child("w:pPr").child("w:ind"));
}

TEST(BandEmitter, TextColumnsSideBySideColumnByColumn) {
  ExportContext ctx;
  docx::Document doc;
  const auto t = two_columns();
  auto page = page_of(2480, 3508, t.els);
  _emit_page_bands(ctx, doc, page);
  // The intro, the columns as one borderless row and a blank paragraph, then
  // the heading and, after the blank standing for its gap, the last line.
  EXPECT_EQ(shape(doc), "pt_p_p");
  auto tables = doc.body().tables();
  ASSERT_EQ(tables.size(), 1u);
  auto tb = tables[0];
  EXPECT_EQ(tb.row_count(), 1);
  ASSERT_EQ(tb.column_count(), 2);
  EXPECT_STREQ(tb.tblPr().child("w:tblBorders").child("w:top").attribute("w:val").value(), "nil");
  // The grid holds the columns' places: the left cell reaches to the right
  // column's left edge (1266 of 236..2244), the gutter is its right margin.
  const double tw = _band_text_width_in(page), scale = tw / (2244 - 236);
  std::vector<long> grid;
  for (auto g : tb.tblGrid().children("w:gridCol")) grid.push_back(g.attribute("w:w").as_int());
  EXPECT_EQ(grid, (std::vector<long>{docx::in_to_twips((1266 - 236) * scale), docx::in_to_twips((2244 - 1266) * scale)}));
  auto mar = tb.cell(0, 0).tcPr().child("w:tcMar").child("w:right");
  EXPECT_EQ(mar.attribute("w:w").as_int(), docx::in_to_twips(53 * scale));
  // Each cell holds its own column's lines, merged into paragraphs: the left
  // one starts with its heading, the right one holds nothing of the left.
  const auto left = tb.cell(0, 0).text(), right = tb.cell(0, 1).text();
  EXPECT_EQ(left.rfind("Приёмка товара", 0), 0u) << left;
  EXPECT_EQ(right.find("Приёмка"), std::string::npos);
  EXPECT_EQ(text::split_ws(left).size(), 2 + 11 * 7u);
  EXPECT_EQ(text::split_ws(right).size(), 10 * 7u);
}

// The halves of a signature block and a form's status box beside its header
// lines: one borderless row each, a cell per block, every line of a block a
// paragraph of its own in its cell, in order; nothing of one block in the
// other's cell, no line joined to the next.
TEST(BandEmitter, SideBySideBlocksColumnByColumnLineByLine) {
  ExportContext ctx;
  docx::Document doc;
  const auto b = side_blocks();
  auto page = page_of(3508, 2481, b.els);
  _emit_page_bands(ctx, doc, page);
  auto all = doc.body().tables();
  ASSERT_EQ(all.size(), 3u);
  const std::vector<docx::Table> tables{all[0], all[2]};
  auto lines_of = [](docx::Cell c) {
    std::vector<std::string> out;
    for (auto& p : c.paragraphs())
      if (!p.text().empty()) out.push_back(p.text());
    return out;
  };
  auto texts = [](const std::vector<ParagraphPtr>& ps) {
    std::vector<std::string> out;
    for (const auto& p : ps) out.push_back(p->text);
    return out;
  };
  for (const auto& t : tables) EXPECT_EQ(t.row_count(), 1);
  EXPECT_EQ(lines_of(tables[0].cell(0, 0)), texts(b.status));
  EXPECT_EQ(lines_of(tables[0].cell(0, 1)), texts(b.header));
  EXPECT_EQ(lines_of(tables[1].cell(0, 0)), texts(b.left_half));
  EXPECT_EQ(lines_of(tables[1].cell(0, 1)), texts(b.right_half));
  // Each block starts where it starts on the page: the right half of the
  // signature block about halfway across the goods table (118..3390), the
  // header lines about a sixth of the way, not spread over the text width
  // up to the page's right edge.
  for (const auto& [t, at] : {std::pair{tables[0], (650.0 - 118) / 3272}, std::pair{tables[1], (1760.0 - 118) / 3272}}) {
    const auto w = grid_twips(t);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_NEAR(w[0] / double(w[0] + w[1]), at, 0.02);
  }
}

// A form's header lines beside its status box, each a label and its value
// on one row (read as two pieces, the value running on to the edge): each
// row is one line, its value after a tab, and the values stand in one
// column: where the page sets them (at the scale the blocks are placed
// at), or clear of the widest label as written where that is wider than
// the page shows it. Written one under the other, the labels and values
// stacked the header to twice its height.
TEST(BandEmitter, ALabelAndItsValueInABlockAreOneLineAtOneStop) {
  auto chars = [](const char* t) { return static_cast<int>(orvanta::text::length(t)); };
  const char* status[] = {"Универсальный", "передаточный документ", "Статус: 1", "1 — счет-фактура и",
                          "передаточный документ (акт)"};
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"Продавец", "ООО «Альфа» ______________________________ (2)"},
      {"Адрес", "123456, г. Москва, ул. Ленина, д. 1 ____________ (2а)"},
      {"ИНН/КПП продавца", "7701234567/770101001 ____________________ (2б)"},
      {"Грузоотправитель и его адрес", "ООО «Гамма», г. Тверь ____________________ (3)"},
      {"Грузополучатель и его адрес", "АО «Бета», г. Тверь ______________________ (4)"},
      {"Покупатель", "АО «Бета» ______________________________ (6)"},
      {"Адрес", "170000, г. Тверь, ул. Советская, д. 5 __________ (6а)"}};
  const char* last = "Идентификатор государственного контракта (при наличии) ______________________ (8)";
  // (the widest label at 8 pt; the page's type is smaller than written, 10
  // px a letter, and its labels start at 650)
  const double widest_pt = _measure_text_px("Грузоотправитель и его адрес", 64, false, false).value_or(0) / 8;
  for (const int value_left : {1000, 1900}) {
    ExportContext ctx;
    docx::Document doc;
    std::vector<Element> els;
    for (int i = 0; i < 5; ++i)
      els.push_back(para_at(125, 130 + 38 * i, 125 + 17 * chars(status[i]), 162 + 38 * i, status[i], 8));
    for (size_t i = 0; i < rows.size(); ++i) {
      const int y = 130 + 38 * static_cast<int>(i);
      els.push_back(para_at(650, y, 650 + 10 * chars(rows[i].first), y + 32, rows[i].first, 8));
      els.push_back(para_at(value_left, y, 3300, y + 32, rows[i].second, 8));
    }
    // (a line across both, as a form's last row runs: the labels and
    // values are one block)
    els.push_back(para_at(650, 130 + 38 * 7, 3300, 162 + 38 * 7, last, 8));
    auto page = page_of(3508, 2481, els);
    _emit_page_bands(ctx, doc, page);
    const auto tables = doc.body().tables();
    ASSERT_EQ(tables.size(), 1u) << value_left;
    std::vector<std::string> lines;
    std::vector<int> stops;
    for (auto& p : tables[0].cell(0, 1).paragraphs()) {
      if (p.text().empty()) continue;
      lines.push_back(p.text());
      if (auto tab = p.pPr().child("w:tabs").child("w:tab")) stops.push_back(tab.attribute("w:pos").as_int());
    }
    std::vector<std::string> want;
    for (const auto& [label, value] : rows) want.push_back(std::string(label) + "\t" + value);
    want.push_back(last);
    EXPECT_EQ(lines, want) << value_left;
    ASSERT_EQ(stops.size(), rows.size()) << value_left;
    EXPECT_TRUE(std::all_of(stops.begin(), stops.end(), [&](int s) { return s == stops.front(); })) << value_left;
    // The blocks' scale: the status block's cell takes the 525 px to the
    // header block.
    const double twips_per_px = grid_twips(tables[0]).front() / 525.0;
    const double placed = (value_left - 650) * twips_per_px;
    if (value_left == 1900) {
      ASSERT_GT(placed, widest_pt * 20);
      EXPECT_NEAR(stops.front(), placed, 30);
    } else {
      ASSERT_LT(placed, widest_pt * 20);
      EXPECT_GE(stops.front(), std::lround(widest_pt * 20));
    }
  }
}

// Two tables side by side under their titles: one borderless row, a cell
// for each table with its title over it, each table no wider than its cell;
// the page's title and the line under the tables stay outside.
TEST(BandEmitter, TablesSideBySideStandSideBySide) {
  ExportContext ctx;
  docx::Document doc;
  const auto t = side_tables();
  auto page = page_of(2481, 3508, t.els);
  _emit_page_bands(ctx, doc, page);
  const auto top = doc.body().tables();
  ASSERT_EQ(top.size(), 1u);
  ASSERT_EQ(top[0].row_count(), 1);
  const auto cells = top[0].row(0).cells();
  ASSERT_EQ(cells.size(), 2u);
  const auto cell_w = grid_twips(top[0]);
  const std::pair<std::string, int> want[] = {{t.left_title->text, 5}, {t.right_title->text, 6}};
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const auto paras = cells[k].paragraphs();
    ASSERT_FALSE(paras.empty());
    EXPECT_EQ(paras.front().text(), want[k].first);
    // The title comes first, its table after it.
    std::string order;
    for (auto c = cells[k].node().first_child(); c; c = c.next_sibling())
      if (std::string(c.name()) != "w:tcPr") order += c.name() + std::string(" ");
    EXPECT_EQ(order.substr(0, 10), "w:p w:tbl ");
    const auto inner = cells[k].tables();
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].row_count(), 7);
    const auto w = grid_twips(inner[0]);
    EXPECT_EQ(w.size(), static_cast<size_t>(want[k].second));
    long sum = 0;
    for (long v : w) sum += v;
    EXPECT_LE(sum, cell_w[k]);
  }
  std::string outside;
  for (const auto& p : doc.body().paragraphs()) outside += p.text() + "|";
  EXPECT_NE(outside.find(t.page_title->text), std::string::npos);
  EXPECT_NE(outside.find(t.under->text), std::string::npos);
  EXPECT_EQ(outside.find(t.left_title->text), std::string::npos);
}

TEST(BandEmitter, PicturesFloatFromOneAnchorOrFallBackInline) {
  ScopedEnv merge("ORVANTA_NOFLOWPARA", "1");
  ScopedEnv wrap("ORVANTA_PICWRAP", nullptr);
  ExportContext ctx;
  docx::Document doc;
  doc.add_paragraph("предыдущая страница");
  auto p1 = pic_at(300, 100, 400, 400), p2 = pic_at(300, 1500, 400, 400), speck = pic_at(2000, 3000, 20, 20);
  auto page = page_of(2480, 3508, {p1, line(700), line(760), p2, speck});
  _emit_page_bands(ctx, doc, page);
  // The anchor stands right after the previous page's content and holds both.
  EXPECT_EQ(shape(doc), "pa" + std::string("pp"));
  auto anchor = doc.body().paragraphs()[1];
  EXPECT_EQ(anchor.runs().size(), 2u);

  // A page of unknown size cannot float: pictures inline, no anchor left.
  docx::Document doc2;
  auto page2 = page_of(0, 0, {pic_at(300, 100, 400, 400), line(700)});
  _emit_page_bands(ctx, doc2, page2);
  EXPECT_EQ(shape(doc2), "ip");

  // A picture in a table band is inline, never floated.
  docx::Document doc3;
  auto page3 = page_of(2480, 3508, {table_at(100, 100, 900, 300), pic_at(1500, 150, 200, 100)});
  _emit_page_bands(ctx, doc3, page3);
  EXPECT_EQ(shape(doc3), "ti_");
}

// A title, a drawing across the page under it, a paragraph under the
// drawing: the drawing floats at its place, so the paragraph must be held
// down under it, not written right after the title (above the drawing).
TEST(BandEmitter, TextUnderAFloatingPictureStartsUnderIt) {
  ScopedEnv wrap("ORVANTA_PICWRAP", nullptr);
  ExportContext ctx;
  docx::Document doc;
  auto pic = pic_at(786, 580, 1320, 1090);
  std::vector<Element> els{para_at(300, 170, 2180, 290, "Sample Vector PDF for Testing", 30), pic};
  const char* under[] = {"This is text that should be used", "for OCR processing. There could",
                         "be more or less text. Anyway,"};
  for (int k = 0; k < 3; ++k) els.push_back(para_at(240, 2295 + 156 * k, 2240, 2392 + 156 * k, under[k], 30));
  auto page = page_of(2481, 3508, els);
  _emit_page_bands(ctx, doc, page);
  auto a = doc.body_element().select_node(".//wp:anchor").node();
  ASSERT_TRUE(a);
  const double pic_bottom_in = (a.child("wp:positionV").child("wp:posOffset").text().as_llong() +
                                a.child("wp:extent").attribute("cy").as_llong()) / 914400.0;
  const PageSheet sheet = _page_sheet(page);
  double title_before = -1, under_before = -1;
  for (const auto& p : doc.body().paragraphs()) {
    const double before = p.pPr().child("w:spacing").attribute("w:before").as_double() / 1440.0;
    if (p.text().rfind("Sample", 0) == 0) title_before = before;
    if (p.text().rfind("This is", 0) == 0) under_before = before;
  }
  EXPECT_EQ(title_before, 0.0);
  // The paragraph's top on the sheet: the content's top, the title's line
  // and the space before it; under the picture, where the page has it.
  const double top_in = sheet.top_in + sheet.h_in(120) + under_before;
  EXPECT_GT(top_in, pic_bottom_in);
  EXPECT_NEAR(top_in, sheet.y_in(2295), 0.25);
}

// A book page: a picture set into the text at the left, its caption under
// it, the text running on beside the picture and under it, the chapter's
// large title drawn across the picture's top. The caption is written with
// the picture (a frame under it), not inside the sentence beside it; the
// title read on the picture is no head.
TEST(BandEmitter, ACaptionStaysWithItsPictureAndTextOnAPictureIsNoHead) {
  ScopedEnv wrap("ORVANTA_PICWRAP", nullptr);
  ExportContext ctx;
  docx::Document doc;
  std::vector<Element> els{pic_at(100, 200, 700, 1300)};
  // The title starts on the picture and runs on past its edge.
  els.push_back(para_at(150, 230, 1000, 330, "CHAPTER II", 24));
  const char* beside[] = {"We went tip-toeing along a path amongst the trees back towards",
                          "the end of the widow's garden, stooping down so as the branches",
                          "wouldn't scrape our heads. There was a place on my"};
  for (int k = 0; k < 3; ++k) els.push_back(para_at(900, 1300 + 60 * k, 2300, 1340 + 60 * k, beside[k]));
  els.push_back(para_at(250, 1510, 650, 1550, "THEY TIP-TOED ALONG."));
  els.push_back(para_at(900, 1480, 2300, 1520, "ankle that got to itching; but I dasn't scratch it; and then my"));
  els.push_back(para_at(100, 1540, 2300, 1580, "ear begun to itch; and next my back, right between my shoulders."));
  auto page = page_of(2480, 3508, els);
  _emit_page_bands(ctx, doc, page);
  std::string framed, text;
  for (const auto& p : doc.body().paragraphs()) {
    if (p.pPr().child("w:framePr")) framed += p.text();
    text += p.text() + "|";
  }
  EXPECT_EQ(framed, "THEY TIP-TOED ALONG.");
  EXPECT_NE(text.find("and then my ear begun to itch"), std::string::npos) << text;
  for (const auto& p : doc.body().paragraphs()) {
    if (p.text() != "CHAPTER II") continue;
    EXPECT_EQ(p.style_id(), "");
    EXPECT_FALSE(p.runs()[0].rPr().child("w:b").attribute("w:val").as_bool(true)) << "written bold";
  }
}

// A page of photographs: what OCR reads within a kept picture (specks of
// the photograph, a word on a sign in it) is the picture's ink and is not
// written as text beside it; a line that only starts on a picture is.
TEST(BandEmitter, TextReadWithinAPictureIsNotWritten) {
  ExportContext ctx;
  docx::Document doc;
  std::vector<Element> els{pic_at(0, 0, 738, 1400), pic_at(794, 34, 743, 1366)};
  for (const auto& [x, y, t] : std::vector<std::tuple<int, int, const char*>>{
           {116, 508, "a"}, {505, 545, "- a"}, {973, 535, "тч *"}, {175, 849, "i 1"}, {821, 1263, "Hotel"}})
    els.push_back(para_at(x, y, x + 90, y + 80, t, 6));
  els.push_back(para_at(600, 1420, 1400, 1460, "Burg Lichtenstein, Baden-Württemberg"));
  auto page = page_of(1600, 1600, els);
  _emit_page_bands(ctx, doc, page);
  std::string text;
  for (const auto& p : doc.body().paragraphs()) text += p.text() + "|";
  for (const char* speck : {"- a", "тч", "i 1", "Hotel"}) EXPECT_EQ(text.find(speck), std::string::npos) << text;
  EXPECT_NE(text.find("Burg Lichtenstein"), std::string::npos) << text;
  EXPECT_EQ(doc.body_element().select_nodes(".//pic:pic").size(), 2u) << "the photographs are written";
}

// A chart's legend read beside the chart is the chart's text; running text
// beside a picture is not.
TEST(BandEmitter, ALegendBesideAPictureIsThePicturesText) {
  auto chart = pic_at(50, 30, 2400, 900);
  std::vector<Element> els{chart};
  std::vector<ParagraphPtr> legend;
  // Two markers read as no text: those lines start a marker's width further
  // out, past two of their line heights from the chart.
  const int lefts[] = {2553, 2613, 2512, 2512};
  for (const char* t : {"Support", "No vote [note 1]", "— Oppose", "— Net [note 2]"})
    legend.push_back(para_at(lefts[legend.size()], 460 + 100 * static_cast<int>(legend.size()), 2900,
                             500 + 100 * static_cast<int>(legend.size()), t));
  // Markers read into the lines: a thick stroke taken for bold type, a
  // triangle that makes one line tall; a word without ascenders measured
  // short.
  for (const auto& l : legend) l->font_pt = 9;
  legend[0]->bold = legend[0]->is_heading = true;
  legend[2]->font_pt = 16;
  legend[3]->font_pt = 6;
  els.insert(els.end(), legend.begin(), legend.end());
  const auto text = _picture_text(page_of(2994, 1250, els));
  EXPECT_EQ(text.size(), legend.size());
  for (const auto& l : legend) {
    EXPECT_FALSE(l->bold || l->is_heading) << l->text;
    EXPECT_EQ(l->font_pt, 9) << l->text;
  }

  std::vector<Element> book{pic_at(60, 300, 700, 1300)};
  for (int k = 0; k < 6; ++k)
    book.push_back(para_at(826, 380 + 58 * k, 1541, 420 + 58 * k, "the trees back towards the end of the"));
  EXPECT_TRUE(_picture_text(page_of(1600, 1962, book)).empty());
}

TEST(FlowEmitter, GapsUpToSixAndTables) {
  ScopedEnv merge("ORVANTA_NOFLOWPARA", "1");
  ExportContext ctx;
  docx::Document doc;
  // med_h 40, step 60: 4.9 steps (294) give 4, 20 steps give 6, 0.99 none.
  auto page = page_of(2480, 3508, {line(100), line(140 + 294), line(474 + 1200), line(1714 + 59)});
  _emit_page_flow(ctx, doc, page);
  EXPECT_EQ(shape(doc), "p____p______pp");

  // A table without rows writes nothing; after a table the gap count restarts.
  docx::Document doc2;
  auto empty = std::make_shared<Table>();
  empty->top = 150;
  auto page2 = page_of(2480, 3508, {line(100), empty, table_at(300, 300, 1500, 400), line(3000)});
  _emit_page_flow(ctx, doc2, page2);
  EXPECT_EQ(shape(doc2), "pt_p");
  // A picture's bottom counts for the gap; order by (top, left).
  docx::Document doc3;
  auto page3 = page_of(2480, 3508, {line(500), pic_at(300, 100, 200, 200)});
  _emit_page_flow(ctx, doc3, page3);
  EXPECT_EQ(shape(doc3), "i___p");
}

TEST(PositionedEmitter, FramesTablesAndPictures) {
  ScopedEnv unify("ORVANTA_NOFONTUNIFY", "1");
  ExportContext ctx;
  docx::Document doc;
  auto l = line(600, 50);
  auto t = table_at(300, 1000, 1500, 1200);
  auto pic = pic_at(300, 1500, 1, 300);
  auto page = page_of(2480, 3508, {l, t, pic});
  _emit_page_positioned(ctx, doc, page);
  // An empty paragraph without a frame stands between the framed line and the
  // table, and the table's grid holds its columns' widths (an even split of
  // its 1200 px box: 2 in each).
  EXPECT_EQ(shape(doc), "p_t_i");
  EXPECT_FALSE(doc.body().paragraphs()[1].node().child("w:pPr").child("w:framePr"));
  std::vector<long> grid;
  for (auto g : doc.body_element().child("w:tbl").child("w:tblGrid").children("w:gridCol"))
    grid.push_back(g.attribute("w:w").as_int());
  EXPECT_EQ(grid, (std::vector<long>{2880, 2880}));
  auto frame = doc.body().paragraphs()[0].node().child("w:pPr").child("w:framePr");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame.attribute("w:y").as_int(), 2880);  // 600 px at 300 dpi
  auto sp = doc.body().paragraphs()[0].node().child("w:pPr").child("w:spacing");
  EXPECT_STREQ(sp.attribute("w:lineRule").value(), "exact");
  auto tbl = doc.body_element().child("w:tbl");
  auto pos = tbl.child("w:tblPr").child("w:tblpPr");
  EXPECT_EQ(pos.attribute("w:tblpX").as_int(), 1440);
  EXPECT_EQ(pos.attribute("w:tblpY").as_int(), 4800);
  auto pframe = doc.body().paragraphs().back().node().child("w:pPr").child("w:framePr");
  EXPECT_EQ(pframe.attribute("w:w").as_int(), 5);  // 1 px frame

  // No width: the page goes to the flow emitter.
  docx::Document doc2;
  auto page2 = page_of(0, 0, {line(100)});
  _emit_page_positioned(ctx, doc2, page2);
  EXPECT_FALSE(doc2.body().paragraphs()[0].node().child("w:pPr").child("w:framePr"));
}

}  // namespace
}  // namespace orvanta::pagemind
