#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "render_text.hpp"
#include "support.hpp"
#include "lines/heads.hpp"
#include "lines/paragraphs.hpp"
#include "tesseract/flip.hpp"
#include "tesseract/line_parts.hpp"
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

// A scanned manual's list: Tesseract reads the bullet before "TEMPO CHANGES"
// as "*" at 6 % (the figures of that line). Only a mark of a bullet's size,
// shape and place opening a sure line is kept, and written as a bullet.
TEST(TessLinesWords, AnUnsureBulletOpeningASureLineIsKept) {
  struct Case {
    const char* name;
    int left, top, width, height;
    const char* text;
    const char* line;
  };
  for (const Case c : {Case{"bullet", 347, 2866, 13, 13, "*", "• TEMPO CHANGES"},
                       Case{"square bullet read as a sign", 349, 2868, 12, 11, "=", "• TEMPO CHANGES"},
                       Case{"full stop or dust", 350, 2882, 5, 5, ".", "TEMPO CHANGES"},
                       Case{"speckle read as an underscore", 340, 2866, 20, 20, "_", "TEMPO CHANGES"},
                       Case{"dash", 340, 2872, 24, 4, "-", "TEMPO CHANGES"},
                       Case{"below the line", 347, 2889, 13, 13, "*", "TEMPO CHANGES"},
                       Case{"far out in the margin", 200, 2866, 13, 13, "*", "TEMPO CHANGES"},
                       Case{"two glyphs", 330, 2866, 30, 13, "**", "TEMPO CHANGES"},
                       Case{"after the first sure word", 700, 2866, 13, 13, "*", "TEMPO CHANGES"}}) {
    SCOPED_TRACE(c.name);
    TsvRow row = word_row(30, 1, 1, 347, 2861, 1445, 34, -1, "");
    row.level = 4;
    const std::vector<TsvRow> rows = {row, word_row(30, 1, 1, c.left, c.top, c.width, c.height, 6.5, c.text),
                                      word_row(30, 1, 1, 372, 2861, 132, 26, 96.5, "TEMPO"),
                                      word_row(30, 1, 1, 515, 2861, 181, 27, 96.0, "CHANGES")};
    const auto [lines, words] = lines_words_from_rows(rows);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.line);
    EXPECT_DOUBLE_EQ(lines[0].conf, 96.25);  // the bullet never lowers the line's confidence
  }
  // Without a sure word the line is noise, bullet and all.
  EXPECT_TRUE(lines_words_from_rows({word_row(30, 1, 1, 347, 2866, 13, 13, 6.5, "*"),
                                     word_row(30, 1, 1, 372, 2861, 132, 26, 20.0, "TEMPO")})
                  .first.empty());
}

// A photographed contract's lists of short and of long dashes, and its
// dashes between words: Tesseract reads every dash "—"; the dash's width
// against the type tells which it is. The mark's word reads as its line
// does: steps that take a line apart by its words (a block read again and
// spliced in) find the line whole.
TEST(TessLinesWords, ADashIsAsLongAsItsInk) {
  struct Case {
    const char* name;
    int width;
    const char* read;
    int mid_width;  // of the dash between words, read "—"
    const char* line;
  };
  for (const Case c : {Case{"short dash read long", 23, "—", 45, "– Предоставить ключи — охране"},
                       Case{"long dash", 46, "—", 45, "— Предоставить ключи — охране"},
                       Case{"long dash read short", 45, "–", 45, "— Предоставить ключи — охране"},
                       Case{"hyphen", 15, "-", 45, "- Предоставить ключи — охране"},
                       Case{"a short dash between words", 46, "—", 23, "— Предоставить ключи – охране"}}) {
    SCOPED_TRACE(c.name);
    const auto [lines, words] =
        lines_words_from_rows({word_row(1, 1, 1, 508, 1826, c.width, 3, 90, c.read),
                               word_row(1, 1, 1, 576, 1808, 266, 40, 93, "Предоставить"),
                               word_row(1, 1, 1, 860, 1808, 110, 40, 95, "ключи"),
                               word_row(1, 1, 1, 990, 1826, c.mid_width, 3, 90, "—"),
                               word_row(1, 1, 1, 1050, 1808, 150, 31, 96, "охране")});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.line);
    EXPECT_TRUE(LineWords(words).of(lines[0]).has_value());
  }
}

