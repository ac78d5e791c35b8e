// Running headers and footers: found on most pages, taken out, handed back once.
#include <gtest/gtest.h>

#include "../docx/test_support.hpp"
#include "writer/writer.hpp"

namespace orvanta::pagemind {
namespace {

using testing::ScopedEnv;

ParagraphPtr line(std::string text, int top, int bottom) {
  auto p = std::make_shared<Paragraph>();
  p->text = std::move(text);
  p->top = top;
  p->bottom = bottom;
  return p;
}

LayoutPage page(int h = 1000) {
  LayoutPage p;
  p.height_px = h;
  return p;
}

TEST(RunningBlocks, KeyNormalisation) {
  EXPECT_EQ(_norm_run_text("  ООО  «Ромашка»\n Отчёт "), "ооо «ромашка» отчёт");
  EXPECT_EQ(_norm_run_text(""), "");
}

TEST(RunningBlocks, BandsAndRequiredPages) {
  // Centre 120 is in the top band, 880 in the bottom band, 121 and 879 in neither.
  std::vector<LayoutPage> pages(2, page());
  for (auto& p : pages) {
    p.elements = {line("Организация Ромашка", 110, 130), line("Строка в середине тела", 111, 131),
                  line("Конфиденциально всегда", 870, 890), line("Нижняя строка не в поле", 869, 889)};
  }
  // Only the exact centres 120 and 880 qualify: the other two lines are 121 and 879.
  auto [head, foot] = _detect_running_blocks(pages);
  ASSERT_EQ(head.size(), 1u);
  ASSERT_EQ(foot.size(), 1u);
  EXPECT_EQ(head[0]->text, "Организация Ромашка");
  EXPECT_EQ(foot[0]->text, "Конфиденциально всегда");
  for (const auto& p : pages) EXPECT_EQ(p.elements.size(), 2u);
}

TEST(RunningBlocks, PageShareAndSwitch) {
  auto make = [](int n, int with, int zero_h) {
    std::vector<LayoutPage> pages;
    for (int i = 0; i < n; ++i) {
      LayoutPage p = page(i < zero_h ? 0 : 1000);
      p.elements.push_back(line("Тело страницы " + std::to_string(i), 500, 520));
      if (i < with + zero_h) p.elements.push_back(line("ООО Ромашка, отчёт", 20, 40));
      pages.push_back(std::move(p));
    }
    return pages;
  };
  auto ten6 = make(10, 6, 0);
  EXPECT_EQ(_detect_running_blocks(ten6).first.size(), 1u);
  auto ten5 = make(10, 5, 0);
  EXPECT_TRUE(_detect_running_blocks(ten5).first.empty());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ten5[i].elements.size(), 2u);
  // A zero-height page counts in the document but gives no candidates: 3 of 5 needed.
  auto five = make(5, 2, 1);
  EXPECT_TRUE(_detect_running_blocks(five).first.empty());
  auto five3 = make(5, 3, 1);
  EXPECT_EQ(_detect_running_blocks(five3).first.size(), 1u);
  auto one = make(1, 1, 0);
  EXPECT_TRUE(_detect_running_blocks(one).first.empty());
  ScopedEnv off("ORVANTA_NORUNNING", "1");
  auto again = make(10, 10, 0);
  EXPECT_TRUE(_detect_running_blocks(again).first.empty());
  EXPECT_EQ(again[0].elements.size(), 2u);
}

TEST(RunningBlocks, CaseSpacingDuplicatesOrderAndMiddleCopies) {
  std::vector<LayoutPage> pages(3, page());
  auto first = line("ОТЧЁТ  за год", 50, 60);
  pages[0].elements = {first, line("отчёт за год", 70, 80), line("Отчёт за год", 500, 510)};
  pages[1].elements = {line("Отчёт за  ГОД", 50, 60), line("Второй колонтитул", 30, 40)};
  pages[2].elements = {line("Второй колонтитул", 10, 20)};
  auto [head, foot] = _detect_running_blocks(pages);
  ASSERT_EQ(head.size(), 2u);
  EXPECT_EQ(head[0]->text, "Второй колонтитул");  // top 30 sorts before 50
  EXPECT_EQ(head[1].get(), first.get());
  ASSERT_EQ(pages[0].elements.size(), 1u);
  EXPECT_EQ(element_as<Paragraph>(pages[0].elements[0])->top, 500);
  EXPECT_TRUE(pages[1].elements.empty());
  EXPECT_TRUE(foot.empty());
  // A page number changes from page to page and short lines are no candidates.
  std::vector<LayoutPage> numbered(3, page());
  for (int i = 0; i < 3; ++i)
    numbered[i].elements = {line("Страница " + std::to_string(i + 1) + " из 3", 950, 970),
                            line(std::to_string(i), 980, 990)};
  EXPECT_TRUE(_detect_running_blocks(numbered).second.empty());
}

}  // namespace
}  // namespace orvanta::pagemind
