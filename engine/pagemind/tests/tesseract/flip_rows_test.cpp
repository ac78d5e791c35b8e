/*
 * Checks two functions that work on already recognised words, so no picture is drawn and no
 * Tesseract run is needed. The first judges from word texts and scores whether a page's reading is
 * doubtful enough to suspect that the page is upside down. The second sorts word boxes into rows
 * by the height of their centres. Small builders make the words for both, and the expected values
 * sit right at the limits, so a slightly moved threshold turns a case over.
 */
#include <gtest/gtest.h>

#include "tesseract/flip.hpp"
#include "tesseract/word_rows.hpp"

namespace orvanta::pagemind {
namespace {

// The box is the same for every word built here, so the suspicion cases differ only in texts,
// scores and counts.
TessWord w(const std::string& text, double score) { return TessWord{{0, 0, 10, 10}, text, score, {}}; }

// `n` must not be negative: the cast would turn it into a huge count.
std::vector<TessWord> repeat(const std::string& text, double score, int n) {
  return std::vector<TessWord>(static_cast<size_t>(n), w(text, score));
}

// "книга" is word-like, while "дом" is a token that adds to the total without being word-like. At
// score 0.9 both are sure, so `mix(8, 17)` gives 25 tokens with 8 word-like ones.
std::vector<TessWord> mix(int wordy, int other, const std::string& other_text = "дом") {
  auto v = repeat("книга", 0.9, wordy);
  auto o = repeat(other_text, 0.9, other);
  v.insert(v.end(), o.begin(), o.end());
  return v;
}

// A reading escapes suspicion only by passing several tests at once: at least 25 tokens, enough
// word-like ones among them, and no more unsure words than sure ones.
TEST(TessFlip, SuspicionTable) {
  struct Case {
    const char* name;
    std::vector<TessWord> words;
    bool suspect;
  };
  // Both lists are taken by value, so calls can be nested to join three groups.
  auto with = [](std::vector<TessWord> v, std::vector<TessWord> more) {
    v.insert(v.end(), more.begin(), more.end());
    return v;
  };
  // Most rows hold 25 tokens, where 8 word-like ones (0.32) pass and 7 (0.28) do not; swapping the
  // group of 8 shows whether its text counts as word-like. Rows built on 24 tokens add one or more
  // doubtful entries, and the verdict shows whether these reach the 25th token. For the sure
  // share, 40 of 80 passes and 40 of 81 does not.
  const std::vector<Case> cases = {
      {"empty", {}, true},
      {"24 real words", repeat("библиотека", 0.95, 24), true},
      {"25 real words", repeat("библиотека", 0.95, 25), false},
      {"8 of 25 word-like", mix(8, 17), false},
      {"7 of 25 word-like", mix(7, 18), true},
      {"score 0.6 is a token", with(mix(7, 17), {w("слово", 0.6)}), false},
      {"score 0.59 is no token", with(mix(7, 17), {w("слово", 0.59)}), true},
      {"upper case counts", with(repeat("КНИГА", 0.9, 8), repeat("дом", 0.9, 17)), false},
      {"latin y is a vowel", with(repeat("rhythm", 0.9, 8), repeat("дом", 0.9, 17)), false},
      {"no vowel", with(repeat("бркдж", 0.9, 8), repeat("дом", 0.9, 17)), true},
      {"hyphen word is a token only", with(repeat("из-за", 0.9, 8), repeat("дом", 0.9, 17)), true},
      {"digits word is a token only", with(repeat("слово1", 0.9, 8), repeat("дом", 0.9, 17)), true},
      // A form's or an invoice's sure tokens are mostly numbers.
      {"amounts count as words", with(repeat("1 234,56", 0.9, 8), repeat("дом", 0.9, 17)), false},
      {"dates and numbered marks count",
       with(repeat("12.03.2024", 0.9, 4), with(repeat("№12)", 0.9, 4), repeat("дом", 0.9, 17))), false},
      {"digits among letters are no number", with(repeat("00'S6Z", 0.9, 8), repeat("дом", 0.9, 17)), true},
      {"doubled marks are no number", with(repeat("12..50", 0.9, 8), repeat("дом", 0.9, 17)), true},
      {"sure numbers among unsure words", with(repeat("2024", 0.9, 40), repeat("эивииен", 0.4, 41)), true},
      {"punctuation is no token", with(mix(24, 0), repeat("--", 0.99, 10)), true},
      {"one letter is no token", with(mix(24, 0), repeat("я", 0.99, 10)), true},
      {"text is not trimmed", with(mix(24, 0), {w(" книга ", 0.9)}), false},
      // Prose upside down reads as words of like letters, mostly unsurely.
      {"most words unsure", with(repeat("книга", 0.9, 40), repeat("эивииен", 0.4, 41)), true},
      {"half the words sure", with(repeat("книга", 0.9, 40), repeat("эивииен", 0.4, 40)), false},
  };
  for (const auto& c : cases) EXPECT_EQ(_flip_suspect(c.words), c.suspect) << c.name;
}

// Takes two corners, not a width and height; a word's centre is therefore halfway between `y1` and
// `y2`.
TessWord box(int x1, int y1, int x2, int y2, const std::string& text) {
  return TessWord{{x1, y1, x2, y2}, text, 0.9, {}};
}

std::vector<std::vector<std::string>> row_texts(const std::vector<WordRow>& rows) {
  std::vector<std::vector<std::string>> out;
  for (const auto& r : rows) {
    out.emplace_back();
    for (const auto& rw : r.words) out.back().push_back(rw.text);
  }
  return out;
}

// The limit between neighbouring centres is 0.6 of the median word height, and a gap equal to it
// still joins.
TEST(TessWordRows, GroupsByCentreAcrossThePage) {
  EXPECT_TRUE(_tess_words_to_rows({}).empty());

  const auto one = _tess_words_to_rows({box(5, 10, 50, 30, "одно")});
  // Stops the test here on a wrong count, since the lines below index the first row.
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].y0, 10);
  EXPECT_EQ(one[0].y1, 30);
  EXPECT_EQ(one[0].words[0].x0, 5);
  EXPECT_EQ(one[0].words[0].x1, 50);

