#include <gtest/gtest.h>

#include "lines/line_min_gap.hpp"
#include "textlayer/gutter.hpp"

namespace orvanta::pagemind {
namespace {

WordRow row(double y0, double y1, std::vector<RowWord> words) { return WordRow{y0, y1, std::move(words)}; }

// A row of two words with a clean gap around x = 300 (left ends at 280, right starts at 320).
WordRow two_col(double y) { return row(y, y + 10, {{100, 280, "лево"}, {320, 500, "право"}}); }
WordRow prose(double y) { return row(y, y + 10, {{100, 500, "сплошная строка"}}); }

}  // namespace

TEST(Gutter, MinimumGap) {
  EXPECT_EQ(_line_min_gap(10), 20.0);
  EXPECT_EQ(_line_min_gap(13.3), 20.0);
  EXPECT_EQ(_line_min_gap(20), 30.0);
  EXPECT_EQ(_line_min_gap(0), 20.0);
}

TEST(Gutter, CleanSplit) {
  const std::vector<RowWord> ws{{10, 100, "a"}, {130, 200, "b"}};
  auto s = _split_at_gutter(ws, 110, 20);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->first.size(), 1u);
  EXPECT_EQ(s->second.size(), 1u);
  EXPECT_TRUE(_split_at_gutter(ws, 110, 30));   // gap equal to the minimum
  EXPECT_FALSE(_split_at_gutter(ws, 110, 31));
  EXPECT_FALSE(_split_at_gutter({{10, 100, "a"}, {100, 120, "x"}, {130, 200, "b"}}, 110, 5));  // crosses
  auto edges = _split_at_gutter({{100, 110, "l"}, {110, 130, "r"}}, 110, 0);
  ASSERT_TRUE(edges);
  EXPECT_EQ(edges->first[0].text, "l");
  EXPECT_EQ(edges->second[0].text, "r");
  EXPECT_FALSE(_split_at_gutter({{10, 100, "a"}, {20, 90, "b"}}, 110, 5));  // one side only
}

TEST(Gutter, SearchNeedsEnoughRowsAndTakesTheLeftmostBest) {
  std::vector<WordRow> five(5, two_col(0));
  EXPECT_FALSE(_detect_text_gutter(five, 1000));
  std::vector<WordRow> six{two_col(0), two_col(20), two_col(40), prose(60), prose(80), prose(100)};
  // Candidates from 280 to 719 step 3; a gap of 40 around 280..320 with a
  // 20 minimum: the leftmost candidate dividing all three rows is 280.
  const auto g = _detect_text_gutter(six, 1000);
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, 280.0);
  std::vector<WordRow> only_two{two_col(0), two_col(20), prose(40), prose(60), prose(80), prose(100)};
  EXPECT_FALSE(_detect_text_gutter(only_two, 1000));
  // 40 rows need 4 dividing rows, 39 need 3.
  std::vector<WordRow> forty(37, prose(0));
  for (int i = 0; i < 3; ++i) forty.push_back(two_col(10.0 * i));
  EXPECT_FALSE(_detect_text_gutter(forty, 1000));
  forty.pop_back();
  forty.push_back(two_col(50));
  forty.erase(forty.begin());
  EXPECT_TRUE(_detect_text_gutter(forty, 1000));
  // A zero width page tries the single candidate 0.
  EXPECT_FALSE(_detect_text_gutter(six, 0));
}

}  // namespace orvanta::pagemind
