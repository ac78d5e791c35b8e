// The sentences that tell the user about a damaged source file.
#include <gtest/gtest.h>

#include "driver/damage_notice.hpp"
#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {
namespace {

TEST(DamageNotice, OneSentencePerFile) {
  struct Case {
    DamageReport report;
    const char* want;  // nullptr: nothing to say
  };
  // A report: repaired, pages drawn from damaged data, unreadable pages, and
  // the page tree's claim with the pages found in it.
  const auto report = [](bool repaired, std::vector<int> damaged, std::vector<int> unreadable,
                         std::optional<long long> claim = std::nullopt, int found = 0) {
    DamageReport r;
    r.repaired = repaired;
    r.damaged = std::move(damaged);
    r.unreadable = std::move(unreadable);
    r.tree_claim = claim;
    r.pages_found = found;
    return r;
  };
  DamageReport too_large;
  too_large.too_large = {2};
  const Case cases[] = {
      {report(false, {}, {}), nullptr},
      // Problems while drawing a page of a file that was not repaired are the
      // noise of healthy files (an odd font): nothing to say.
      {report(false, {2}, {}), nullptr},
      {report(true, {}, {}), "Файл повреждён: PDF пришлось восстанавливать, часть его содержимого может быть потеряна."},
      {report(true, {2}, {}),
       "Файл повреждён: PDF пришлось восстанавливать, часть его содержимого может быть потеряна; страница 2 "
       "прочитана не полностью и может быть пустой."},
      {report(true, {2, 3, 6}, {4}),
       "Файл повреждён: PDF пришлось восстанавливать, часть его содержимого может быть потеряна; страницы 2, 3, 6 "
       "прочитаны не полностью и могут быть пустыми; страница 4 не читается — вместо неё пустая страница."},
      {report(false, {}, {1, 5}), "Файл повреждён: страницы 1, 5 не читаются — вместо них пустые страницы."},
      {report(false, {}, {}, 2147483647, 1),
       "Файл повреждён: список страниц испорчен — найдено страниц: 1 (заявлено: 2147483647)."},
      {report(true, {}, {3}, 3, 4),
       "Файл повреждён: PDF пришлось восстанавливать, часть его содержимого может быть потеряна; список страниц "
       "испорчен — найдено страниц: 4 (заявлено: 3); страница 3 не читается — вместо неё пустая страница."},
      // A page too large to read is no damage: it has a sentence of its own.
      {too_large, nullptr},
  };
  for (const auto& c : cases) {
    const auto got = damage_notice(c.report);
    if (!c.want) {
      EXPECT_FALSE(got) << *got;
    } else {
      ASSERT_TRUE(got) << c.want;
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST(DamageNotice, PagesTooLargeAndFramesLeftUnread) {
  DamageReport r;
  EXPECT_FALSE(too_large_notice(r));
  r.too_large = {2};
  EXPECT_EQ(too_large_notice(r), "Страница 2 слишком велика для распознавания — вместо неё страница с пометкой.");
  r.too_large = {2, 4};
  EXPECT_EQ(too_large_notice(r), "Страницы 2, 4 слишком велики для распознавания — вместо них страницы с пометкой.");
  const LayoutPage p = too_large_page(2, 1e6, 2834.65);
  ASSERT_EQ(p.elements.size(), 1u);
  EXPECT_EQ(element_as<Paragraph>(p.elements[0])->text,
            "[Страница 2 слишком велика для распознавания: 352,8 × 1,0 м]");

  EXPECT_EQ(frames_notice(2), "В файле 2 кадра — распознан только первый.");
  EXPECT_EQ(frames_notice(5), "В файле 5 кадров — распознан только первый.");
  EXPECT_EQ(frames_notice(21), "В файле 21 кадр — распознан только первый.");
}

TEST(DamageNotice, UnreadablePageKeepsItsPlaceAndSize) {
  const LayoutPage p = unreadable_page(4, 612, 792);
  EXPECT_EQ(p.page_number, 4);
  EXPECT_EQ(p.width_px, 2550);
  EXPECT_EQ(p.height_px, 3300);
  ASSERT_EQ(p.elements.size(), 1u);
  EXPECT_EQ(element_as<Paragraph>(p.elements[0])->text, "[Страница 4 не читается: файл повреждён]");
  EXPECT_EQ(unreadable_page(1).width_px, 2480);  // size unknown: an A4 sheet
}

}  // namespace
}  // namespace orvanta::pagemind
