// The benches' count of words the page lost against its own Tesseract pass
// and of plain Tesseract's sure words a text keeps: a misreading of
// Tesseract's is no word the page lost; and their count of lines read twice.
#include <gtest/gtest.h>

#include "../support/page_measures.hpp"

namespace orvanta::pagemind {
namespace {

using namespace testing;

TEST(LostTokens, WordsThePassRanTogetherAreHeldByThePageApart) {
  LayoutPage p;
  for (const char* t : {"В том числе", "Сумма без учета НДС"}) {
    auto q = std::make_shared<Paragraph>();
    q->text = t;
    p.elements.emplace_back(q);
  }
  std::vector<TessWord> words;
  // Run together where the page has them apart; the second "Втом" has no
  // pair left; "томв" is not two neighbours in that order; "акциза" is not
  // on the page at all.
  for (const char* t : {"Втом", "числе", "Суммабез", "учетаНДС", "Втом", "томв", "акциза"})
    words.push_back(TessWord{{0, 0, 10, 10}, t, 0.9, {}});
  std::vector<std::string> lost;
  for (const auto& l : lost_tokens(words, p)) lost.push_back(l.token);
  EXPECT_EQ(lost, (std::vector<std::string>{"втом", "томв", "акциза"}));
}

PlainWord plain(const char* text, double conf, int line) {
  PlainWord w;
  w.text = text;
  w.conf = conf;
  w.line = {1, 1, line};
  return w;
}

TEST(SureWords, TesseractsMisreadingsOfWordEndsAreNoWordsLost) {
  // Our text, in its order.
  const auto ours =
      tokens("Акт приема-передачи автомобиля дополнительный В том числе гарантийный талон к договору купли-продажи");
  const std::vector<PlainWord> words = {
      plain("приема-передачи", 96, 1), plain("Акт", 97, 1),  // three letters: no sure word
      plain("ав", 90, 2),      plain("томобиля:", 92, 2),     // a word torn within a line
      plain("дополни-", 93, 2), plain("тельный", 95, 3),      // a word broken at the line's end
      plain("Втом", 89, 3),                                   // two words run together
      plain("числе", 60, 3),                                  // not sure
      plain("гарантийный", 97, 4), plain("паспорт", 96, 4),   // the second is not in our text
      plain("купли-", 93, 4),  plain("продажи", 97, 5),        // a compound broken at its hyphen
  };
  const SureWords s = sure_words_in(words, ours);
  EXPECT_EQ(s.all, 9);  // приема-передачи, томобиля, дополни, тельный, втом, гарантийный, паспорт, купли, продажи
  EXPECT_EQ(s.kept, 8);
  ASSERT_EQ(s.missing.size(), 1u);
  EXPECT_EQ(s.missing.front().first, "паспорт");
  // Our text running two words together keeps neither.
  const SureWords t = sure_words_in({plain("гарантийный", 97, 1), plain("талон", 97, 1)}, tokens("гарантийныйталон"));
  EXPECT_EQ(t.kept, 0);
}

TEST(RepeatedLines, ALineHeldMoreOftenThanReadWithAllItsWords) {
  const std::vector<std::vector<std::string>> lines = {tokens("заявление на отпуск"), tokens("прошу предоставить мне"),
                                                       tokens("отпуск на две недели")};
  // The first line twice; "на отпуск" again only as words of other lines
  // set side by side.
  const auto ours = tokens("заявление на отпуск заявление на отпуск прошу предоставить мне отпуск на две недели");
  EXPECT_EQ(repeated_lines(lines, ours), (std::vector<size_t>{0}));
  const auto reordered = tokens("заявление прошу предоставить мне на отпуск на две недели отпуск");
  EXPECT_TRUE(repeated_lines(lines, reordered).empty());
}

}  // namespace
}  // namespace orvanta::pagemind
