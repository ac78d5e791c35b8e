// Body size and typeface by vote, and the document styles built from them.
#include <gtest/gtest.h>

#include "../docx/test_support.hpp"
#include "writer/writer.hpp"

namespace orvanta::pagemind {
namespace {

// Every paragraph gets the same text, so the sizes and names on one page differ in votes but not
// in how much text they set.
LayoutPage page_of(std::vector<std::pair<double, std::string>> sizes_names, std::string text = "Текст") {
  LayoutPage pg;
  for (const auto& [pt, name] : sizes_names) {
    auto p = std::make_shared<Paragraph>();
    p->text = text;
    p->font_pt = pt;
    p->font_name = name;
    pg.elements.push_back(p);
  }
  return pg;
}

TEST(BodyFont, RoundingToOneDecimal) {
  // 10.25 and 10.75 are exact in binary, so these are true ties and go to the even digit, 10.2 and
  // 10.8.
  EXPECT_DOUBLE_EQ(_round1(10.25), 10.2);
  EXPECT_DOUBLE_EQ(_round1(10.75), 10.8);
  EXPECT_DOUBLE_EQ(_round1(10.5 * 1.35), 14.2);
  // 3.15 has no exact double and the nearest lies just below it, hence 3.1. The "after" spacing
  // for a 10.5 body in the style cases rests on this.
  EXPECT_DOUBLE_EQ(_round1(10.5 * 0.3), 3.1);
  EXPECT_DOUBLE_EQ(_round1(10.96), 11.0);
  EXPECT_DOUBLE_EQ(_round1(11.04), 11.0);
}

TEST(BodyFont, SizeVote) {
  EXPECT_DOUBLE_EQ(_body_font_pt({}), 12.0);
  EXPECT_DOUBLE_EQ(_body_font_pt({page_of({{11, ""}, {12, ""}, {12, ""}, {11, ""}})}), 11.0);
  // Size 0 is not left out of the vote: if it were, 11 would win with its one vote. The two zeros
  // count for the default, 12.
  EXPECT_DOUBLE_EQ(_body_font_pt({page_of({{0, ""}, {0, ""}, {11, ""}})}), 12.0);
  // Votes are pooled over pages after rounding: 10.96 and 11.04 both become 11.0, two votes
  // against one for 14.
  EXPECT_DOUBLE_EQ(_body_font_pt({page_of({{10.96, ""}}), page_of({{11.04, ""}, {14, ""}})}), 11.0);
  // Among equal counts the size that sets more text wins, wherever it stands.
  auto title_page = page_of({{13, ""}}, "План занятий");
  // One vote each, but 12 characters at 13 against 37 at 11, so the later paragraph decides.
  title_page.elements.push_back(page_of({{11, ""}}, "Группа первого курса, осенний семестр").elements[0]);
  EXPECT_DOUBLE_EQ(_body_font_pt({title_page}), 11.0);
  // Blank paragraphs and table cells do not vote.
  auto blank = page_of({{9, ""}, {9, ""}}, " \n ");
  auto t = std::make_shared<Table>();
  t->cell_paras.emplace();
  (*t->cell_paras)[{0, 0}] = {std::make_shared<Paragraph>()};
  blank.elements.push_back(t);
  EXPECT_DOUBLE_EQ(_body_font_pt({blank}), 12.0);
  EXPECT_EQ(_body_font_name({blank}), "Times New Roman");
}

TEST(BodyFont, NameVote) {
  EXPECT_EQ(_body_font_name({page_of({{12, ""}, {12, ""}})}), "Times New Roman");
  // Spaces around a name are cut before counting, which gives Arial two votes; uncut, each name
  // would have one.
  EXPECT_EQ(_body_font_name({page_of({{12, " Arial "}, {12, "Arial"}, {12, "Georgia"}})}), "Arial");
  EXPECT_EQ(_body_font_name({page_of({{12, "arial"}, {12, "Arial"}, {12, "Arial"}, {12, "arial"}})}),
            "arial");
}

TEST(DocStyles, HeadingAndListStylesFromBody) {
  const struct {
    // Headings are 1.35, 1.2 and 1.1 times the body, spacing 0.6 before and 0.3 after, rounded to
    // one decimal. For 10.5, 14.175 gives 14.2 and 11.55 gives 11.6.
    double body, h1, h2, h3, before, after;
  } cases[] = {{12, 16.2, 14.4, 13.2, 7.2, 3.6}, {10, 13.5, 12.0, 11.0, 6.0, 3.0},
               {14, 18.9, 16.8, 15.4, 8.4, 4.2}, {10.5, 14.2, 12.6, 11.6, 6.3, 3.1}};
  for (const auto& c : cases) {
    docx::Document doc;
    _configure_doc_styles(doc, c.body, "Arial");
    const double want[] = {c.h1, c.h2, c.h3};
    for (int i = 0; i < 3; ++i) {
      auto st = doc.style_node("Heading " + std::to_string(i + 1));
      auto rpr = st.child("w:rPr");
      // w:sz counts half-points in whole numbers: 16.2 pt is 32.4, stored as 32.
      EXPECT_EQ(rpr.child("w:sz").attribute("w:val").as_int(), static_cast<int>(docx::half_points(want[i])));
      EXPECT_STREQ(rpr.child("w:rFonts").attribute("w:ascii").value(), "Arial");
      EXPECT_TRUE(rpr.child("w:b"));
      EXPECT_STREQ(rpr.child("w:color").attribute("w:val").value(), "000000");
      auto sp = st.child("w:pPr").child("w:spacing");
      EXPECT_EQ(sp.attribute("w:before").as_int(), docx::pt_to_twips(c.before));
      EXPECT_EQ(sp.attribute("w:after").as_int(), docx::pt_to_twips(c.after));
      EXPECT_TRUE(st.child("w:pPr").child("w:keepNext"));
    }
    for (const char* name : {"List Bullet", "List Number"}) {
      auto st = doc.style_node(name);
      EXPECT_EQ(st.child("w:rPr").child("w:sz").attribute("w:val").as_int(),
                static_cast<int>(docx::half_points(c.body)));
      EXPECT_EQ(st.child("w:pPr").child("w:spacing").attribute("w:before").as_int(), 0);
      EXPECT_EQ(st.child("w:pPr").child("w:spacing").attribute("w:after").as_int(), 0);
    }
  }
}

TEST(DocStyles, MissingListNumberIsSkipped) {
  docx::Document doc;
  auto st = doc.style_node("List Number");
  st.parent().remove_child(st);
  // Without this check a removal that failed would let the test pass with the style still in
  // place.
  ASSERT_FALSE(doc.has_style("List Number"));
  _configure_doc_styles(doc, 12, "Arial");
  EXPECT_EQ(doc.style_node("List Bullet").child("w:rPr").child("w:sz").attribute("w:val").as_int(), 24);
  EXPECT_EQ(doc.style_node("Heading 1").child("w:rPr").child("w:sz").attribute("w:val").as_int(), 32);
}

}  // namespace
}  // namespace orvanta::pagemind
