// A word read across the blank after an abbreviation's point ("д.2" for the
// printed "д. 2") is split where the ink shows the blank; a word printed
// without one stays whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvanta/layout/text.hpp"
#include "render_text.hpp"
#include "tesseract/line_parts.hpp"
#include "tesseract/word_blanks.hpp"

namespace orvanta::pagemind {
namespace {

TEST(WordBlanks, WhereAWordCouldHoldABlankAfterAPoint) {
  struct Case {
    const char* word;
    const char* left;  // nullptr: no cut
    const char* right;
  };
  for (const Case c : {Case{"д.2", "д.", "2"}, Case{"г.Москва", "г.", "Москва"}, Case{"ул.,", nullptr, nullptr},
                       Case{"1.5", nullptr, nullptr}, Case{"2,5", nullptr, nullptr},
                       Case{"28.08.2026", nullptr, nullptr}, Case{"А.В.", nullptr, nullptr},
                       Case{"д.", nullptr, nullptr}, Case{"Петров", nullptr, nullptr}}) {
    const auto cut = _abbreviation_cut(c.word);
    ASSERT_EQ(cut.has_value(), c.left != nullptr) << c.word;
    if (cut) EXPECT_EQ(*cut, std::make_pair(std::string(c.left), std::string(c.right))) << c.word;
  }
}

// An address line in a form's sans type, its house number printed after a
// blank ("д. 2") or right after the point ("д.2"), as the page's pass read
// it: the number and its abbreviation as one word.
TEST(WordBlanks, AWordReadAcrossABlankIsSplitWhereTheInkShowsIt) {
  for (const bool printed_blank : {true, false}) {
    SCOPED_TRACE(printed_blank ? "д. 2" : "д.2");
    const std::vector<std::string> printed = {"Санкт-Петербург,", "Невский", "пр.,", printed_blank ? "д. 2" : "д.2"};
    const int px = 40;
    testing::TextCanvas canvas(1400, 120, "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
    std::vector<TessWord> words;
    std::vector<std::string> read;
    int x = 40;
    const int baseline = 70;
    for (const std::string& w : printed) {
      canvas.draw(w, x, baseline, px);
      const int wd = canvas.measure(w, px);
      const std::string as_read = w == "д. 2" ? "д.2" : w;
      words.push_back({{x, baseline - 30, x + wd, baseline + 9}, as_read, 0.9, {1, 1, 1}});
      read.push_back(as_read);
      x += wd + canvas.measure(" ", px);
    }
    std::vector<const TessWord*> ptrs;
    for (const auto& w : words) ptrs.push_back(&w);
    std::vector<TessLine> lines{line_of_words(TessLine{}, ptrs)};
    ASSERT_EQ(lines[0].text, text::join(read, " "));

    _split_words_at_blanks(lines, words, canvas.image());
    const std::string want = printed_blank ? "Санкт-Петербург, Невский пр., д. 2" : "Санкт-Петербург, Невский пр., д.2";
    EXPECT_EQ(lines[0].text, want);
    ASSERT_EQ(words.size(), printed_blank ? 5u : 4u);
    if (printed_blank) {
      // The two words share the line and lie apart on it, each over its ink.
      EXPECT_EQ(words[3].text, "д.");
      EXPECT_EQ(words[4].text, "2");
      EXPECT_EQ(words[3].key, words[4].key);
      EXPECT_LT(words[3].box[2], words[4].box[0]);
      EXPECT_EQ(words[3].box[0], words[2].box[2] + canvas.measure(" ", px));
      EXPECT_TRUE(LineWords(words).of(lines[0]));
    }
  }
}

// A signature line's name between slashes, "/ И. И. Смирнов /", as a photo's
// pass read it: the first slash and the initial after it as one word "ГИ.".
// The slash's ink, a blank before the initial, splits it off. A capital "Г"
// printed there (upright, not leaning) stays the word's letter, and so does a
// slash printed right against the initial. A small letter read there, before
// small ones, is the word's own (in small type a "у" rises about as high
// and leans alike). A slash read as a slash but with the initial ("/П.") is
// split off by the blank alone.
TEST(WordBlanks, ASlashReadAsTheNextWordsFirstLetterIsSplitOff) {
  struct Case {
    const char* first;  // the merged word's ink as printed
    const char* read;   // and as read
    const char* want;
  };
  for (const Case c : {Case{"/ И.", "ГИ.", "/ И. И. Смирнов /"}, Case{"Г И.", "ГИ.", "ГИ. И. Смирнов /"},
                       Case{"/И.", "ГИ.", "ГИ. И. Смирнов /"}, Case{"/ слуги,", "услуги,", "услуги, И. Смирнов /"},
                       Case{"/ П.", "/П.", "/ П. И. Смирнов /"}, Case{"/П.", "/П.", "/П. И. Смирнов /"}}) {
    SCOPED_TRACE(c.first);
    const int px = 50;
    testing::TextCanvas canvas(1400, 120);
    std::vector<TessWord> words;
    int x = 40;
    const int baseline = 80;
    for (const std::string w : {std::string(c.first), std::string("И."), std::string("Смирнов"), std::string("/")}) {
      canvas.draw(w, x, baseline, px);
      const int wd = canvas.measure(w, px);
      const std::string as_read = w == c.first ? c.read : w;
      words.push_back({{x, baseline - 40, x + wd, baseline + 12}, as_read, 0.9, {1, 1, 1}});
      x += wd + canvas.measure(" ", px);
    }
    std::vector<const TessWord*> ptrs;
    for (const auto& w : words) ptrs.push_back(&w);
    std::vector<TessLine> lines{line_of_words(TessLine{}, ptrs)};
    _split_words_at_blanks(lines, words, canvas.image());
    EXPECT_EQ(lines[0].text, c.want);
    EXPECT_TRUE(LineWords(words).of(lines[0]));
  }
}

}  // namespace
}  // namespace orvanta::pagemind