  // Two columns at the same height share rows, left to right across the gutter.
  const auto cols = _tess_words_to_rows({box(900, 100, 1000, 120, "справа1"), box(100, 102, 200, 121, "слева1"),
                                         box(900, 150, 1000, 170, "справа2"), box(100, 151, 200, 170, "слева2")});
  EXPECT_EQ(row_texts(cols), (std::vector<std::vector<std::string>>{{"слева1", "справа1"}, {"слева2", "справа2"}}));
  // The row spans its words' extremes: the top comes from the right word, the bottom from the left
  // one.
  EXPECT_EQ(cols[0].y0, 100);
  EXPECT_EQ(cols[0].y1, 121);

  // Heights 20 and 30: median 25, limit 15. Centres 15 apart share a row...
  EXPECT_EQ(_tess_words_to_rows({box(0, 0, 10, 20, "а"), box(20, 10, 30, 40, "б")}).size(), 1u);
  // ... 15.5 apart do not.
  EXPECT_EQ(_tess_words_to_rows({box(0, 0, 10, 20, "а"), box(20, 11, 30, 40, "б")}).size(), 2u);
  // Heights 20, 21, 20, 21: median 20.5, limit 12.3, so centres 12.5 apart
  // split (the upper middle value 21 would keep them together).
  EXPECT_EQ(_tess_words_to_rows({box(0, 0, 9, 20, "а"), box(0, 12, 9, 33, "б"), box(0, 100, 9, 120, "в"),
                                 box(0, 200, 9, 221, "г")}).size(), 4u);

  // Zero heights use a median of 10: centres 6 apart chain into one row,
  // even when the row spans more than 6 in total.
  const auto flat = _tess_words_to_rows({box(0, 0, 5, 0, "а"), box(0, 6, 5, 6, "б"), box(0, 12, 5, 12, "в"),
                                         box(0, 19, 5, 19, "г")});
  // The gaps are 6, 6 and 7, each measured from the centre before it, so only the last one exceeds
  // the limit.
  EXPECT_EQ(row_texts(flat), (std::vector<std::vector<std::string>>{{"а", "б", "в"}, {"г"}}));

  // Equal centres never split; the stable sorts keep input order.
  const auto same = _tess_words_to_rows({box(50, 0, 60, 10, "x"), box(50, 0, 60, 10, "y"), box(10, 2, 20, 8, "z")});
  // "z" comes first for its left edge at 10; "x" and "y" tie at 50.
  EXPECT_EQ(row_texts(same), (std::vector<std::vector<std::string>>{{"z", "x", "y"}}));
}

}  // namespace
}  // namespace orvanta::pagemind
