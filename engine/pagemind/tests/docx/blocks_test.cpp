// Element boxes, units, safe text, paragraphs, pictures, frames, floating
// tables, borders and margins.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "docx/blocks.hpp"
#include "test_support.hpp"

namespace orvanta::pagemind {
namespace {

using testing::child_names;

// cv::Mat takes rows before columns, so the height goes first. The position is not set here; a
// test that needs one sets left and top itself.
Picture picture(int w, int h, int dpi, std::string align = "left") {
  Picture p;
  p.image = cv::Mat(h, w, CV_8UC3, cv::Scalar(10, 200, 30));
  p.dpi = dpi;
  p.align = std::move(align);
  return p;
}

// The alignment is set explicitly and neither a style nor a font name is, so a paragraph built
// here takes its size, weight and slant as direct run formatting unless the test names a style.
Paragraph para(std::string text, double pt = 12.0) {
  Paragraph p;
  p.text = std::move(text);
  p.font_pt = pt;
  p.align = "left";
  return p;
}

// Searches the whole paragraph for the first wp:extent and gives its width and height in EMU,
// 914400 to the inch. A paragraph without a drawing gives {0, 0}, because a null pugixml node
// reads as zero.
std::pair<long, long> extent_of(const docx::Paragraph& p) {
  const auto e = p.node().select_node(".//wp:extent").node();
  return {e.attribute("cx").as_llong(), e.attribute("cy").as_llong()};
}

// Each kind of element yields its box as left, top, right, bottom in whole page pixels, passed
// either as the plain record or wrapped in an Element.
TEST(DocxUnits, ElementBoxes) {
  Table t;
  t.top = 55;
  // With no bbox set, a table still has a place on the page: a box of no width and no height at
  // its top.
  EXPECT_EQ(_elem_box(t), (BoxI{0, 55, 0, 55}));
  t.bbox = BoxI{10, 20, 30, 40};
  EXPECT_EQ(_elem_box(Element(std::make_shared<Table>(t))), (BoxI{10, 20, 30, 40}));
  auto pic = picture(40, 20, 300);
  pic.left = 100;
  pic.top = 50;
  // The far edges come from the image's own pixels, 100 + 40 and 50 + 20; the dpi plays no part.
  EXPECT_EQ(_elem_box(pic), (BoxI{100, 50, 140, 70}));
  FormTable ft;
  ft.xs = {12.5, 200, 400.2};
  ft.ys = {30.9, 88.1};
  // The outer grid edges lose their fractions instead of rounding: 30.9 gives 30, where rounding
  // would give 31. The middle edge at 200 does not matter.
  EXPECT_EQ(_elem_box(ft), (BoxI{12, 30, 400, 88}));
  auto p = para("x");
  p.left = -3;
  p.right = 9;
  // A left edge off the page is kept as it is, not clamped to 0.
  EXPECT_EQ(_elem_box(Element(std::make_shared<Paragraph>(p)))[0], -3);
}

// An inch is 1440 twips, so the value is px * 1440 / dpi. One pixel at 300 dpi is 4.8 and gives 5;
// the two ties show the rounding, 4.5 going down to 4 and 1.5 up to 2. A dpi of zero or less
// counts as 1, hence 10 * 1440 = 14400.
TEST(DocxUnits, PixelsToTwipsRoundHalfToEven) {
  struct Case {
    double px;
    int dpi;
    long want;
  } cases[] = {{300, 300, 1440}, {1, 300, 5},   {0.9375, 300, 4}, {0.3125, 300, 2},
               {-1, 300, -5},     {10, 0, 14400}, {10, -72, 14400}};
  for (const auto& c : cases) EXPECT_EQ(_px_to_twips(c.px, c.dpi), c.want) << c.px << "@" << c.dpi;
}

TEST(DocxUnits, SafeTextAndAlignment) {
  // The NUL is added as a char because a literal would end at it. The literals are split after
  // \x0b and \x7f because the d and e that follow are hex digits and would be read into the
  // escapes.
  const std::string in = std::string("a") + '\0' + "b\tc\x0b" + "d\x7f" + "e";
  EXPECT_EQ(_xml_safe(in), "ab\tcde");
  EXPECT_EQ(_xml_safe(""), "");
  // CR LF, U+0085 and U+00A0 pass unchanged, and so does Cyrillic.
  EXPECT_EQ(_xml_safe("x\r\ny\xc2\x85z\xc2\xa0й"), "x\r\ny\xc2\x85z\xc2\xa0й");
  // WordprocessingML calls justified text "both". The match is exact and case-sensitive, and a
  // name it does not know falls back to "left", so the written w:jc value is one Word accepts.
  EXPECT_EQ(detail::align_jc("justify"), "both");
  EXPECT_EQ(detail::align_jc("center"), "center");
  for (const char* other : {"", "middle", "Center", "centre"}) EXPECT_EQ(detail::align_jc(other), "left");
}

// A table cell must hold at least one paragraph, so a new one starts with an empty paragraph.
// Writing into that one avoids a blank line above the content; appending instead would leave it
// there.
TEST(DocxUnits, FreshParagraphReusesOnlyAnEmptyFirstParagraph) {
  docx::Document doc;
  auto cell = doc.add_table(1, 1).cell(0, 0);
  auto p = _fresh_para(cell, true);
  EXPECT_EQ(p, cell.paragraphs()[0]);
  EXPECT_EQ(cell.paragraphs().size(), 1u);
  // The run makes the first paragraph non-empty, so the same call with reuse now has to append.
  p.add_run("text");
  auto p2 = _fresh_para(cell, true);
  EXPECT_EQ(cell.paragraphs().size(), 2u);
  EXPECT_EQ(p2, cell.paragraphs()[1]);
  // Without reuse it always appends; on an empty body it always appends.
  auto cell2 = doc.add_table(1, 1).cell(0, 0);
  _fresh_para(cell2, false);
  EXPECT_EQ(cell2.paragraphs().size(), 2u);
  docx::Document empty;
  _fresh_para(empty.body(), true);
  EXPECT_EQ(empty.body().paragraphs().size(), 1u);
  // Empty first, text second: the first is reused.
  auto cell3 = doc.add_table(1, 1).cell(0, 0);
  // Reuse looks at the first paragraph alone: text further down does not stop it, and the result
  // then stands above that text.
  cell3.add_paragraph("second");
  EXPECT_EQ(_fresh_para(cell3, true), cell3.paragraphs()[0]);
}

// The text goes into one run, cut at each line feed into w:t pieces with w:br between them. Empty
// pieces are written too, so "A\n" ends in an empty w:t and "" still has one. Carriage returns and
// tabs stay inside the w:t.
TEST(DocxParagraph, TextPiecesBreaksAndDirectFormatting) {
  docx::Document doc;
  struct Case {
    std::string text;
    std::vector<std::string> run_children;
    std::string text_back;
  } cases[] = {
      {"A\nB", {"w:rPr", "w:t", "w:br", "w:t"}, "A\nB"},
      {"A\n", {"w:rPr", "w:t", "w:br", "w:t"}, "A\n"},
      {"", {"w:rPr", "w:t"}, ""},
      {"A\r\nB", {"w:rPr", "w:t", "w:br", "w:t"}, "A\r\nB"},
      {std::string("x") + '\0' + "y\tz\x0b", {"w:rPr", "w:t"}, "xy\tz"},
  };
  for (const auto& c : cases) {
    auto p = _render_paragraph(doc.body(), para(c.text));
    const auto runs = p.runs();
    ASSERT_EQ(runs.size(), 1u) << c.text;
    EXPECT_EQ(child_names(runs[0].node()), c.run_children) << c.text;
    EXPECT_EQ(runs[0].text(), c.text_back);
  }
  // Direct formatting: size, font, bold from is_heading, explicit italic off.
  auto el = para("Заголовок", 12);
  el.is_heading = true;
  el.font_name = "Arial";
  el.align = "justify";
  // The size argument wins over the element's 12 pt. w:sz counts half-points, so 9.5 pt is written
  // as 19.
  auto p = _render_paragraph(doc.body(), el, false, 9.5);
  auto rpr = p.runs()[0].rPr();
  EXPECT_EQ(child_names(rpr), (std::vector<std::string>{"w:rFonts", "w:b", "w:i", "w:sz"}));
  EXPECT_STREQ(rpr.child("w:sz").attribute("w:val").value(), "19");
  // w:b without a w:val means on, while off is written as an explicit 0, as the w:i check next to
  // it shows.
  EXPECT_FALSE(rpr.child("w:b").attribute("w:val"));
  EXPECT_STREQ(rpr.child("w:i").attribute("w:val").value(), "0");
  EXPECT_STREQ(p.pPr().child("w:jc").attribute("w:val").value(), "both");
  // Without a size argument the element's size holds; no font name, no w:rFonts.
  auto plain = _render_paragraph(doc.body(), para("x", 12));
  EXPECT_STREQ(plain.runs()[0].rPr().child("w:sz").attribute("w:val").value(), "24");
  EXPECT_FALSE(plain.runs()[0].rPr().child("w:rFonts"));
  EXPECT_STREQ(plain.runs()[0].rPr().child("w:b").attribute("w:val").value(), "0");
}

TEST(DocxParagraph, StyleGivesFormattingAndMissingStyleFallsBack) {
  docx::Document doc;
  auto el = para("Heading text", 20);
  el.style = "Heading 1";
  el.align = "center";
  el.italic = true;
  auto p = _render_paragraph(doc.body(), el);
  // The element names the style by its display name, but the paragraph must refer to it by its id,
  // which has no space.
  EXPECT_EQ(p.style_id(), "Heading1");
  EXPECT_EQ(child_names(p.pPr()), (std::vector<std::string>{"w:pStyle", "w:jc"}));
  // A head is as large as it was printed; its weight and face are the style's.
  EXPECT_EQ(child_names(p.runs()[0].rPr()), (std::vector<std::string>{"w:i", "w:sz"}));
  EXPECT_STREQ(p.runs()[0].rPr().child("w:sz").attribute("w:val").value(), "40");
  EXPECT_FALSE(p.runs()[0].rPr().child("w:i").attribute("w:val"));
  // Any other style gives the size itself.
  el.style = "List Bullet";
  EXPECT_EQ(child_names(_render_paragraph(doc.body(), el).runs()[0].rPr()), (std::vector<std::string>{"w:i"}));

  el.style = "No Such Style";
  el.italic = false;
  auto q = _render_paragraph(doc.body(), el);
  // An unknown name leaves no style reference behind, and size, weight and slant come back as
  // direct formatting, which a found style would have supplied in part.
  EXPECT_EQ(q.style_id(), "");
  EXPECT_EQ(child_names(q.runs()[0].rPr()), (std::vector<std::string>{"w:b", "w:i", "w:sz"}));

  // In a new cell with reuse the cell keeps one paragraph, holding the text.
  auto cell = doc.add_table(1, 1).cell(0, 0);
  _render_paragraph(cell, para("in cell"), true);
  ASSERT_EQ(cell.paragraphs().size(), 1u);
  EXPECT_EQ(cell.paragraphs()[0].text(), "in cell");
}

// The natural width is pixels over dpi. If it exceeds the cap, the cap replaces it and the height
// follows in proportion: 3000 px at 300 dpi is 10 in, cut to 6, so the height is 6 * 1000 / 3000 =
// 2 in. A cap wider than the picture changes nothing.
TEST(DocxPicture, ScanWidthCappedNeverEnlarged) {
  docx::Document doc;
  const long EMU = 914400;
  struct Case {
    int w, h, dpi;
    double cap;
    double want_w_in, want_h_in;
  } cases[] = {
      {1200, 600, 300, 6.0, 4.0, 2.0},   // 4 x 2 in as scanned
      {3000, 1000, 300, 6.0, 6.0, 2.0},  // 10 in capped to 6
      {1200, 600, 300, 2.5, 2.5, 1.25},
      {1200, 600, 300, 8.0, 4.0, 2.0},
      {100, 50, 0, 6.0, 6.0, 3.0},       // dpi 0 counts as 1: 100 in before the cap
  };
  for (const auto& c : cases) {
    auto p = _render_picture(doc.body(), picture(c.w, c.h, c.dpi), false, c.cap);
    const auto [cx, cy] = extent_of(p);
    // One EMU of slack covers the conversion from inches to whole units.
    EXPECT_NEAR(cx, c.want_w_in * EMU, 1) << c.w << "x" << c.h;
    EXPECT_NEAR(cy, c.want_h_in * EMU, 1) << c.w << "x" << c.h;
    EXPECT_FALSE(p.runs()[0].node().child("w:rPr"));
  }
  auto centred = _render_picture(doc.body(), picture(10, 10, 300, "center"));
  EXPECT_STREQ(centred.pPr().child("w:jc").attribute("w:val").value(), "center");
  auto odd = _render_picture(doc.body(), picture(10, 10, 300, "middle"));
  EXPECT_STREQ(odd.pPr().child("w:jc").attribute("w:val").value(), "left");

  auto cell = doc.add_table(1, 1).cell(0, 0);
  _render_picture(cell, picture(30, 30, 300), true);
  EXPECT_EQ(cell.paragraphs().size(), 1u);

  // The dispatcher: pictures at the default cap, paragraphs at their own size.
  auto big = std::make_shared<Picture>(picture(3000, 300, 300));
  // 3000 px at 300 dpi is 10 in, so the 6 in found here is the cap that applies when the caller
  // gives none.
  EXPECT_NEAR(extent_of(_render_block(doc.body(), big)).first, 6.0 * EMU, 1);
  auto text = std::make_shared<Paragraph>(para("block", 11));
  auto bp = _render_block(doc.body(), text);
  EXPECT_STREQ(bp.runs()[0].rPr().child("w:sz").attribute("w:val").value(), "22");
  // The dispatcher takes paragraphs and pictures; a table is refused with an exception instead of
  // being dropped silently.
  EXPECT_THROW(_render_block(doc.body(), std::make_shared<Table>()), std::invalid_argument);
}

TEST(DocxFrames, FrameAndFloatingTableAttributes) {
  docx::Document doc;
  // A frame width below 1 twip is raised to 1, for zero and negative widths alike.
  for (long w : {0L, -250L, 1L}) {
    auto p = doc.add_paragraph();
    _set_frame(p, 10, 20, w);
    EXPECT_STREQ(p.pPr().child("w:framePr").attribute("w:w").value(), "1");
  }
  auto p = doc.add_paragraph();
  _set_frame(p, -30, -40, 7200);
  auto f = p.pPr().child("w:framePr");
  std::vector<std::string> attrs;
  // Attributes are collected in the order they stand in the element, so the comparison checks
  // their order as well as their values. The negative x and y must come through unclamped.
  for (auto a = f.first_attribute(); a; a = a.next_attribute())
    attrs.push_back(std::string(a.name()) + "=" + a.value());
  EXPECT_EQ(attrs, (std::vector<std::string>{"w:w=7200", "w:hAnchor=page", "w:vAnchor=page",
                                             "w:x=-30", "w:y=-40", "w:wrap=none"}));
  EXPECT_EQ(child_names(p.pPr()), (std::vector<std::string>{"w:framePr"}));
  // With a style and an alignment the frame follows the style reference, as
  // the schema's order requires.
  auto styled = doc.add_paragraph();
  styled.set_alignment("center");
  styled.set_style("Heading 2");
  _set_frame(styled, 0, 0, 100);
  EXPECT_EQ(child_names(styled.pPr()), (std::vector<std::string>{"w:pStyle", "w:framePr", "w:jc"}));

  auto t = doc.add_table(1, 1);
  t.set_style("Table Grid");
  t.set_alignment("left");
  _set_table_position(t, -15, 300);
  // The schema fixes the order of table properties: the position and overlap go right after the
  // style, ahead of the width, although they were added last.
  EXPECT_EQ(child_names(t.tblPr()),
            (std::vector<std::string>{"w:tblStyle", "w:tblpPr", "w:tblOverlap", "w:tblW", "w:jc", "w:tblLook"}));
  attrs.clear();
  for (auto a = t.tblPr().child("w:tblpPr").first_attribute(); a; a = a.next_attribute())
    attrs.push_back(std::string(a.name()) + "=" + a.value());
  EXPECT_EQ(attrs, (std::vector<std::string>{"w:vertAnchor=page", "w:horzAnchor=page", "w:tblpX=-15",
                                             "w:tblpY=300", "w:leftFromText=0", "w:rightFromText=0",
                                             "w:topFromText=0", "w:bottomFromText=0"}));
  EXPECT_STREQ(t.tblPr().child("w:tblOverlap").attribute("w:val").value(), "never");
  auto plain = doc.add_table(1, 1);
  _set_table_position(plain, 0, 0, "margin");
  // Without a style reference to follow, the position becomes the first property. The fourth
  // argument replaces the default vertical anchor, the page.
  EXPECT_EQ(child_names(plain.tblPr()).at(0), "w:tblpPr");
  EXPECT_EQ(child_names(plain.tblPr()).at(1), "w:tblOverlap");
  EXPECT_STREQ(plain.tblPr().child("w:tblpPr").attribute("w:vertAnchor").value(), "margin");
}

TEST(DocxBorders, BorderlessTableCellBordersAndMargins) {
  docx::Document doc;
  auto t = doc.add_table(1, 2);
  t.set_style("Table Grid");
  // Borders already present must be replaced, not doubled; the repeated call below checks the same
  // for the function's own output. The table style goes too, or its grid lines could show through.
  docx::add_property(t.tblPr(), "w:tblBorders");
  _set_table_borderless(t);
  _set_table_borderless(t);
  const auto names = child_names(t.tblPr());
  EXPECT_EQ(names, (std::vector<std::string>{"w:tblW", "w:tblBorders", "w:tblLook"}));
  EXPECT_EQ(child_names(t.tblPr().child("w:tblBorders")),
            (std::vector<std::string>{"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}));
  for (auto b : t.tblPr().child("w:tblBorders").children())
    EXPECT_STREQ(b.attribute("w:val").value(), "nil");

  auto cell = t.cell(0, 0);
  _set_cell_borders(cell, true, false, true, false);
  // The first two flags answer for the top and right edges, the last two for the bottom and left.
  // The second call flips the middle two, so an edge left over from the first call would show in
  // the checks below.
  _set_cell_borders(cell, true, true, false, false);
  EXPECT_EQ(std::distance(cell.tcPr().children("w:tcBorders").begin(), cell.tcPr().children("w:tcBorders").end()), 1);
  auto b = cell.tcPr().child("w:tcBorders");
  EXPECT_EQ(child_names(b), (std::vector<std::string>{"w:top", "w:left", "w:bottom", "w:right"}));
  EXPECT_STREQ(b.child("w:top").attribute("w:val").value(), "single");
  // Border widths are in eighths of a point, so 4 is a half-point line.
  EXPECT_STREQ(b.child("w:top").attribute("w:sz").value(), "4");
  EXPECT_STREQ(b.child("w:top").attribute("w:color").value(), "000000");
  EXPECT_STREQ(b.child("w:left").attribute("w:val").value(), "nil");
  EXPECT_STREQ(b.child("w:bottom").attribute("w:val").value(), "nil");
  EXPECT_STREQ(b.child("w:right").attribute("w:val").value(), "single");
  cell.set_vertical_alignment("top");
  // The alignment was set after the borders and has to stand after them, as the schema orders cell
  // properties.
  EXPECT_EQ(child_names(cell.tcPr()), (std::vector<std::string>{"w:tcW", "w:tcBorders", "w:vAlign"}));

  _set_form_cell_margins(t);
  auto m = t.tblPr().child("w:tblCellMar");
  EXPECT_EQ(child_names(m), (std::vector<std::string>{"w:top", "w:left", "w:bottom", "w:right"}));
  // dxa means twentieths of a point: the default margins are 0.5 pt above and 1.8 pt at the left.
  EXPECT_STREQ(m.child("w:top").attribute("w:w").value(), "10");
  EXPECT_STREQ(m.child("w:left").attribute("w:w").value(), "36");
  EXPECT_STREQ(m.child("w:right").attribute("w:type").value(), "dxa");
  auto t2 = doc.add_table(1, 1);
  // The first number sets the side margins, the second those above and below; zero and negative
  // values are written as given.
  _set_form_cell_margins(t2, 0, -5);
  EXPECT_STREQ(t2.tblPr().child("w:tblCellMar").child("w:left").attribute("w:w").value(), "0");
  EXPECT_STREQ(t2.tblPr().child("w:tblCellMar").child("w:bottom").attribute("w:w").value(), "-5");
}

}  // namespace
}  // namespace orvanta::pagemind
