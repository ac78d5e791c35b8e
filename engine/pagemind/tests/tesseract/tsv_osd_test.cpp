/*
 * Checks how Tesseract's text output is turned into rows and reports, and which language strings
 * are accepted. Captured fixtures pin the reading of real output, then hand-written strings probe
 * its limits. Both parsers tolerate certain gaps in the input but throw TesseractError when
 * nothing usable is there or a number they need is malformed. The tests share no state, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include "support.hpp"
#include "tesseract/osd.hpp"
#include "tesseract/runner.hpp"
#include "tesseract/tsv.hpp"

namespace orvanta::pagemind {
namespace {

using testing::read_fixture;

TEST(TessTsv, ReadsCapturedTable) {
  const auto rows = parse_tsv(read_fixture("small_rus.tsv"));
  // An assertion, because the fixed indexes below would run past the end of a shorter table.
  ASSERT_EQ(rows.size(), 33u);
  // The page row: structure rows carry confidence -1 and no text.
  EXPECT_EQ(rows[0].level, 1);
  EXPECT_EQ(rows[0].width, 1000);
  EXPECT_EQ(rows[0].height, 420);
  ASSERT_TRUE(rows[0].conf);
  EXPECT_EQ(*rows[0].conf, -1.0);
  EXPECT_EQ(rows[0].text, "");
  // The first word: confidence is a fraction in Tesseract 5.
  const TsvRow& w = rows[4];
  EXPECT_EQ(w.level, 5);
  EXPECT_EQ((std::array{w.block_num, w.par_num, w.line_num, w.word_num}), (std::array{1, 1, 1, 1}));
  EXPECT_EQ((std::array{w.left, w.top, w.width, w.height}), (std::array{302, 42, 139, 39}));
  ASSERT_TRUE(w.conf);
  EXPECT_DOUBLE_EQ(*w.conf, 36.906143);
  EXPECT_EQ(w.text, "Отиёт");
  EXPECT_EQ(rows.back().text, "2");
  size_t words = 0;
  for (const auto& r : rows) words += !r.text.empty();
  EXPECT_EQ(words, 19u);
}

TEST(TessTsv, OddButUsableRows) {
  const std::string header =
      "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\r\n";
  // Four lines give three rows, since the blank one is skipped, and both line endings are
  // accepted. The second row has 11 fields, so its text is empty; the third has 13, and the
  // surplus tab stays inside the text.
  const auto rows = parse_tsv(header +
                              "5\t1\t1\t1\t1\t1\t10\t20\t30\t40\tabc\tслово\r\n"  // unreadable conf
                              "5\t1\t1\t1\t1\t2\t10\t20\t30\t40\t95\n"           // text column missing
                              "\n"
                              "5\t1\t1\t1\t1\t3\t10\t20\t30\t40\t90.5\tа\tб\n");  // tab in text
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_FALSE(rows[0].conf);
  EXPECT_EQ(rows[0].text, "слово");
  EXPECT_EQ(rows[1].text, "");
  EXPECT_DOUBLE_EQ(*rows[1].conf, 95.0);
  EXPECT_EQ(rows[2].text, "а\tб");
  // A header alone is a page without rows.
  EXPECT_TRUE(parse_tsv(header).empty());
}

TEST(TessTsv, GarbageIsRejected) {
  const std::string header =
      "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n";
  // A header is required, so an error message or empty output is not taken for a page without
  // words. Positions must be whole numbers, while an unreadable confidence only leaves conf empty.
  const std::vector<std::string> cases = {
      "",
      "\n\n",
      "Error opening data file\n",
      "level\tpage_num\tconf\ttext\n1\t1\t-1\t\n",      // columns missing
      header + "5\t1\t1\t1\t1\t1\tten\t20\t30\t40\t90\tслово\n",  // not a number
      header + "5\t1\t1\t1\t1\t1\t10.5\t20\t30\t40\t90\tслово\n", // not whole
      header + "5\t1\t1\n",                                     // row cut short
  };
  for (const auto& c : cases) EXPECT_THROW(parse_tsv(c), TesseractError) << c;
}

TEST(TessOsd, ReadsCapturedReport) {
  const OsdReport r = parse_osd(read_fixture("osd_rotate270.txt"));
  EXPECT_EQ(r.rotate, 270);
  EXPECT_DOUBLE_EQ(r.orientation_conf, 35.24);
}

TEST(TessOsd, MissingFieldsReadAsZeroAndGarbageFails) {
  struct Case {
    std::string text;
    int rotate;
    double conf;
  };
  // One field with a number is enough, and an absent or empty one reads as 0. The page number line
  // is passed over.
  const std::vector<Case> ok = {
      {"Rotate: 90\n", 90, 0.0},
      {"Orientation confidence: 1.5\n", 0, 1.5},
      {"Rotate: \nOrientation confidence: 3\n", 0, 3.0},
      {"Page number: 0\r\nRotate: 180\r\nOrientation confidence: 0.00\r\n", 180, 0.0},
  };
  for (const auto& c : ok) {
    const OsdReport r = parse_osd(c.text);
    EXPECT_EQ(r.rotate, c.rotate) << c.text;
    EXPECT_DOUBLE_EQ(r.orientation_conf, c.conf) << c.text;
  }
  // A value that is present but malformed fails instead of becoming 0, and a rotation must be
  // whole.
  const std::vector<std::string> bad = {"", "Too few characters. Skipping this page\n",
                                        "Rotate: ninety\n", "Rotate: 90.5\n",
                                        "Orientation confidence: high\n"};
  for (const auto& b : bad) EXPECT_THROW(parse_osd(b), TesseractError) << b;
}

TEST(TessLang, OnlyPlainLanguageCodes) {
  // Codes of ASCII letters and underscores are joined by single plus signs, with no empty part at
  // either end or between.
  for (const char* ok : {"rus", "eng", "rus+eng", "chi_sim", "rus+eng+osd", "A_b"})
    EXPECT_TRUE(valid_tess_lang(ok)) << ok;
  for (const char* bad : {"", "+", "rus+", "+rus", "rus++eng", "rus eng", "rus;eng", "../rus",
                          "rus\neng", "-l", "рус", "rus1"})
    EXPECT_FALSE(valid_tess_lang(bad)) << bad;
  EXPECT_THROW(check_tess_lang("rus --psm 0"), std::invalid_argument);
}

}  // namespace
}  // namespace orvanta::pagemind
