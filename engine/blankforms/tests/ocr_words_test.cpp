/*
 * Checks the path from Tesseract's TSV output to page words in two steps. The first parses the
 * table into words with box, score and block key, in file order; the second regroups them into
 * visual rows numbered from the top. A malformed table must throw.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "orvanta/blankforms/blankforms.hpp"

namespace bf = orvanta::blankforms;

namespace {

// Two table cells of one visual row read as separate blocks, a row below,
// and a non-word row, a blank word and a header with the usual columns.
const char* TSV =
    "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n"
    "1\t1\t0\t0\t0\t0\t0\t0\t1000\t1000\t-1\t\n"
    "5\t1\t2\t1\t1\t1\t300\t102\t40\t20\t91.5\tшт\n"
    "5\t1\t1\t1\t1\t1\t10\t100\t50\t22\t96\tБумага\n"
    "5\t1\t1\t1\t1\t2\t70\t101\t60\t21\t95\tофисная\n"
    "5\t1\t1\t1\t2\t1\t10\t140\t30\t20\t90\t80\n"
    "5\t1\t3\t1\t1\t1\t500\t100\t20\t20\t12\t \n"
    "5\t1\t4\t1\t1\t1\t400\t10\t60\t20\t80\tИтого\r\n";

}  // namespace

// Of the seven data rows five survive: the page row and the blank word are dropped.
TEST(OcrWords, TsvWordsAndRowsAcrossBlocks) {
  const auto tess = bf::tess_words_from_tsv(TSV);
  ASSERT_EQ(tess.size(), 5u);
  EXPECT_EQ(tess[0].text, "шт");
  EXPECT_EQ(tess[0].box, (orvanta::BoxI{300, 102, 340, 122}));
  // Confidence is scaled from percent: 91.5 becomes 0.915.
  EXPECT_DOUBLE_EQ(tess[0].score, 0.915);
  EXPECT_EQ(tess[0].key, (std::array<int, 3>{2, 1, 1}));
  EXPECT_EQ(tess[4].text, "Итого");

  const auto words = bf::page_words_from_tess(tess);
  // A fatal check, since the loop below indexes want by the size of words.
  ASSERT_EQ(words.size(), 5u);
  struct Want {
    const char* text;
    int line;
    int word;
    int block;
  };
  // Tops of 100, 101 and 102 make one row despite two blocks, ordered by left edge: 10, 70, 300.
  const Want want[] = {{"Итого", 0, 0, 4}, {"Бумага", 1, 0, 1}, {"офисная", 1, 1, 1}, {"шт", 1, 2, 2}, {"80", 2, 0, 1}};
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(words[i].text, want[i].text) << i;
    EXPECT_EQ(words[i].line, want[i].line) << i;
    EXPECT_EQ(words[i].word, want[i].word) << i;
    EXPECT_EQ(words[i].block, want[i].block) << i;
  }
  EXPECT_DOUBLE_EQ(words[3].x0, 300);
  EXPECT_DOUBLE_EQ(words[3].y1, 122);
  EXPECT_TRUE(bf::page_words_from_tess({}).empty());
}

TEST(OcrWords, MalformedTable) {
  EXPECT_THROW(bf::tess_words_from_tsv("no header\n5\t1\n"), std::invalid_argument);
  // The header is valid here, but the left column holds "x" instead of a number.
  EXPECT_THROW(bf::tess_words_from_tsv(
                   "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n"
                   "5\t1\t1\t1\t1\t1\tx\t0\t1\t1\t90\ta\n"),
               std::invalid_argument);
}
