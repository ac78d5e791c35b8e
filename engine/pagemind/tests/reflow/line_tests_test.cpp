// Contents lines, list-item starts and the join of line texts.
#include "reflow/line_tests.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanta::pagemind {
namespace {

TEST(FlowJoinText, HyphenAndSpaceRules) {
  struct Case {
    std::string prev, nxt, want;
  };
  const std::vector<Case> cases = {
      {"распо-", "ложен", "расположен"},
      {"распо\u2010", "ложен", "расположен"},         // U+2010 hyphen
      {"распо-", "Ложен", "распо- Ложен"},            // capital: the hyphen stays
      {"распо\u2013", "ложен", "распо\u2013 ложен"},  // en dash is no hyphen
      {"распо\u00ad", "ложен", "распо\u00ad ложен"},  // nor the soft hyphen
      {"1990-", "е годы", "1990е годы"},              // only the next text's start is tested
      {"сказано -", "так", "сказано так"},            // a free-standing hyphen goes too
      {"конец  ", "   начало", "конец начало"},
      {"конец\u00a0\t", "\u3000начало", "конец начало"},
      {"word-", "1st", "word- 1st"},  // a digit is not lower-case
      {"word-", "(see", "word- (see"},
      {"Ende-", "ßtraße", "Endeßtraße"},  // ß has the Lowercase property
      {"", "  начало  ", "начало  "},
      {" \t ", "начало", "начало"},
      {"  конец  ", "", "  конец"},
      {"конец", " \u00a0 ", "конец"},
      {"", "", ""},
      {"-", "да", "да"},
      {"--", "да", "-да"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(_flow_join_text(c.prev, c.nxt), c.want) << "'" << c.prev << "' + '" << c.nxt << "'";
}

TEST(IsTocLine, DottedOrEllipsisLeaders) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Введение.......5", true},
      {"Глава 1 …… 12", true},
      {"Итого....", true},
      {"Раздел ··•· 7", true},  // dots, middle dots and bullets mix
      {"Введение...5", false},
      {"Введение . . . . 5", false},
      {"Примечание…", false},
      {"Так...…", false},
      {"", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(_is_toc_line(text), want) << text;
}

TEST(StartsNewItem, NumberedLetteredAndBulletedItems) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1. Общие положения", true},
      {"2.3.1 Порядок", true},
      {"1.2.3.4. Текст", true},
      {"IV. Заключение", true},
      {"а) Текст", true},
      {"b) Text", true},
      {"12. «Название»", true},
      {"   3 Раздел", true},
      {"\u00a0\u20037.\u00a0Пункт", true},  // any white space, no-break space after the marker
      {"C. Text", true},                    // any of I, V, X, L, C counts
      {"٣. Пункт", true},                   // a digit of any script
      {"2.2. — Заказчик обязан:", true},
      {"3 – Раздел", true},
      {"2.2. — заказчик", false},
      {"1) Текст", false},
      {"1.Текст", false},
      {"2024 Год", false},
      {"1.2.3.4.5 Текст", false},
      {"а) текст", false},
      {"ё) Текст", false},
      {"12 мм", false},
      {"3.5 кг", false},
      {"Л. Текст", false},
      {"IVXLCI. Текст", false},  // six letters
      {"— текст", true},
      {"- 5", true},
      {"• Пункт", true},
      {"* x", true},
      {"-текст", false},
      {"—   ", false},
      {"", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(_starts_new_item(text), want) << text;
}

TEST(FlowPatterns, WhiteSpaceIsTheDocumentedSet) {
  // U+001C..U+001F count as white space; U+200B (zero width) does not.
  EXPECT_TRUE(
      _starts_new_item("\x1c"
                       "1. Пункт"));
  EXPECT_TRUE(
      _starts_new_item("-\x1f"
                       "x"));
  EXPECT_FALSE(_starts_new_item("-\u200bx"));
  EXPECT_EQ(_flow_join_text("a\x1d",
                            "\x1e"
                            "b"),
            "a b");
}

}  // namespace
}  // namespace orvanta::pagemind
