#include <gtest/gtest.h>

#include "render_text.hpp"
#include "support.hpp"
#include "tesseract/flip.hpp"
#include "tesseract/lines_words.hpp"
#include "tesseract/orientation.hpp"
#include "tesseract/type_height.hpp"
#include "tesseract/word_rows.hpp"

namespace orvanta::pagemind {
namespace {

using testing::read_fixture;
using testing::word_row;

TEST(TessLinesWords, CapturedTableGivesLinesInTesseractOrder) {
  const auto [lines, words] = lines_words_from_rows(parse_tsv(read_fixture("small_rus.tsv")));
  std::vector<std::string> texts;
  for (const auto& l : lines) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Отиёт о работе", "Весной в нашем городе открылась",
                                             "новая библиотека, и жители сразу",
                                             "полюбили её светлые залы.", "Стр. 2"}));
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].seq, static_cast<int>(i));
  EXPECT_EQ(lines[0].bbox, (BoxI{302, 40, 654, 92}));
  EXPECT_DOUBLE_EQ(lines[0].conf, 96.110741);  // median of 36.9, 96.7, 96.1
  EXPECT_DOUBLE_EQ(lines[0].h, 39.0);
  EXPECT_DOUBLE_EQ(lines[4].h, 24.5);  // heights 28 and 21
  // The type of a line from its letters: the body lines' words are 15 px
  // ("нашем"), 22 px ("Весной", "сразу") or 28 px ("библиотека,") high, yet
  // all of one type, as is the page number; the title's type is nearly twice
  // that.
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_NEAR(lines[i].type_h, 28.3, 1.0) << lines[i].text;
  EXPECT_NEAR(lines[0].type_h, 52.7, 1.0);

  ASSERT_EQ(words.size(), 19u);  // every word is at or above the floor of 30
  EXPECT_EQ(words[0].box, (BoxI{302, 42, 441, 81}));
  EXPECT_EQ(words[0].text, "Отиёт");
  EXPECT_DOUBLE_EQ(words[0].score, 0.36906143);
  EXPECT_EQ(words[0].key, (std::array{1, 1, 1}));
  EXPECT_EQ(words.back().key, (std::array{4, 1, 1}));

  // The lines-only form is the same line list.
  const auto only = lines_words_from_rows(parse_tsv(read_fixture("small_rus.tsv")), false);
  EXPECT_TRUE(only.second.empty());
  ASSERT_EQ(only.first.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(only.first[i].text, lines[i].text);

  // Word counting of the orientation check on the same table: words of two
  // or more characters read at 60 or better.
  EXPECT_EQ(count_confident_words(parse_tsv(read_fixture("small_rus.tsv"))), 14);
}

// Words of one 12-pt type at 300 dpi (a full line 46 px) measured on a scan:
// their heights follow their letters, their type height does not.
TEST(TessLinesWords, WordTypeHeightFollowsTheType) {
  struct W { const char* text; double h; };
  for (const W w : {W{"они", 24}, W{"Фамилия", 34}, W{"городе", 36}, W{"библиотека,", 42}, W{"Другой", 46},
                    W{"manpath(5).", 55}, W{"[1]", 55}})
    EXPECT_NEAR(word_type_height(w.text, w.h).value(), 46.0, 2.5) << w.text;
  EXPECT_FALSE(word_type_height("—", 10).has_value());
  EXPECT_FALSE(word_type_height("слово", 0).has_value());
}

