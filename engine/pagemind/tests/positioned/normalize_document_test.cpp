// The document-wide size normalisation run once after recognition.
#include "positioned/normalize_document.hpp"

#include <gtest/gtest.h>

#include "orvanta/layout/helpers.hpp"
#include "page_fixtures.hpp"

namespace orvanta::pagemind {
namespace {

using namespace sizetest;

// Checks the pass that settles one body size for a whole document and decides which of its pages
// flow. Each test builds pages from hand-made lines, runs _normalize_document on them in place and
// reads back the sizes, flow and doc_normalized. The first tests cover the conditions that end the
// pass early and must leave the pages unchanged; the later ones cover the median, the target, the
// outliers and the flow decision. A document needs two pages and eight text paragraphs before the
// later rules show.
const std::string PROSE = "Текст договора излагается полностью и без сокращений в этой строке";

// One column of `n` prose lines 1700 px wide, tops 60 px apart.
LayoutPage prose_page(int n, double font_pt = 12.0, int width_px = 2480) {
  std::vector<Element> els;
  // The text has ten words, so an oversized line is set to the target unless a test gives it a
  // shorter text. At 1700 px the lines also exceed 0.45 x 2480 = 1116, wide enough for a page to
  // flow.
  for (int k = 0; k < n; ++k)
    els.push_back(line(PROSE, 300, 300 + 60 * k, 2000, 340 + 60 * k, font_pt));
  return page_of(els, width_px);
}

// Three rows of three blocks side by side: three wide gaps in one row.
LayoutPage two_column_page(double font_pt = 12.0) {
  std::vector<Element> els;
  for (int k = 0; k < 3; ++k) {
    const int top = 300 + 60 * k;
    els.push_back(line("левый", 100, top, 700, top + 40, font_pt));
    els.push_back(line("средний", 1100, top, 1500, top + 40, font_pt));
    els.push_back(line("правый", 1900, top, 2400, top + 40, font_pt));
  }
  return page_of(els);
}

std::vector<LayoutPage> doc_of(std::vector<LayoutPage> pages) { return pages; }

// Looks at doc_normalized alone, since a marked page may still stay positioned. An empty document
// passes.
bool all_marked(const std::vector<LayoutPage>& pages) {
  for (const auto& p : pages)
    if (!p.doc_normalized) return false;
  return true;
}
// Not the negation of all_marked: a document with only some pages marked fails both, and a flowing
// page fails here even when unmarked.
bool none_marked(const std::vector<LayoutPage>& pages) {
  for (const auto& p : pages)
    if (p.doc_normalized || p.flow) return false;
  return true;
}

// Clears the switch before each test, so a value left in the environment cannot end the pass
// early.
class DocNorm : public ::testing::Test {
 protected:
  ScopedEnv on_{"ORVANTA_NODOCNORM", std::nullopt};
};

TEST_F(DocNorm, EarlyEndsLeaveEverythingAsItWas) {
  std::vector<LayoutPage> none;
  _normalize_document(none);
  EXPECT_TRUE(none.empty());

  auto one = doc_of({prose_page(20, 16)});
  _normalize_document(one);
  EXPECT_TRUE(none_marked(one));
  EXPECT_EQ(sizes_of(one[0])[0], 16);

  // Seven text paragraphs in all (blank ones do not count) end the pass.
  auto seven = doc_of({prose_page(4, 16), prose_page(3, 16)});
  // If this blank line counted, the document would reach eight paragraphs and its sizes would drop
  // to 12.
  seven[1].elements.push_back(line("  ", 300, 900, 2000, 940, 16));
  _normalize_document(seven);
  EXPECT_TRUE(none_marked(seven));
  EXPECT_EQ(sizes_of(seven[0])[0], 16);

  auto eight = doc_of({prose_page(4, 16), prose_page(4, 16)});
  _normalize_document(eight);
  EXPECT_TRUE(all_marked(eight));
  EXPECT_EQ(sizes_of(eight[0])[0], 12);  // body 16 > 13.5: target 12

  // Twenty paragraphs on two pages meet the other conditions, so only the switch can hold the
  // sizes at 16.
  ScopedEnv off("ORVANTA_NODOCNORM", "да");
  auto switched = doc_of({prose_page(10, 16), prose_page(10, 16)});
  _normalize_document(switched);
  EXPECT_TRUE(none_marked(switched));
  EXPECT_EQ(sizes_of(switched[0])[0], 16);
}

TEST_F(DocNorm, TableAllowanceIsOnePerTwentyParagraphsButAtLeastOne) {
  struct Case {
    int paras;
    int tables;
    bool form;
    bool runs;
  };
  for (const auto& c : std::vector<Case>{{19, 2, false, false},
                                         {19, 1, false, true},
                                         {40, 2, false, true},
                                         {40, 3, false, false},
                                         {40, 3, true, false},
                                         {19, 2, true, false}}) {
    // An odd count is split without loss: 19 becomes 10 and 9. The allowance is paras / 20 with a
    // floor of one, so 19 allows one table and 40 allows two; ruled forms use up the same
    // allowance.
    auto doc = doc_of({prose_page(c.paras - c.paras / 2), prose_page(c.paras / 2)});
    for (int t = 0; t < c.tables; ++t)
      doc[1].elements.push_back(c.form ? Element(form_at(300, 3000, 900, 3100))
                                       : Element(table_at(300, 3000, 900, 3100)));
    _normalize_document(doc);
    EXPECT_EQ(all_marked(doc), c.runs) << c.paras << " paragraphs, " << c.tables << " tables";
  }
}

TEST_F(DocNorm, SingleColumnShare) {
  // 3 of 5 single-column pages (3 is not less than 0.6 x 5): the pass runs.
  auto three =
      doc_of({prose_page(6), prose_page(6), prose_page(6), two_column_page(), two_column_page()});
  _normalize_document(three);
  EXPECT_TRUE(all_marked(three));
  EXPECT_FALSE(three[3].flow);

  auto two = doc_of(
      {prose_page(6), prose_page(6), two_column_page(), two_column_page(), two_column_page()});
  _normalize_document(two);
  EXPECT_TRUE(none_marked(two));

  // A page with no text paragraph counts as single-column.
  auto pictures = doc_of({prose_page(6), page_of({table_at(100, 100, 900, 900)}), page_of({}),
                          two_column_page(), two_column_page()});
  // Three of five again: the prose page, the table-only page and the empty one. The single table
  // is within the allowance of one for 24 paragraphs.
  _normalize_document(pictures);
  EXPECT_TRUE(all_marked(pictures));
}

TEST_F(DocNorm, MedianBodySizeAndTarget) {
  auto doc = doc_of({prose_page(4), prose_page(4)});
  const double sizes[] = {10, 10, 11, 11, 11.5, 11.5, 12, 12};
  // The first four sizes go to page 0 and the rest to page 1, whose own medians are 10.5 and
  // 11.75. Across both pages the middle pair is 11 and 11.5, which gives 11.25.
  for (int k = 0; k < 8; ++k) para_at(doc[k / 4], k % 4)->font_pt = sizes[k];
  _normalize_document(doc);
  for (const auto& p : doc)
    for (double s : sizes_of(p)) EXPECT_DOUBLE_EQ(s, 11.25);
}

TEST_F(DocNorm, BandAndOutliersAroundALargeBody) {
  // Body 14: target 12, band 9.1..21.
  auto doc = doc_of({prose_page(10, 14), prose_page(10, 14)});
  auto& p = doc[0];
  // 20 is inside the band and takes the target. The four edited lines leave sixteen at 14, so the
  // median stays 14.
  para_at(p, 0)->font_pt = 20;
  // 24 is above 21 and the text has three words, so the line keeps its ratio to the body; the
  // result is still under the cap of 1.8 x 12 = 21.6.
  para_at(p, 1)->font_pt = 24, para_at(p, 1)->text = "Глава первая договора";
  para_at(p, 2)->font_pt = 30,
             para_at(p, 2)->text = "один два три четыре пять шесть семь восемь девять десять";
  para_at(p, 3)->font_pt = 9, para_at(p, 3)->text = "мелкий шрифт";
  _normalize_document(doc);
  EXPECT_DOUBLE_EQ(para_at(p, 0)->font_pt, 12);
  EXPECT_NEAR(para_at(p, 1)->font_pt, 12.0 * 24 / 14, 1e-9);  // 20.571...
  EXPECT_DOUBLE_EQ(para_at(p, 2)->font_pt, 12);               // 8 words or more
  EXPECT_NEAR(para_at(p, 3)->font_pt, 12.0 * 9 / 14, 1e-9);   // below the band
  EXPECT_DOUBLE_EQ(para_at(p, 4)->font_pt, 12);
}

TEST_F(DocNorm, OutliersHeldBetweenMinimumAndCap) {
  // Body 11: band 7.15..16.5.
  auto doc = doc_of({prose_page(10, 11), prose_page(10, 11)});
  // This line keeps the ten-word text and is scaled all the same: the limit of eight words
  // concerns only sizes above the band.
  para_at(doc[0], 0)->font_pt = 5;
  para_at(doc[0], 1)->font_pt = 30, para_at(doc[0], 1)->text = "Два слова";
  _normalize_document(doc);
  EXPECT_DOUBLE_EQ(para_at(doc[0], 0)->font_pt, 6);     // 11 x 5 / 11 raised to 6
  EXPECT_DOUBLE_EQ(para_at(doc[0], 1)->font_pt, 19.8);  // 1.8 x 11
  EXPECT_DOUBLE_EQ(para_at(doc[0], 2)->font_pt, 11);
}

TEST_F(DocNorm, SizelessParagraphsTakeNoPartInTheMedianAndGetTheTarget) {
  auto doc = doc_of({prose_page(5, 10), prose_page(5, 10)});
  // A zero treated as an outlier below the band would end at the floor of 6, not at the target of
  // 10.
  para_at(doc[1], 0)->font_pt = 0;
  para_at(doc[1], 1)->font_pt = 0;
  para_at(doc[1], 2)->font_pt = 0;
  _normalize_document(doc);
  for (const auto& p : doc)
    for (double s : sizes_of(p)) EXPECT_DOUBLE_EQ(s, 10);
}

TEST_F(DocNorm, TargetStepsDownAbove13Point5) {
  for (const auto& [body, target] :
       std::vector<std::pair<double, double>>{{13.5, 13.5}, {13.6, 12.0}}) {
    auto doc = doc_of({prose_page(5, body), prose_page(5, body)});
    _normalize_document(doc);
    EXPECT_DOUBLE_EQ(sizes_of(doc[1])[0], target) << body;
  }
}

TEST_F(DocNorm, TextLayerPageMovesTheMedianButKeepsItsSizes) {
  auto doc = doc_of({prose_page(6, 10), prose_page(9, 14)});
  // Without this page the median and the target would both be 10, so the 12 on the first page
  // shows that its sizes count.
  doc[1].text_layer = true;
  _normalize_document(doc);
  // Median of six 10s and nine 14s is 14: target 12 for the scanned page.
  for (double s : sizes_of(doc[0])) EXPECT_DOUBLE_EQ(s, 12);
  for (double s : sizes_of(doc[1])) EXPECT_DOUBLE_EQ(s, 14);
  EXPECT_TRUE(doc[1].flow);
  EXPECT_TRUE(doc[1].doc_normalized);
}

TEST_F(DocNorm, PlaceholderAndTitlePagesStayPositionedButAreResized) {
  auto title = page_of({line("ДОГОВОР", 1000, 400, 1480, 470, 20, "center"),
                        line("поставки", 1050, 500, 1430, 550, 16, "center"),
                        line("№ 15", 1150, 600, 1330, 650, 16, "center"),
                        line("г. Москва", 1100, 700, 1380, 750, 14, "center"),
                        line("2024", 1180, 800, 1300, 850, 14, "center")});
  auto doc = doc_of({title, prose_page(10, 10), placeholder_page(3), prose_page(10, 10)});
  _normalize_document(doc);
  EXPECT_TRUE(all_marked(doc));
  EXPECT_FALSE(doc[0].flow);
  EXPECT_TRUE(doc[1].flow);
  EXPECT_FALSE(doc[2].flow);
  EXPECT_TRUE(doc[3].flow);
  // Body 10 (median of 26 sizes), band 6.5..15: the title's 14 pt lines take
  // the target, its 16 and 20 pt lines are scaled with the body (1:1 here)
  // and held at 1.8 x 10.
  EXPECT_EQ(sizes_of(doc[0]), (std::vector<double>{18, 16, 16, 10, 10}));
  EXPECT_DOUBLE_EQ(sizes_of(doc[2])[0], 10);  // the placeholder is resized like any page
  EXPECT_EQ(para_at(doc[0], 0)->left, 1000);  // positions stay
}

TEST_F(DocNorm, BodyPageTests) {
  // A ruled form keeps its page positioned; an ordinary table does not.
  auto form = prose_page(10);
  form.elements.push_back(form_at(300, 2000, 2000, 2500));
  auto table = prose_page(40);
  // The table starts below the last prose line, which ends at 300 + 60 x 39 + 40 = 2680. Together
  // with the form it stays within the allowance of three for 68 paragraphs.
  table.elements.push_back(table_at(300, 2800, 2000, 3000));
  auto few = prose_page(5);
  auto narrow = prose_page(10);
  for (auto& el : narrow.elements) element_as<Paragraph>(el)->right = 1400;  // 1100 < 0.45 x 2480
  auto already = prose_page(3);
  already.flow = true;
  auto doc = doc_of({form, table, few, narrow, already});
  _normalize_document(doc);
  EXPECT_TRUE(all_marked(doc));
  EXPECT_FALSE(doc[0].flow);
  EXPECT_TRUE(doc[1].flow);
  EXPECT_FALSE(doc[2].flow);
  EXPECT_FALSE(doc[3].flow);
  EXPECT_TRUE(doc[4].flow);  // never cleared
}

TEST_F(DocNorm, PageWithoutWidthIsMeasuredAgainst2000) {
  auto doc = doc_of({prose_page(8), prose_page(8)});
  for (auto& page : doc)
    for (auto& el : page.elements) element_as<Paragraph>(el)->right = 1300;  // 1000 wide
  // Both pages have the same 1000 px lines, so only the missing width separates them: the limits
  // are 900 px and 1116 px.
  doc[0].width_px = 0;
  _normalize_document(doc);
  EXPECT_TRUE(doc[0].flow);   // 1000 >= 0.45 x 2000
  EXPECT_FALSE(doc[1].flow);  // 1000 < 0.45 x 2480
}

}  // namespace
}  // namespace orvanta::pagemind