// On a photo Tesseract at times reads a blot between two lines as a glyph of
// the line beside it ("+", "я", 8 px high) far off the line's words: the
// speck goes from the line's text, box and words. A short dash opening an
// item, a one-letter word in its place and a lone mark on its own line stay.
TEST(TessLinesWords, ASpeckReadFarOffItsLinesWordsGoes) {
  struct Case {
    const char* name;
    std::vector<TsvRow> rows;
    const char* line;
    int left;
    size_t words;
  };
  const std::vector<Case> cases = {
      {"speck before",
       {word_row(1, 1, 1, 512, 711, 17, 8, 35, "+"), word_row(1, 1, 1, 1785, 686, 121, 32, 88, "рович,"),
        word_row(1, 1, 1, 1943, 683, 215, 39, 95, "именуемый"), word_row(1, 1, 1, 2195, 694, 18, 22, 96, "в")},
       "рович, именуемый в", 1785, 3},
      {"speck after",
       {word_row(1, 1, 1, 370, 719, 250, 31, 95, "дальнейшем"), word_row(1, 1, 1, 663, 716, 316, 42, 95, "«Наймодатель»,"),
        word_row(1, 1, 1, 1801, 737, 18, 8, 40, "я")},
       "дальнейшем «Наймодатель»,", 370, 2},
      {"dash opening an item",
       {word_row(1, 1, 1, 546, 1861, 24, 4, 91, "–"), word_row(1, 1, 1, 617, 1840, 280, 40, 95, "Своевременно"),
        word_row(1, 1, 1, 920, 1848, 100, 32, 95, "вносить")},
       "– Своевременно вносить", 546, 3},
      {"one-letter word in its place",
       {word_row(1, 1, 1, 370, 719, 250, 31, 95, "дальнейшем"), word_row(1, 1, 1, 640, 728, 18, 22, 95, "в"),
        word_row(1, 1, 1, 680, 716, 316, 42, 95, "«Наймодатель»,")},
       "дальнейшем в «Наймодатель»,", 370, 3},
      {"a dash alone in a form's last cell",
       {word_row(1, 1, 1, 3000, 1100, 120, 30, 93, "Россия"), word_row(1, 1, 1, 3290, 1114, 14, 3, 71, "-")},
       "Россия -", 3000, 2},
      {"a mark alone on its line", {word_row(1, 1, 1, 362, 3011, 17, 8, 60, "«")}, "«", 362, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [lines, words] = lines_words_from_rows(c.rows);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.line);
    EXPECT_EQ(lines[0].bbox[0], c.left);
    EXPECT_EQ(words.size(), c.words);
  }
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

// A column of a warped book page at 300 dpi: on some lines Tesseract boxes
// every word with the line's own row ("was", "the" and "year" all 867..922),
// on the others each word by its ink. Judged by their letters, the row-boxed
// lines read as an 18-pt type over 14-pt text, and the indented first line of
// a paragraph came out a head. Every line here is one type and no head.
TEST(TessLinesWords, WordsBoxedWithTheirRowTellNoType) {
  struct Word { const char* text; int top, height; };
  struct Line { int left, top, right, bottom; std::vector<Word> words; };
  const std::vector<Line> page = {
      {71, 703, 1182, 760, {{"of", 703, 46}, {"the", 703, 47}, {"State", 706, 43}, {"preserves", 717, 43},
                            {"of", 704, 44}, {"loaves", 703, 54}, {"and", 703, 57}, {"fishes,", 703, 54},
                            {"that", 705, 44}}},
      {70, 778, 934, 834, {{"things", 778, 56}, {"in", 778, 56}, {"general", 778, 56}, {"were", 778, 56},
                           {"settled", 778, 56}, {"for", 778, 56}, {"ever.", 778, 56}}},
      {126, 867, 1178, 922, {{"It", 868, 43}, {"was", 867, 55}, {"the", 867, 55}, {"year", 867, 55},
                             {"of", 869, 44}, {"Our", 867, 55}, {"Lord", 867, 55}, {"one", 867, 55},
                             {"thousand", 867, 45}}},
      {71, 941, 1180, 999, {{"seven", 956, 31}, {"hundred", 943, 44}, {"and", 943, 44},
                            {"seventy-five.", 943, 56}, {"Spiritual", 941, 56}, {"reve-", 955, 32}}},
      {73, 1017, 1179, 1073, {{"lations", 1017, 45}, {"were", 1030, 32}, {"conceded", 1018, 45},
                              {"to", 1024, 38}, {"England", 1018, 55}, {"at", 1025, 37}, {"that", 1018, 44}}},
      {72, 1091, 1182, 1147, {{"favoured", 1091, 46}, {"period,", 1092, 55}, {"as", 1105, 30},
                              {"at", 1099, 38}, {"this.", 1092, 45}, {"Mrs.", 1092, 45},
                              {"Southcott", 1093, 44}, {"had", 1092, 44}}},
  };
  std::vector<TsvRow> rows;
  for (size_t i = 0; i < page.size(); ++i) {
    const Line& l = page[i];
    const int n = static_cast<int>(i) + 1;
    TsvRow row = word_row(1, 1, n, l.left, l.top, l.right - l.left, l.bottom - l.top, -1, "");
    row.level = 4;
    rows.push_back(row);
    const int step = (l.right - l.left) / static_cast<int>(l.words.size());
    for (size_t k = 0; k < l.words.size(); ++k) {
      const Word& w = l.words[k];
      rows.push_back(word_row(1, 1, n, l.left + static_cast<int>(k) * step, w.top, step - 20, w.height, 95, w.text));
    }
  }
  rows.back().width = 1182 - rows.back().left;
  const auto lines = lines_words_from_rows(rows).first;
  ASSERT_EQ(lines.size(), page.size());
  const auto paras = _page_lines_to_paragraphs(lines, BoxF{60, 690, 1190, 1160}, 300);
  ASSERT_EQ(paras.size(), page.size());
  _mark_headings(paras);
  _mark_larger_heads(paras);
  for (const auto& p : paras) {
    EXPECT_DOUBLE_EQ(p->font_pt, paras[0]->font_pt) << p->text;
    EXPECT_FALSE(p->is_heading) << p->text;
  }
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

// A page turned as the page's preparation turns it (about its centre, the
// edges replicated).
cv::Mat turned(const cv::Mat& page, double angle) {
  const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(page.cols / 2.0f, page.rows / 2.0f), angle, 1.0);
  cv::Mat out;
  cv::warpAffine(page, out, m, page.size(), cv::INTER_CUBIC, cv::BORDER_REPLICATE);
  return out;
}

// Boxes read off a slanted page land on the ink of the page once it is
// straightened: a word as tall as its letters there (not as its slanted
// box), its line around it, whichever way and however far it slants.
TEST(TessLinesWords, RowsOfASlantedPageLandOnTheStraightenedPage) {
  for (const double angle : {0.6, -1.5, 2.0}) {
    cv::Mat straight(900, 1200, CV_8UC1, cv::Scalar(255));
    const cv::Rect word(300, 400, 600, 40);
    cv::rectangle(straight, word, cv::Scalar(0), cv::FILLED);
    // The page as it came is the straightened one turned back.
    const cv::Mat given = turned(straight, -angle);
    cv::Mat ink;
    cv::threshold(given, ink, 128, 255, cv::THRESH_BINARY_INV);
    const cv::Rect slanted = cv::boundingRect(ink);
    ASSERT_GT(slanted.height, word.height + 5) << angle;  // the slant shows

    TsvRow line{4, 1, 1, 1, 1, 0, slanted.x, slanted.y, slanted.width, slanted.height, std::nullopt, ""};
    TsvRow w{5, 1, 1, 1, 1, 1, slanted.x, slanted.y, slanted.width, slanted.height, 96.0, "слово"};
    const std::vector<TsvRow> rows = _turned_rows({line, w}, angle, straight);
    ASSERT_EQ(rows.size(), 2u);
    const TsvRow& got = rows[1];
    EXPECT_NEAR(got.left, word.x, 2) << angle;
    EXPECT_NEAR(got.top, word.y, 2) << angle;
    EXPECT_NEAR(got.width, word.width, 4) << angle;
    EXPECT_NEAR(got.height, word.height, 2) << angle;
    EXPECT_EQ((cv::Rect{rows[0].left, rows[0].top, rows[0].width, rows[0].height}),
              (cv::Rect{got.left, got.top, got.width, got.height}));
  }
}

// The floor reads a slightly slanted page as it came, as plain Tesseract
// does, not its resampled straightened copy, and gives the words where the
// straightened page shows them.
TEST(TessLinesWords, TheFloorReadsASlightlySlantedPageAsItCame) {
  const auto& src = testing::russian_lines();
  testing::TextCanvas canvas(1600, 62 * 10 + 160);
  for (size_t i = 0; i < 10; ++i) canvas.draw(src[i], 120, 110 + 62 * static_cast<int>(i), 40);
  const double angle = 1.0;
  const cv::Mat given = turned(canvas.image(), -angle), straight = turned(given, angle);

  const FloorReading as_given = _floor_pass(straight, "rus", 240, {}, given, angle);
  const auto plain = _tesseract_page_lines_words(given, "rus", 240);
  std::vector<std::string> ours, theirs;
  for (const auto& w : as_given.reading.second) ours.push_back(w.text);
  for (const auto& w : plain.second) theirs.push_back(w.text);
  EXPECT_EQ(ours, theirs);

  // Each word's box on the straightened page is the box Tesseract gives it
  // there, within a few pixels.
  const auto there = _tesseract_page_lines_words(straight, "rus", 240).second;
  int matched = 0;
  for (const TessWord& w : as_given.reading.second)
    for (const TessWord& t : there)
      if (t.text == w.text && std::abs(t.box[0] - w.box[0]) <= 4 && std::abs(t.box[1] - w.box[1]) <= 4 &&
          std::abs(t.box[2] - w.box[2]) <= 4 && std::abs(t.box[3] - w.box[3]) <= 4) {
        ++matched;
        break;
      }
  EXPECT_GE(matched, static_cast<int>(0.9 * as_given.reading.second.size()));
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
