// Floating pictures: sheet, wrap mode, anchor paragraph and the wp:anchor.
#include <gtest/gtest.h>

#include "../docx/test_support.hpp"
#include "bands/bands.hpp"
#include "support.hpp"

namespace orvanta::pagemind {
namespace {

using namespace testing;

// Checks how a picture is pinned to its place on a written page. Pixel coordinates on the scan
// become offsets on an A4 sheet, whose orientation follows the page's width and height. The wrap
// mode depends on whether the picture overlaps a table and on the ORVANTA_PICWRAP environment
// variable, so tests that depend on the mode set it through ScopedEnv. _page_float_anchor first
// makes a tiny paragraph, and _float_picture then adds one run per picture to it, or returns false
// and adds none.
TEST(FloatPicture, SheetAndOverTable) {
  EXPECT_EQ(_flow_page_inches(page_of(2480, 3508, {})), (std::pair<double, double>{8.27, 11.69}));
  EXPECT_EQ(_flow_page_inches(page_of(3508, 2480, {})), (std::pair<double, double>{11.69, 8.27}));
  // A page of unknown size falls back to upright A4.
  EXPECT_EQ(_flow_page_inches(page_of(0, 0, {})), (std::pair<double, double>{8.27, 11.69}));

  auto t = table_at(500, 500, 900, 900);
  // This table has rows but no full box. The picture at 0,0 below must not count as lying over it,
  // although its top is 0.
  auto bare = std::make_shared<Table>();
  bare->rows = {{"x"}};
  bare->top = 0;
  auto page = page_of(2480, 3508, {t, bare});
  EXPECT_FALSE(_pic_over_table(*pic_at(400, 500, 100, 100), page));  // right edge 500 touches
  EXPECT_TRUE(_pic_over_table(*pic_at(401, 500, 100, 100), page));
  EXPECT_FALSE(_pic_over_table(*pic_at(0, 0, 100, 100), page));
  auto form = std::make_shared<FormTable>();
  // A form's extent comes from its grid lines, here 1000 to 1200 both ways, so a picture at
  // 1100,1100 lies inside.
  form->xs = {1000, 1200};
  form->ys = {1000, 1200};
  page.elements.push_back(form);
  EXPECT_TRUE(_pic_over_table(*pic_at(1100, 1100, 10, 10), page));
}

TEST(FloatPicture, WrapMode) {
  auto page = page_of(2480, 3508, {table_at(500, 500, 900, 900)});
  auto over = pic_at(600, 600, 50, 50), free = pic_at(0, 0, 50, 50);
  {
    ScopedEnv e("ORVANTA_PICWRAP", nullptr);
    EXPECT_EQ(_pic_wrap(over.get(), &page), "none");
    EXPECT_EQ(_pic_wrap(free.get(), &page), "square");
    // With neither picture nor page there is no table to test against, so the mode is square.
    EXPECT_EQ(_pic_wrap(), "square");
  }
  {
    // The value is matched without regard to case or the spaces around it, and it applies even to
    // a picture clear of tables.
    ScopedEnv e("ORVANTA_PICWRAP", "  Behind ");
    EXPECT_EQ(_pic_wrap(free.get(), &page), "behind");
    EXPECT_EQ(_pic_wrap(), "behind");
  }
  // A value that isn't a known mode is ignored, and the table test decides again.
  ScopedEnv e("ORVANTA_PICWRAP", "tight");
  EXPECT_EQ(_pic_wrap(over.get(), &page), "none");
}

TEST(FloatPicture, AnchorLayoutAndOffsets) {
  ScopedEnv e("ORVANTA_PICWRAP", nullptr);
  docx::Document doc;
  auto first = doc.add_paragraph("до страницы");
  auto anchor = _page_float_anchor(doc, first.node());
  EXPECT_EQ(first.node().next_sibling(), anchor.node());
  auto sp = anchor.node().child("w:pPr").child("w:spacing");
  // With the exact rule, w:line counts twentieths of a point, so 20 makes the anchor paragraph 1
  // pt high and it hardly moves the text.
  EXPECT_STREQ(sp.attribute("w:line").value(), "20");
  EXPECT_STREQ(sp.attribute("w:lineRule").value(), "exact");

  auto page = page_of(2480, 3508, {});
  auto pic = pic_at(248, 350, 496, 248);
  ASSERT_TRUE(_float_picture(doc, *pic, page, 300, anchor));
  auto a = anchor.node().child("w:r").child("w:drawing").child("wp:anchor");
  ASSERT_TRUE(a);
  EXPECT_FALSE(anchor.node().child("w:r").child("w:drawing").child("wp:inline"));
  std::vector<std::string> attrs;
  for (auto at : a.attributes()) attrs.emplace_back(at.name());
  EXPECT_EQ(attrs, (std::vector<std::string>{"distT", "distB", "distL", "distR", "simplePos", "relativeHeight",
                                             "behindDoc", "locked", "layoutInCell", "allowOverlap"}));
  // The schema fixes the order of these children, so the whole list is compared, not just their
  // presence.
  EXPECT_EQ(child_names(a), (std::vector<std::string>{"wp:simplePos", "wp:positionH", "wp:positionV", "wp:extent",
                                                      "wp:effectExtent", "wp:wrapSquare", "wp:docPr",
                                                      "wp:cNvGraphicFramePr", "a:graphic"}));
  // Offsets are in EMU, 914400 to the inch, cut to whole numbers: 248 of 2480 px is 0.827 in, or
  // 756208.
  EXPECT_EQ(a.child("wp:positionH").child("wp:posOffset").text().as_llong(),
            static_cast<long long>(248.0 / 2480 * 8.27 * 914400));
  EXPECT_EQ(a.child("wp:positionV").child("wp:posOffset").text().as_llong(),
            static_cast<long long>(350.0 / 3508 * 11.69 * 914400));
  // Box 1.654 x 0.8264 in, ratio 2: the width shrinks to twice the height.
  const double h_in = 248.0 / 3508 * 11.69;
  EXPECT_NEAR(a.child("wp:extent").attribute("cx").as_double(), 2 * h_in * 914400, 2);
  EXPECT_NEAR(a.child("wp:extent").attribute("cy").as_double(), h_in * 914400, 2);

  // A second picture joins the same anchor; a landscape page uses the wide sheet.
  auto land = page_of(3508, 2480, {});
  ASSERT_TRUE(_float_picture(doc, *pic_at(3000, 100, 100, 100), land, 300, anchor));
  auto runs = anchor.runs();
  ASSERT_EQ(runs.size(), 2u);
  auto a2 = runs[1].node().child("w:drawing").child("wp:anchor");
  EXPECT_EQ(a2.child("wp:positionH").child("wp:posOffset").text().as_llong(),
            static_cast<long long>(3000.0 / 3508 * 11.69 * 914400));
  EXPECT_EQ(a2.child("wp:positionV").child("wp:posOffset").text().as_llong(),
            static_cast<long long>(100.0 / 2480 * 8.27 * 914400));
}

TEST(FloatPicture, BehindNegativeOffsetsAndUnknownPage) {
  docx::Document doc;
  const size_t before = doc.body().paragraphs().size();
  // A page of zero width gives no scale. The call must fail before it makes an anchor of its own,
  // hence the paragraph count.
  EXPECT_FALSE(_float_picture(doc, *pic_at(0, 0, 10, 10), page_of(0, 3508, {}), 300));
  EXPECT_EQ(doc.body().paragraphs().size(), before);

  ScopedEnv e("ORVANTA_PICWRAP", "behind");
  // With no node to follow, the anchor goes first in the body.
  auto anchor = _page_float_anchor(doc, {});
  EXPECT_EQ(doc.body_element().first_child(), anchor.node());
  // Offsets left of or above the sheet are clamped to 0.
  auto pic = pic_at(-50, -20, 496, 1);
  ASSERT_TRUE(_float_picture(doc, *pic, page_of(2480, 3508, {}), 300, anchor));
  auto a = anchor.node().child("w:r").child("w:drawing").child("wp:anchor");
  EXPECT_STREQ(a.attribute("behindDoc").value(), "1");
  EXPECT_TRUE(a.child("wp:wrapNone"));
  EXPECT_EQ(a.child("wp:positionH").child("wp:posOffset").text().as_llong(), 0);
  EXPECT_EQ(a.child("wp:positionV").child("wp:posOffset").text().as_llong(), 0);
  // Box 1.654 x 0.1 in with ratio 496: 1.654 in wide, about 0.0033 in high.
  EXPECT_NEAR(a.child("wp:extent").attribute("cx").as_double() / 914400, 496.0 / 2480 * 8.27, 1e-4);
  // One pixel of height would map to 0.00333 in, so the box is raised to 0.1 in. Width then sets
  // the size; without that floor, height would, giving about 1.6528 in instead of 1.654, outside
  // the tolerance.
  EXPECT_NEAR(a.child("wp:extent").attribute("cy").as_double() / 914400, 496.0 / 2480 * 8.27 / 496, 1e-4);
}

// A picture that cannot be written leaves no half-made run behind, and the
// reason is noted on standard error (the worker's log) instead of vanishing.
TEST(FloatPicture, AnUnwritablePictureIsNotedAndLeavesNothing) {
  struct Case {
    const char* name;
    cv::Mat image;
  };
  const Case cases[] = {{"empty image", cv::Mat()}, {"two channels", cv::Mat(20, 30, CV_8UC2, cv::Scalar(1, 2))}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    docx::Document doc;
    auto anchor = _page_float_anchor(doc, {});
    auto pic = pic_at(120, 340, 30, 20);
    // Only the image is replaced; position and page stay valid, so the failure comes from the
    // pixels.
    pic->image = c.image;
    auto page = page_of(2480, 3508, {});
    page.page_number = 3;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(_float_picture(doc, *pic, page, 300, anchor));
    // This also ends the capture, which must happen before the next case starts another.
    const std::string noted = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(anchor.runs().empty());
    // rfind from position 0 matches only at the start, so the reason after the colon may vary.
    EXPECT_EQ(noted.rfind("[writer] picture at 120,340 of page 3 placed inline: ", 0), 0u) << noted;
  }
}

}  // namespace
}  // namespace orvanta::pagemind
