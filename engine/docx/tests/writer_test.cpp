// The writer's documents in memory: styles, paragraphs, runs, property order,
// text cleaning, pictures, sections, headers and footers.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "orvanta/docx/docx.hpp"

namespace orvanta::docx {
namespace {

// Lists the element children in document order. Tests compare this whole list, so a missing,
// doubled or misplaced element fails them.
std::vector<std::string> child_names(pugi::xml_node n) {
  std::vector<std::string> out;
  // Text nodes and comments are skipped, so stray whitespace cannot disturb an order check.
  for (auto c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) out.emplace_back(c.name());
  return out;
}

// Encodes a plain one-colour image in memory, so the picture tests need no file on disk.
std::vector<std::uint8_t> png_of(int w, int h) {
  // cv::Mat takes rows before columns, hence h before w; swapped, the 120 x 60 picture would come
  // out upright.
  cv::Mat m(h, w, CV_8UC3, cv::Scalar(30, 120, 200));
  std::vector<std::uint8_t> buf;
  cv::imencode(".png", m, buf);
  return buf;
}

TEST(DocxStyles, BuiltInStylesAreFoundByNameAndMissingOnesFail) {
  Document doc;
  EXPECT_EQ(doc.style_id("Normal"), "Normal");
  EXPECT_EQ(doc.style_id("Heading 1"), "Heading1");
  // The lookup takes a name, not an id: "heading 3" in lower case still gives "Heading3".
  EXPECT_EQ(doc.style_id("heading 3"), "Heading3");
  EXPECT_EQ(doc.style_id("List Bullet"), "ListBullet");
  EXPECT_EQ(doc.style_id("List Number"), "ListNumber");
  EXPECT_EQ(doc.style_id("Table Grid", "table"), "TableGrid");
  // A table style is no paragraph style.
  EXPECT_THROW(doc.style_id("Table Grid"), StyleNotFound);
  EXPECT_THROW(doc.style_id("Heading 7"), StyleNotFound);
  // has_style answers false for an unknown name, where style_id throws.
  EXPECT_FALSE(doc.has_style("Заголовок"));
  // Written as try and catch because the message is checked too: it has to name the style that was
  // asked for. FAIL() is reached only if nothing was thrown.
  try {
    doc.style_id("Quote");
    FAIL();
  } catch (const StyleNotFound& e) {
    EXPECT_NE(std::string(e.what()).find("Quote"), std::string::npos);
  }
  // The list styles carry their numbering, and the numbering draws their
  // marks: a bullet, a dash, a long dash.
  for (const auto& [style, mark] :
       {std::pair{"List Bullet", "•"}, std::pair{"List Dash", "–"}, std::pair{"List Em Dash", "—"}}) {
    // The mark is two steps away from the style: its numId selects a w:num, whose abstractNumId
    // selects the w:abstractNum holding the drawn text.
    auto node = doc.style_node(style);
    const std::string num_id = node.child("w:pPr").child("w:numPr").child("w:numId").attribute("w:val").value();
    const auto numbering = doc.numbering_xml().child("w:numbering");
    std::string abstract_id;
    for (auto n = numbering.child("w:num"); n; n = n.next_sibling("w:num"))
      if (num_id == n.attribute("w:numId").value())
        abstract_id = n.child("w:abstractNumId").attribute("w:val").value();
    // pugixml gives an empty string for anything absent, so a break anywhere in the chain so far
    // ends here, with the style's name in the output.
    ASSERT_FALSE(abstract_id.empty()) << style;
    std::string drawn;
    for (auto a = numbering.child("w:abstractNum"); a; a = a.next_sibling("w:abstractNum"))
      if (abstract_id == a.attribute("w:abstractNumId").value())
        drawn = a.child("w:lvl").child("w:lvlText").attribute("w:val").value();
    EXPECT_EQ(drawn, mark) << style;
  }
}

TEST(DocxParagraphs, PropertiesStandInSchemaOrderWhateverTheCallOrder) {
  Document doc;
  auto p = doc.add_paragraph();
  // The calls run in the order jc, spacing, pStyle, nearly the reverse of the order expected
  // below, so simply appending each element would fail.
  p.set_alignment("center");
  p.set_line_spacing(1.0);
  p.set_style("Heading 2");
  // A frame added afterwards still goes behind the style reference.
  add_property(p.pPr(), "w:framePr");
  EXPECT_EQ(child_names(p.pPr()),
            (std::vector<std::string>{"w:pStyle", "w:framePr", "w:spacing", "w:jc"}));
  EXPECT_EQ(p.style_id(), "Heading2");

  auto r = p.add_run("x");
  r.set_size_pt(9.5);
  r.set_italic(false);
  r.set_bold(true);
  r.set_font("Arial");
  EXPECT_EQ(child_names(r.rPr()), (std::vector<std::string>{"w:rFonts", "w:b", "w:i", "w:sz"}));
  // w:sz counts half points: 9.5 pt is stored as 19, which is why halves of a point can be set.
  EXPECT_STREQ(r.rPr().child("w:sz").attribute("w:val").value(), "19");
  // Switching italic off writes an explicit 0 instead of dropping the element, so it can override
  // an italic style. Switching bold on writes the bare element with no value.
  EXPECT_STREQ(r.rPr().child("w:i").attribute("w:val").value(), "0");
  EXPECT_FALSE(r.rPr().child("w:b").attribute("w:val"));
  // The text was there before any property was set, yet w:rPr has to be the run's first child.
  EXPECT_EQ(child_names(r.node()), (std::vector<std::string>{"w:rPr", "w:t"}));

  // place_property repairs an element inserted by hand at the wrong place.
  auto jc = p.pPr().child("w:jc");
  // The copy is made at the front, ahead of w:pStyle, before the original goes, so place_property
  // has to carry it past all the others.
  auto moved = p.pPr().prepend_copy(jc);
  p.pPr().remove_child(jc);
  place_property(p.pPr(), moved);
  EXPECT_EQ(child_names(p.pPr()).back(), "w:jc");
}

TEST(DocxParagraphs, BodyBlocksStayBeforeTheSectionProperties) {
  Document doc;
  doc.add_paragraph("one");
  doc.add_table(1, 1);
  doc.add_paragraph("two");
  // w:sectPr has to remain the body's last child, so blocks are inserted in front of it and not
  // appended.
  EXPECT_EQ(child_names(doc.body_element()),
            (std::vector<std::string>{"w:p", "w:tbl", "w:p", "w:sectPr"}));
  // The table between the two paragraphs does not count as one.
  EXPECT_EQ(doc.body().paragraphs().size(), 2u);
  EXPECT_EQ(doc.body().paragraphs()[1].text(), "two");
}

TEST(DocxParagraphs, SavingClosesBodiesAndCellsWithAParagraph) {
  Document doc;
  auto t = doc.add_table(1, 1);
  auto cell = t.cell(0, 0);
  // Taking out the cell's own paragraph leaves the nested table as its last block, which the
  // format does not allow. The body ends in a table as well, so one save has to repair both.
  cell.element().remove_child(cell.element().child("w:p"));
  cell.add_table(1, 1);
  // The repair is made in the live tree, so it can be checked here without reading the bytes back.
  doc.to_bytes();
  EXPECT_EQ(child_names(doc.body_element()), (std::vector<std::string>{"w:tbl", "w:p", "w:sectPr"}));
  EXPECT_EQ(child_names(cell.element()), (std::vector<std::string>{"w:tcPr", "w:tbl", "w:p"}));
  // Nothing is added where a paragraph already ends the block.
  doc.to_bytes();
  EXPECT_EQ(child_names(doc.body_element()), (std::vector<std::string>{"w:tbl", "w:p", "w:sectPr"}));
}

TEST(DocxText, ForbiddenCharactersNeverReachTheXml) {
  // The literal is cut into pieces because a hex escape swallows every hex digit after it: "\x0bc"
  // would be one escape. The zero byte is added as a char, since a C string would end at it.
  const std::string bad = std::string("a") + '\0' + "b\x01\x0b" + "c\x1f" + "d\tе\r\n\xef\xbf\xbe" + "f";
  // Tab, CR and LF stay. NUL, 01, 0B, 1F and the noncharacter U+FFFE are dropped without a
  // replacement mark.
  EXPECT_EQ(xml_clean(bad), "abcd\tе\r\nf");
  // Bytes that are not UTF-8 become the replacement character.
  EXPECT_EQ(xml_clean("x\xff" "y"), "x\xef\xbf\xbdy");
  // A surrogate encoded as UTF-8 is no character.
  EXPECT_EQ(xml_clean("x\xed\xa0\x80y"), "x\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdy");
  // The emoji takes four bytes in UTF-8 and lies beyond U+FFFF; cleaning must not take it for an
  // error.
  EXPECT_EQ(xml_clean("Привет, мир 😀"), "Привет, мир 😀");

  Document doc;
  auto r = doc.add_paragraph().add_run();
  r.add_text(bad);
  EXPECT_EQ(r.text(), "abcd\tе\r\nf");
  // Text put in through raw access is cleaned when the package is written.
  doc.add_paragraph().node().append_child("w:r").append_child("w:t").text().set("raw\x02text");
  const auto bytes = doc.to_bytes();
  EXPECT_GT(bytes.size(), 100u);
  // This reads the document, not the bytes: writing the package has cleaned the tree itself.
  EXPECT_EQ(doc.body().paragraphs()[1].text(), "rawtext");
}

TEST(DocxText, SetTextEncodesTabsAndLineBreaks) {
  Document doc;
  auto r = doc.add_paragraph().add_run();
  // set_text turns LF and CR LF alike into one w:br, so the CR is gone when the text is read back.
  // add_text kept it in the test above.
  r.set_text("a\tb\nc\r\nd");
  EXPECT_EQ(child_names(r.node()),
            (std::vector<std::string>{"w:t", "w:tab", "w:t", "w:br", "w:t", "w:br", "w:t"}));
  EXPECT_EQ(r.text(), "a\tb\nc\nd");
  // Leading and trailing spaces survive.
  auto r2 = doc.add_paragraph().add_run();
  r2.add_text("  x  ");
  EXPECT_STREQ(r2.node().child("w:t").attribute("xml:space").value(), "preserve");
  EXPECT_EQ(r2.text(), "  x  ");
}

TEST(DocxPictures, InlinePictureHasTheRequestedSizeAndItsOwnPart) {
  Document doc;
  const auto png = png_of(120, 60);
  EXPECT_EQ(png_size(png), std::make_pair(120, 60));
  auto r = doc.add_paragraph().add_run();
  r.add_picture(png, 1.5);
  auto ext = r.node().child("w:drawing").child("wp:inline").child("wp:extent");
  // Sizes are in EMU, 914400 to the inch: 1.5 in gives 1371600, and the height follows the
  // picture's 60:120 ratio to 685800.
  EXPECT_EQ(ext.attribute("cx").as_llong(), 1371600);
  EXPECT_EQ(ext.attribute("cy").as_llong(), 685800);
  const std::string rid =
      r.node().select_node(".//a:blip").node().attribute("r:embed").value();
  EXPECT_FALSE(rid.empty());
  // An explicit height wins over the aspect ratio.
  auto r2 = doc.add_paragraph().add_run();
  r2.add_picture(png, 1.0, 2.0);
  // 2.0 in x 914400 = 1828800; the ratio alone would have given 457200.
  EXPECT_EQ(r2.node().select_node(".//wp:extent").node().attribute("cy").as_llong(), 1828800);
  // Drawing ids are unique.
  EXPECT_NE(r.node().select_node(".//wp:docPr").node().attribute("id").as_int(),
            r2.node().select_node(".//wp:docPr").node().attribute("id").as_int());
  EXPECT_THROW(r2.add_picture({1, 2, 3}, 1.0), DocxError);
}

TEST(DocxSections, NewSectionKeepsThePageAndHeadersFollowTheFirst) {
  Document doc;
  auto first = doc.sections().at(0);
  first.set_page_size_twips(16838, 11906);
  first.set_orientation("landscape");
  first.set_margins_twips(720, 720, 720, 720);
  auto header = first.header();
  EXPECT_EQ(header.paragraphs().size(), 1u);
  header.paragraphs()[0].add_run("Шапка");
  EXPECT_TRUE(first.has_header());
  // Asked before the footer() call below, which gives the section its footer.
  EXPECT_FALSE(first.has_footer());
  first.footer().add_paragraph("Подвал");
  // Asking again gives the same header, not a second one.
  EXPECT_EQ(first.header().element(), header.element());

  doc.add_paragraph("page one");
  // Closes the section holding "page one"; what is added from here on belongs to the second
  // section.
  auto second = doc.add_section("nextPage");
  doc.add_paragraph("page two");
  const auto secs = doc.sections();
  ASSERT_EQ(secs.size(), 2u);
  // The closed section keeps its header; the new one inherits it.
  EXPECT_TRUE(secs[0].has_header());
  EXPECT_FALSE(secs[1].has_header());
  // The width set on the first section carries over to the new one.
  EXPECT_EQ(secs[1].page_width_twips(), 16838);
  EXPECT_STREQ(second.node().child("w:type").attribute("w:val").value(), "nextPage");
  // Section children in schema order.
  const auto names = child_names(secs[0].node());
  EXPECT_EQ(names.front(), "w:headerReference");
  EXPECT_LT(std::find(names.begin(), names.end(), "w:pgSz"),
            std::find(names.begin(), names.end(), "w:pgMar"));
}

}  // namespace
}  // namespace orvanta::docx
