// Contents lines, list-item starts and the join of line texts.
#include "reflow/line_tests.hpp"

#include <gtest/gtest.h>

#include "orvanta/layout/text.hpp"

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

// A hyphen at a line end is a compound word's own where the dictionary
// knows no word of the two halves joined, but knows the compound or both of
// its halves; a word merely broken there loses it.
TEST(KeepsLineEndHyphen, CompoundsKeepTheirHyphen) {
  const WordList words("контрольно\nизмерительных\nрасположен\nЮго-Западный\nприёма\nпередачи\n"
                       "приемопередатчик\nпо\nставок\nпоставок\n");
  const struct {
    std::u32string head, tail;
    bool kept;
  } cases[] = {
      {U"контрольно", U"измерительных", true},  // both halves are words
      {U"юго", U"западный", true},              // the compound itself, in another case
      {U"приема", U"передачи", true},           // "ё" read as "е"
      {U"приёмо", U"передатчик", false},        // the joined word is known
      {U"распо", U"ложен", false},              // a broken word
      {U"по", U"ставок", false},                // too short a half to tell
  };
  for (const auto& c : cases)
    EXPECT_EQ(_keeps_line_end_hyphen(c.head, c.tail, words), c.kept) << text::to_utf8(c.head);
  EXPECT_FALSE(_keeps_line_end_hyphen(U"контрольно", U"измерительных", WordList()));
}

// With the installed language data: the compounds of an office letter keep
// their hyphens, broken words lose theirs.
TEST(FlowJoinText, CompoundWordsKeepTheirHyphenAtALineEnd) {
  ASSERT_FALSE(tesseract_word_list().empty());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"заявок на поставку контрольно-|измерительных приборов", "заявок на поставку контрольно-измерительных приборов"},
      {"подписывать акты приёма-|передачи, а также", "подписывать акты приёма-передачи, а также"},
      {"товарно-|материальные ценности", "товарно-материальные ценности"},
      {"предприятие перехо-|дит на новую систему", "предприятие переходит на новую систему"},
      {"своевременную оп-|лату поставок", "своевременную оплату поставок"},
  };
  for (const auto& [lines, want] : cases) {
    const size_t bar = lines.find('|');
    EXPECT_EQ(_flow_join_text(lines.substr(0, bar), lines.substr(bar + 1)), want);
  }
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
