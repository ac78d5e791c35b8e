// The lines of a positioned page moved onto a few common sizes.
#include "positioned/unify_page.hpp"

#include <gtest/gtest.h>

#include "page_fixtures.hpp"
#include "positioned/line_size.hpp"
#include "positioned/room.hpp"

namespace orvanta::pagemind {
namespace {

using namespace sizetest;

// Widths come from the character estimate: at 300 dpi one character is
// 0.52 x p x 300 / 72 = 2.1667 x p pixels at p points.
class UnifyPage : public ::testing::Test {
 protected:
  ScopedEnv nofont_{"ORVANTA_NOFONT", "1"};
  ScopedEnv unify_{"ORVANTA_NOFONTUNIFY", std::nullopt};
};

// Lines 200 px apart, 100 px tall (24 pt free) and 1000 px wide, so that each
// comes out of the first pass at its own size.
LayoutPage spaced(const std::vector<double>& sizes) {
  std::vector<Element> els;
  for (size_t k = 0; k < sizes.size(); ++k) {
    const int top = 200 + 200 * static_cast<int>(k);
    els.push_back(line("строка", 100, top, 1100, top + 100, sizes[k]));
  }
  return page_of(els);
}

std::optional<double> unify(LayoutPage& page) {
  return _unify_page_fonts(page, 300, _vertical_room(page.elements));
}

TEST_F(UnifyPage, BodyGroupAndUpperGroup) {
  auto page = spaced({11.6, 12.2, 11.9, 12.4, 6.5, 12.0, 18.0, 17.0});
  EXPECT_EQ(unify(page), 12.0);
  EXPECT_EQ(sizes_of(page), (std::vector<double>{12, 12, 12, 12, 12, 12, 17, 17}));
  for (const auto& el : page.elements) {
    const auto p = element_as<Paragraph>(el);
    EXPECT_TRUE(p->font_unified);
    EXPECT_EQ(p->fit_w_px, 1460.0);  // the frame: 1000 + 400 + 60
  }
}

TEST_F(UnifyPage, LineRefusedAtTheBodySizeFormsItsOwnGroup) {
  auto page = spaced({11.6, 12.2, 11.9, 12.4, 6.5, 12.0, 18.0, 17.0});
  // Ten characters in a 141 px box with a table right against it: they fit at
  // 6.5 pt but would shrink to 7.2 pt at 12 (below 12 - 3).
  auto narrow = para_at(page, 4);
  narrow->text = "абвгдежзий";
  narrow->right = 241;
  page.elements.push_back(table_at(241, narrow->top, 600, narrow->bottom));
  EXPECT_EQ(unify(page), 12.0);
  EXPECT_DOUBLE_EQ(narrow->font_pt, 6.0);
  EXPECT_EQ(narrow->fit_w_px, 141.0);
  EXPECT_TRUE(narrow->font_unified);
}

TEST_F(UnifyPage, DominantSizeTiesGoToTheFirstAndGroupsSpanThreePoints) {
  auto tie = spaced({10, 12, 12, 10, 14, 14});
  EXPECT_EQ(unify(tie), 10.0);

  // Rest 14, 16, 17 | 17.5: targets 14 (three-way tie, smallest) and 18.
  auto groups = spaced({10, 10, 10, 10, 14, 16, 17, 17.5});
  EXPECT_EQ(unify(groups), 10.0);
  EXPECT_EQ(sizes_of(groups), (std::vector<double>{10, 10, 10, 10, 14, 14, 14, 18}));
}

TEST_F(UnifyPage, AllLinesOfOneSizeGrowToItsRoundedValue) {
  auto page = spaced({11.6, 11.6, 11.6, 11.6, 11.6, 11.6});
  EXPECT_EQ(unify(page), 12.0);
  EXPECT_EQ(sizes_of(page), (std::vector<double>(6, 12)));
}

TEST_F(UnifyPage, PitchCapFromTheRoomBelow) {
  // Lines 40 px apart, 60 px tall: the room with factor 0.25 is 40 px, a cap
  // of 9.6 x 1.25 = 12 pt. The last line has nothing below and no cap.
  auto make = [](double size) {
    std::vector<Element> els;
    for (int k = 0; k < 6; ++k)
      els.push_back(line("строка", 100, 200 + 40 * k, 1100, 260 + 40 * k, size));
    return page_of(els);
  };
  const std::vector<std::optional<int>> no_room(6);
  auto twelve = make(12);
  EXPECT_EQ(_unify_page_fonts(twelve, 300, no_room), 12.0);
  for (const auto& el : twelve.elements) EXPECT_TRUE(element_as<Paragraph>(el)->font_unified);

  auto thirteen = make(13);
  EXPECT_EQ(_unify_page_fonts(thirteen, 300, no_room), 13.0);
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_FALSE(para_at(thirteen, k)->font_unified) << k;
    EXPECT_FALSE(para_at(thirteen, k)->fit_w_px) << k;
  }
  EXPECT_TRUE(para_at(thirteen, 5)->font_unified);
}

TEST_F(UnifyPage, FreeHeightFromTheRoomBelow) {
  // Box 50 px, room 40: 37 px free = 8.88 pt, the first-pass size.
  auto make = [] {
    std::vector<Element> els;
    for (int k = 0; k < 6; ++k)
      els.push_back(line("строка", 100, 200 + 300 * k, 1100, 250 + 300 * k, 12));
    return page_of(els);
  };
  auto forty = make();
  EXPECT_EQ(_unify_page_fonts(forty, 300, std::vector<std::optional<int>>(6, 40)), 9.0);
  // The box height does not hold the common size down: 9 pt although 8.88 free.
  EXPECT_DOUBLE_EQ(para_at(forty, 0)->font_pt, 9.0);

  auto two = make();  // 1 px free: MIN_FONT_PT
  EXPECT_EQ(_unify_page_fonts(two, 300, std::vector<std::optional<int>>(6, 2)), 6.0);
  auto fifty = make();  // room not below the box height: the box counts
  EXPECT_EQ(_unify_page_fonts(fifty, 300, std::vector<std::optional<int>>(6, 50)), 12.0);
}

TEST_F(UnifyPage, CandidateMayFallUpToThreePointsBelowTheTarget) {
  for (const auto& [box_w, accepted] :
       std::vector<std::pair<int, bool>>{{195, true}, {192, false}}) {
    auto page = spaced({12, 12, 12, 12, 12, 12});
    auto narrow = para_at(page, 2);
    narrow->text = "абвгдежзий";  // 260 px at 12 pt
    narrow->right = 100 + box_w;
    narrow->font_unified = true;  // so a refusal is not retried in a group
    page.elements.push_back(table_at(narrow->right, narrow->top, 900, narrow->bottom));
    if (accepted) {  // 12 x 195 / 260
      ASSERT_DOUBLE_EQ(_positioned_line_pt(*narrow, 12, 24, box_w, 400, 300), 9.0);
    }
    EXPECT_EQ(unify(page), 12.0);
    if (accepted) {
      EXPECT_DOUBLE_EQ(narrow->font_pt, 9.0);
      EXPECT_EQ(narrow->fit_w_px, double(box_w));
    } else {
      EXPECT_DOUBLE_EQ(narrow->font_pt, 12.0);
      EXPECT_FALSE(narrow->fit_w_px);
    }
  }
}

TEST_F(UnifyPage, ShortLastLineIsFittedToTheRoomOnItsRight) {
  auto page = spaced({12, 12, 12, 12, 12, 10});
  auto last = para_at(page, 5);
  last->right = 230;  // "строка" is 130 px at 10 pt, 156 at 12
  EXPECT_EQ(unify(page), 12.0);
  EXPECT_DOUBLE_EQ(last->font_pt, 12.0);
  EXPECT_EQ(last->fit_w_px, 242.0);  // its frame: 130 + 52 + 60
}

TEST_F(UnifyPage, SwitchAndMinimumLeaveThePageAlone) {
  auto five = spaced({11, 12, 13, 12, 12});
  five.elements.push_back(line(" ", 100, 2000, 1100, 2100, 12));
  five.elements.push_back(table_at(100, 2200, 1100, 2400));
  EXPECT_EQ(unify(five), std::nullopt);
  EXPECT_EQ(sizes_of(five), (std::vector<double>{11, 12, 13, 12, 12, 12}));
  EXPECT_FALSE(para_at(five, 0)->font_unified);

  ScopedEnv off("ORVANTA_NOFONTUNIFY", "1");
  auto six = spaced({11, 12, 13, 12, 12, 12});
  EXPECT_EQ(unify(six), std::nullopt);
  EXPECT_EQ(sizes_of(six), (std::vector<double>{11, 12, 13, 12, 12, 12}));
  EXPECT_FALSE(para_at(six, 0)->font_unified);
}

TEST_F(UnifyPage, ShortRoomListFails) {
  auto page = spaced({12, 12, 12, 12, 12, 12});
  EXPECT_THROW(_unify_page_fonts(page, 300, std::vector<std::optional<int>>(3)), std::out_of_range);
}

}  // namespace
}  // namespace orvanta::pagemind