TEST(TessLinesWords, FilterMediansAndGrouping) {
  const std::vector<TsvRow> rows = {
      word_row(1, 1, 1, 100, 10, 40, 10, 90, "второе"),
      word_row(1, 1, 1, 20, 12, 50, 12, 95, "  первое "),
      word_row(1, 1, 1, 100, 10, 30, 10, 30, "ровно"),       // exactly the floor: kept
      word_row(1, 1, 1, 300, 10, 30, 10, 29.9, "ниже"),      // below the floor, in a sure line: kept
      word_row(1, 1, 1, 350, 10, 20, 10, 12, "—"),           // below the floor, no letter: dropped
      word_row(1, 1, 1, 400, 10, 30, 10, 99, "   "),         // blank text
      word_row(1, 1, 1, 500, 10, 30, 10, std::nullopt, "нечисло"),
      word_row(2, 1, 1, 0, 100, 20, 20, 80, "столбец"),
      word_row(1, 1, 1, 600, 14, 20, 11, 97, "хвост"),       // same key, not adjacent
      word_row(1, 1, 2, 0, 40, 10, 10, 70, "строка"),
      // A line with no word at or above the floor is noise: every word goes,
      // letters or not, though its neighbours are sure.
      word_row(1, 1, 3, 0, 60, 30, 10, 29.9, "шум"),
      word_row(1, 1, 3, 40, 60, 30, 10, 5, "й1"),
      word_row(1, 1, 3, 80, 60, 30, 10, 99, " "),
  };
  const auto [lines, words] = lines_words_from_rows(rows);
  ASSERT_EQ(words.size(), 7u);
  EXPECT_EQ(words[1].text, "первое");
  EXPECT_DOUBLE_EQ(words[2].score, 0.30);
  EXPECT_EQ(words[3].text, "ниже");
  EXPECT_DOUBLE_EQ(words[3].score, 0.299);
  ASSERT_EQ(lines.size(), 3u);
  // Equal left edges keep the table order; words of one key form one line.
  EXPECT_EQ(lines[0].text, "первое второе ровно ниже хвост");
  EXPECT_EQ(lines[0].bbox, (BoxI{20, 10, 620, 25}));
  // The line's confidence is that of its sure words (90, 95, 30, 97), so an
  // unsure word never pulls a line under the floor; its height counts.
  EXPECT_DOUBLE_EQ(lines[0].conf, 92.5);
  EXPECT_DOUBLE_EQ(lines[0].h, 10.0);  // 10, 12, 10, 10, 11
  // Order of first appearance, never by position.
  EXPECT_EQ(lines[1].text, "столбец");
  EXPECT_EQ(lines[1].seq, 1);
  EXPECT_EQ(lines[2].text, "строка");

  const std::vector<TsvRow> pair = {word_row(1, 1, 1, 0, 0, 10, 10, 90, "а"),
                                    word_row(1, 1, 1, 20, 0, 10, 12, 95, "б")};
  const auto two = lines_words_from_rows(pair);
  EXPECT_DOUBLE_EQ(two.first[0].h, 11.0);
  EXPECT_DOUBLE_EQ(two.first[0].conf, 92.5);
  EXPECT_DOUBLE_EQ(two.second[0].score, 0.9);
  EXPECT_DOUBLE_EQ(two.second[1].score, 0.95);
  EXPECT_TRUE(lines_words_from_rows({}).first.empty());
}

// On a slightly warped book page Tesseract gives every word of some lines
// one box taller than the line's own row (65 px words, a 57 px line), so
// those body lines read as a larger type and were marked headings. A line is
// as tall as its row; a line that its row fits keeps its words' box.
TEST(TessLinesWords, ALineIsNoTallerThanItsRow) {
  TsvRow row = word_row(3, 1, 1, 1379, 402, 1109, 57, -1, "");
  row.level = 4;
  TsvRow loose = word_row(3, 1, 2, 1381, 477, 1109, 70, -1, "");
  loose.level = 4;
  const std::vector<TsvRow> rows = {row,
                                    word_row(3, 1, 1, 1375, 398, 125, 65, 96, "hands"),
                                    word_row(3, 1, 1, 1526, 398, 66, 65, 95, "cut"),
                                    word_row(3, 1, 1, 2312, 398, 179, 65, 93, "pincers,"),
                                    loose,
                                    word_row(3, 1, 2, 1381, 480, 90, 55, 94, "and"),
                                    word_row(3, 1, 2, 1500, 482, 80, 50, 92, "his")};
  const auto [lines, words] = lines_words_from_rows(rows);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].bbox, (BoxI{1375, 402, 2491, 459}));
  EXPECT_DOUBLE_EQ(lines[0].h, 57.0);
  EXPECT_EQ(lines[1].bbox, (BoxI{1381, 480, 1580, 535}));
  // The words keep Tesseract's boxes.
  EXPECT_EQ(words[0].box, (BoxI{1375, 398, 1500, 463}));
}

// A full page: thirty rendered Russian lines read back line by line.
TEST(TessLinesWords, ThirtyLineRussianPage) {
  const auto& src = testing::russian_lines();
  testing::TextCanvas canvas(1600, 62 * static_cast<int>(src.size()) + 160);
  for (size_t i = 0; i < src.size(); ++i) canvas.draw(src[i], 120, 110 + 62 * static_cast<int>(i), 40);
  // 40-pixel type is 12 pt at 240 dpi.
  const auto [lines, words] = _tesseract_page_lines_words(canvas.image(), "rus", 240);

  EXPECT_NEAR(static_cast<double>(lines.size()), 30.0, 1.0);
  std::vector<std::string> got;
  for (const auto& l : lines) got.push_back(l.text);
  const double cer = testing::char_error_rate(text::join(src, " "), text::join(got, " "));
  EXPECT_LE(cer, 0.03) << text::join(got, "\n");

  // Lines run top to bottom here, and their boxes hold their words.
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_GT(lines[i].bbox[1], lines[i - 1].bbox[1]);
  for (const auto& w : words) EXPECT_EQ(w.text, text::strip(w.text));
  // The same words regrouped as visual rows give one row per printed line.
  EXPECT_EQ(_tess_words_to_rows(words).size(), lines.size());
  // Words of an upright page of prose raise no upside-down suspicion.
  EXPECT_FALSE(_flip_suspect(words));
}

TEST(TessLinesWords, BlankPageGivesNothing) {
  const cv::Mat blank(200, 300, CV_8UC3, cv::Scalar(255, 255, 255));
  const auto [lines, words] = _tesseract_page_lines_words(blank, "rus", 300);
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(words.empty());
  EXPECT_TRUE(_tesseract_page_lines(blank, "rus+eng", 300).empty());
}

}  // namespace
}  // namespace orvanta::pagemind
