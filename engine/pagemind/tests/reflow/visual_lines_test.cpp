// Visual lines of a flowing stretch: grouping by overlap, cutting at wide gaps.
#include "reflow/visual_lines.hpp"

#include <gtest/gtest.h>

#include "../positioned/page_fixtures.hpp"

namespace orvanta::pagemind {
namespace {

using sizetest::line;

// top..bottom and left..right, as the cases are written.
ParagraphPtr el(int top, int bottom, int left, int right, std::string text = "Текст") {
  return line(std::move(text), left, top, right, bottom);
}

// Each record's items, by their left edges.
std::vector<std::vector<int>> lefts(const std::vector<FlowVisualLine>& lines) {
  std::vector<std::vector<int>> out;
  for (const auto& l : lines) {
    out.emplace_back();
    for (const auto& p : l.items) out.back().push_back(p->left);
  }
  return out;
}

using Lefts = std::vector<std::vector<int>>;

TEST(FlowVisualLines, EmptyAndSingle) {
  EXPECT_TRUE(_flow_visual_lines({}).empty());
  auto a = el(100, 130, 50, 400);
  const auto one = _flow_visual_lines({a});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].y0, 100);
  EXPECT_EQ(one[0].y1, 130);
  EXPECT_EQ(one[0].row_y, 100);
  ASSERT_EQ(one[0].items.size(), 1u);
  EXPECT_EQ(one[0].items[0], a);  // the caller's own element
}

TEST(FlowVisualLines, OverlapThreshold) {
  // 20 px high, overlapping by 9 (0.45 x 20): one line; by 8: two; touching: two.
  EXPECT_EQ(lefts(_flow_visual_lines({el(100, 120, 0, 50), el(111, 131, 60, 100)})),
            (Lefts{{0, 60}}));
  EXPECT_EQ(lefts(_flow_visual_lines({el(100, 120, 0, 50), el(112, 132, 60, 100)})),
            (Lefts{{0}, {60}}));
  EXPECT_EQ(lefts(_flow_visual_lines({el(100, 120, 0, 50), el(120, 140, 60, 100)})),
            (Lefts{{0}, {60}}));
  // A flat element joins nothing and nothing joins it.
  EXPECT_EQ(lefts(_flow_visual_lines(
                {el(100, 120, 0, 50), el(110, 110, 60, 100), el(110, 110, 120, 130)})),
            (Lefts{{0}, {60}, {120}}));
  // A looser tolerance joins what the default keeps apart.
  EXPECT_EQ(lefts(_flow_visual_lines({el(100, 120, 0, 50), el(112, 132, 60, 100)}, 0.3)),
            (Lefts{{0, 60}}));
}

TEST(FlowVisualLines, FirstLineWinsAndLinesGrow) {
  // The third overlaps the second by 40 but joins the first (20 >= 0.45 x 40).
  const auto first =
      _flow_visual_lines({el(100, 120, 0, 50), el(100, 150, 60, 100), el(100, 140, 110, 150)});
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(lefts(first), (Lefts{{0, 110}, {60}}));
  EXPECT_EQ(first[0].y1, 140);
  EXPECT_EQ(first[1].row_y, 100);

  // The line spans 100..140 once the second joins; the third (121..141) joins it.
  EXPECT_EQ(lefts(_flow_visual_lines(
                {el(100, 120, 0, 50), el(100, 140, 60, 100), el(121, 141, 110, 150)})),
            (Lefts{{0, 60, 110}}));
}

TEST(FlowVisualLines, WideGapsCutUnlessTheTextContinues) {
  // 20 px high: a gap of 32 (1.6 x 20) joins, 33 cuts.
  EXPECT_EQ(lefts(_flow_visual_lines({el(100, 120, 0, 100), el(100, 120, 132, 300)})),
            (Lefts{{0, 132}}));
  EXPECT_EQ(lefts(_flow_visual_lines({el(100, 120, 0, 100), el(100, 120, 133, 300)})),
            (Lefts{{0}, {133}}));
  // Overlapping pieces always stay together.
  EXPECT_EQ(lefts(_flow_visual_lines({el(100, 120, 0, 100), el(100, 120, 90, 300)})),
            (Lefts{{0, 90}}));

  const std::vector<std::pair<std::string, bool>> far_texts = {
      {"  продолжение", true}, {", и далее", true},  {"— сказал он", true}, {"\u00a0»", true},
      {"ёлка", true},          {"and more", true},   {"Новое", false},      {"2024", false},
      {"(скобка", false},      {"«Кавычки»", false}, {"", false},           {"   ", false},
      {"Émile", false},        {"éclair", false},  // only a-z, а-я and ё continue
  };
  for (const auto& [text, joins] : far_texts) {
    const auto out = _flow_visual_lines({el(100, 120, 0, 100), el(100, 120, 900, 1000, text)});
    EXPECT_EQ(out.size(), joins ? 1u : 2u) << "'" << text << "'";
  }
}

TEST(FlowVisualLines, GapIsMeasuredFromTheMemberAddedLast) {
  const auto out = _flow_visual_lines(
      {el(100, 120, 0, 500), el(100, 120, 10, 20), el(100, 120, 100, 200, "Столбец")});
  EXPECT_EQ(lefts(out), (Lefts{{0, 10}, {100}}));
  EXPECT_EQ(out[1].row_y, 100);
}

TEST(FlowVisualLines, RecordsWithTheSameRowAreOrderedByLeft) {
  // The tall element fails the overlap test and opens a second line with the
  // same row_y; the far capitalised piece is cut from the first line.
  const auto out = _flow_visual_lines(
      {el(100, 110, 500, 590, "Дата"), el(100, 300, 20, 40), el(100, 110, 0, 50)});
  EXPECT_EQ(lefts(out), (Lefts{{0}, {20}, {500}}));
  EXPECT_EQ(out[2].y0, 100);
  EXPECT_EQ(out[2].y1, 110);
}

TEST(FlowVisualLines, ReadingOrderAndEveryElementOnce) {
  // Two printed lines delivered as fragments in shuffled order.
  auto a1 = el(200, 240, 100, 900, "Вторая строка");
  auto a2 = el(202, 240, 930, 1800, "продолжение");
  auto b1 = el(100, 140, 100, 1000, "Первая строка");
  auto b2 = el(101, 141, 1030, 1800, "Конец");
  const auto out = _flow_visual_lines({a2, b2, a1, b1});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].items, (std::vector<ParagraphPtr>{b1, b2}));
  EXPECT_EQ(out[1].items, (std::vector<ParagraphPtr>{a1, a2}));
  EXPECT_EQ(out[1].y0, 200);
  EXPECT_EQ(out[1].row_y, 200);
}

}  // namespace
}  // namespace orvanta::pagemind
