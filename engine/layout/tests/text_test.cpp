#include <gtest/gtest.h>

#include "orvanta/layout/text.hpp"

using namespace orvanta;

TEST(Text, CountsCodePointsAndClasses) {
  EXPECT_EQ(text::length("Привет, мир"), 11u);
  EXPECT_EQ(text::substr("Привет", 2, 3), "иве");
  EXPECT_EQ(text::strip("\u00a0 Счёт №5\t\n"), "Счёт №5");
  EXPECT_EQ(text::lower("ЁЛКА Ab"), "ёлка ab");
  EXPECT_EQ(text::upper("ёлка"), "ЁЛКА");
  EXPECT_EQ(text::count_alnum("А1-б2 №"), 4u);
  EXPECT_EQ(text::split_ws("  раз  два\u2003три "), (std::vector<std::string>{"раз", "два", "три"}));
  EXPECT_TRUE(text::is_digit(U'٣'));  // Arabic-Indic three
  EXPECT_FALSE(text::is_letter(U'№'));
}

TEST(Text, InvalidUtf8BecomesReplacementCharacter) {
  const std::string bad = "a\xff" "b";
  EXPECT_EQ(text::length(bad), 3u);
  EXPECT_EQ(text::to_utf8(text::to_u32(bad)), "a\xEF\xBF\xBD" "b");
}
