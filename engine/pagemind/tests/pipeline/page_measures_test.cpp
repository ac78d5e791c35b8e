// The benches' count of words the page lost against its own Tesseract pass:
// a misreading of the pass is no word the page lost.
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

}  // namespace
}  // namespace orvanta::pagemind
