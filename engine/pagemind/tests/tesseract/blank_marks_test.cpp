#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "support.hpp"
#include "tesseract/blank_marks.hpp"
#include "tesseract/line_parts.hpp"
#include "tesseract/lines_words.hpp"

namespace orvanta::pagemind {
namespace {

using testing::word_row;

// A clause line on light grey paper: "2.1." at the left, a real dash and a
// bar further on, and between them the wide space after the number, where
// Tesseract read a dash and a bar that are not there.
TEST(BlankMarks, MarksOnBarePaperGoAndMarksOnInkStay) {
  cv::Mat page(120, 900, CV_8UC3, cv::Scalar(236, 238, 240));
  cv::putText(page, "2.1.", {20, 70}, cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(40, 40, 40), 3);
  cv::rectangle(page, cv::Rect(600, 52, 40, 4), cv::Scalar(50, 50, 50), cv::FILLED);  // a dash
  cv::rectangle(page, cv::Rect(700, 30, 3, 50), cv::Scalar(60, 60, 60), cv::FILLED);  // a bar
  // A speck under a stray reading: ink, however little, keeps the mark.
  cv::rectangle(page, cv::Rect(802, 60, 3, 3), cv::Scalar(30, 30, 30), cv::FILLED);

  struct Case {
    TsvRow row;
    bool kept;
  };
  // The number's box as Tesseract gives it: tight round its ink.
  cv::Mat grey;
  cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
  std::vector<cv::Point> pts;
  cv::findNonZero(grey(cv::Rect(0, 0, 140, 120)) < 128, pts);
  const cv::Rect number = cv::boundingRect(pts);
  const std::vector<Case> cases = {
      {word_row(1, 1, 1, number.x, 40, number.width, 32, 88.0, "2.1."), true},
      {word_row(1, 1, 1, 150, 30, 14, 51, 52.0, "—"), false},  // on the space
      {word_row(1, 1, 1, 200, 28, 19, 53, 45.0, "|"), false},
      {word_row(1, 1, 1, 260, 40, 18, 18, 88.0, "»"), false},
      {word_row(1, 1, 1, 600, 52, 40, 4, 91.0, "—"), true},  // the box is the stroke itself
      {word_row(1, 1, 1, 700, 30, 3, 50, 60.0, "|"), true},
      {word_row(1, 1, 1, 796, 50, 14, 20, 40.0, "-"), true},
      // Words with a letter or digit are not judged here, on paper or not.
      {word_row(1, 1, 1, 330, 40, 200, 32, 35.0, "Исполнитель"), true},
  };
  std::vector<TsvRow> rows;
  TsvRow line_row = word_row(1, 1, 1, 20, 28, 820, 56, -1.0, "");
  line_row.level = 4;
  rows.push_back(line_row);
  for (const Case& c : cases) rows.push_back(c.row);

  for (const cv::Mat& image : {page, [&] {
         cv::Mat g;
         cv::cvtColor(page, g, cv::COLOR_BGR2GRAY);
         return g;
       }()}) {
    const std::vector<TsvRow> out = drop_marks_on_blank(rows, image);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].level, 4);  // the line's own row stays
    for (const Case& c : cases) {
      const bool kept = std::any_of(out.begin(), out.end(), [&](const TsvRow& r) {
        return r.level == 5 && r.left == c.row.left && r.text == c.row.text;
      });
      EXPECT_EQ(kept, c.kept) << c.row.text << " at x " << c.row.left << ", " << image.channels() << " channel(s)";
    }
  }
}

// A grain of the scan after a word, read as a stop or a quote at its end
// ("ключей." with nothing there): the mark goes and the box ends at the
// word's ink; so does a grain on the baseline before a word read as "_". A
// stop printed after the word, a blank's stroke before it, and a word with no
// mark, stay.
TEST(BlankMarks, AMarkAtAWordsEndOnBarePaperGoes) {
  cv::Mat page(120, 900, CV_8UC1, cv::Scalar(240));
  cv::putText(page, "abc", {60, 70}, cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(30), 3);
  cv::putText(page, "abc.", {400, 70}, cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(30), 3);
  auto ink = [&](int x0, int x1) {
    std::vector<cv::Point> pts;
    cv::findNonZero(page(cv::Rect(x0, 0, x1 - x0, 120)) < 128, pts);
    cv::Rect r = cv::boundingRect(pts);
    r.x += x0;
    return r;
  };
  // A blank's stroke printed right before a word.
  cv::line(page, {720, 70}, {780, 70}, cv::Scalar(30), 3);
  cv::putText(page, "abc", {786, 70}, cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(30), 3);
  const cv::Rect plain = ink(0, 300), stop = ink(300, 700), blank = ink(700, 900);
  struct Case {
    TsvRow row;
    const char* text;
    int width;
  } cases[] = {
      // a speck read after it, 20 px of paper beyond its letters
      {word_row(1, 1, 1, plain.x, 40, plain.width + 20, 32, 80.0, "abc."), "abc", plain.width},
      // a quote read 3 px before it: no more than a letter's spacing
      {word_row(1, 1, 1, plain.x - 3, 40, plain.width + 3, 32, 80.0, "‘abc"), "‘abc", plain.width + 3},
      {word_row(1, 1, 1, stop.x, 40, stop.width, 32, 80.0, "abc."), "abc.", stop.width},
      // a grain on the baseline before it read as a stroke ("_С")
      {word_row(1, 1, 1, plain.x - 30, 40, plain.width + 30, 32, 80.0, "_abc"), "abc", plain.width},
      // the stroke of a blank before it
      {word_row(1, 1, 1, blank.x, 40, blank.width, 32, 80.0, "_abc"), "_abc", blank.width},
  };
  for (const Case& c : cases) {
    const std::vector<TsvRow> out = drop_marks_on_blank({c.row}, page);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].text, c.text);
    EXPECT_NEAR(out[0].width, c.width, 4) << c.text;
  }
}

// "Дата заполнения:" before its blank: Tesseract gave "заполнения:" a box
// 42 px tall over 27 px of small letters, and the line measured 15 pt over
// 11-pt text. The box is cut to its ink; a box that fits its ink, and a mark,
// stay as they are.
TEST(BlankMarks, WordBoxesTallerThanTheirInkAreCutToIt) {
  cv::Mat page(200, 900, CV_8UC1, cv::Scalar(229));
  cv::rectangle(page, cv::Rect(100, 47, 240, 27), cv::Scalar(130), cv::FILLED);  // small letters
  cv::rectangle(page, cv::Rect(400, 40, 90, 44), cv::Scalar(40), cv::FILLED);   // a capital word
  cv::rectangle(page, cv::Rect(600, 70, 30, 3), cv::Scalar(40), cv::FILLED);    // a dash
  const std::vector<TsvRow> rows = {word_row(1, 1, 1, 98, 44, 252, 42, 96.5, "заполнения:"),
                                    word_row(1, 1, 1, 400, 40, 90, 44, 96.8, "Дата"),
                                    word_row(1, 1, 1, 598, 50, 34, 30, 60.0, "—")};
  const std::vector<TsvRow> out = fit_words_to_ink(rows, page);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].top, 47);
  EXPECT_EQ(out[0].height, 27);
  EXPECT_EQ(out[0].left, 98);
  EXPECT_EQ(out[0].width, 252);
  EXPECT_EQ(out[1].top, 40);
  EXPECT_EQ(out[1].height, 44);
  EXPECT_EQ(out[2].top, 50);
  EXPECT_EQ(out[2].height, 30);

  // The line keeps Tesseract's boxes and measures its type by the ink: the
  // small letters' 27 px give the capital word's 44 px type, not 79 px.
  const auto plain = lines_words_from_rows(rows, true);
  const auto inked = lines_words_from_rows(rows, true, &out);
  ASSERT_EQ(inked.first.size(), 1u);
  EXPECT_EQ(inked.first[0].bbox, plain.first[0].bbox);
  EXPECT_EQ(inked.second[0].box, plain.second[0].box);
  EXPECT_NEAR(inked.first[0].type_h, 47.5, 4.0);
  EXPECT_GT(plain.first[0].type_h, 60.0);
}

// A bold label of an act's signature block, "Исполнитель:", beside the other
// half's "Заказчик:": Tesseract drew its box 47 px tall over 31 px of
// capitals, down to a grain of the scan two pixels large standing clear
// below the letters (or up to one above them). The grain holds no ink a mark would, so the box is cut
// to the letters; a full stop as far below keeps the box whole. Cut off
// from its row (the label of one half), the label is measured by its ink
// still: 11-pt type, not 15.
TEST(BlankMarks, AGrainOfTheScanOffTheLettersIsNoInkOfTheWord) {
  struct Case {
    const char* what;
    cv::Rect mark;
    int top, height;  // of the fitted box
  };
  const std::vector<Case> cases = {
      {"a grain below", {340, 94, 2, 1}, 53, 31},
      {"a grain above", {340, 50, 2, 1}, 53, 31},
      {"a full stop below", {340, 92, 4, 4}, 49, 47},
  };
  for (const Case& c : cases) {
    cv::Mat page(200, 900, CV_8UC1, cv::Scalar(229));
    cv::rectangle(page, cv::Rect(100, 53, 300, 31), cv::Scalar(40), cv::FILLED);  // the capitals
    cv::rectangle(page, cv::Rect(600, 53, 200, 31), cv::Scalar(40), cv::FILLED);  // the other half's label
    cv::rectangle(page, c.mark, cv::Scalar(40), cv::FILLED);
    const std::vector<TsvRow> rows = {word_row(1, 1, 1, 98, 49, 312, 47, 96.0, "Исполнитель:"),
                                      word_row(1, 1, 1, 598, 53, 210, 31, 96.0, "Заказчик:")};
    const std::vector<TsvRow> out = fit_words_to_ink(rows, page);
    ASSERT_EQ(out.size(), 2u) << c.what;
    EXPECT_EQ(out[0].top, c.top) << c.what;
    EXPECT_EQ(out[0].height, c.height) << c.what;
    if (c.height == 47) continue;
    const auto [lines, words] = lines_words_from_rows(rows, true, &out);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(words.size(), 2u);
    const TessLine label = line_of_words(lines[0], {&words[0]});
    const TessLine other = line_of_words(lines[0], {&words[1]});
    EXPECT_EQ(label.bbox, (BoxI{98, 49, 410, 96})) << c.what;
    EXPECT_NEAR(label.type_h, other.type_h, 0.5) << c.what;
    EXPECT_NEAR(label.type_h, lines[0].type_h, 0.5) << c.what;
  }
}

// A letterhead's name photographed, "«УРАЛПРИБОРСЕРВИС»": the page was
// straightened but its line still falls 6 px over the 510 px of the word,
// so the word's ink stands 37 px over 31 px capitals, and the name read as
// large as the letter under it. The word is measured level: as tall as its
// letters, on the slope as on a level line. A comma at the end of a sloping
// word is still its ink; a level word that fills its box, and a short word,
// keep their boxes.
TEST(BlankMarks, AWordOnASlopingLineIsMeasuredLevel) {
  struct Case {
    const char* what;
    double slope;
    int letters;
    bool comma;
    int height;  // of the fitted box; 0: the box as it was
  };
  const std::vector<Case> cases = {
      {"capitals on a slope", 0.012, 21, false, 31},
      {"capitals level", 0.0, 21, false, 0},
      {"capitals on a slope, a comma at the end", 0.012, 21, true, 37},
      {"a short word on a slope", 0.05, 3, false, 0},
  };
  for (const Case& c : cases) {
    cv::Mat page(200, 900, CV_8UC1, cv::Scalar(229));
    const int left = 100, top = 60;
    int right = left;
    for (int k = 0; k < c.letters; ++k) {
      const int x = left + k * 24;
      const int y = top + static_cast<int>(std::lround(c.slope * (x - left)));
      cv::rectangle(page, cv::Rect(x, y, 18, 31), cv::Scalar(40), cv::FILLED);
      right = x + 18;
    }
    if (c.comma) {
      const int y = top + static_cast<int>(std::lround(c.slope * (right - left)));
      cv::rectangle(page, cv::Rect(right + 3, y + 27, 5, 10), cv::Scalar(40), cv::FILLED);
      right += 8;
    }
    const int bottom = top + 31 + static_cast<int>(std::lround(c.slope * (right - left))) + (c.comma ? 6 : 0);
    const std::vector<TsvRow> rows = {
        word_row(1, 1, 1, left - 2, top - 2, right - left + 4, bottom - top + 4, 91.0, "СЕРВИС")};
    const std::vector<TsvRow> out = fit_words_to_ink(rows, page);
    ASSERT_EQ(out.size(), 1u) << c.what;
    EXPECT_NEAR(out[0].height, c.height ? c.height : rows[0].height, 1) << c.what;
    EXPECT_EQ(out[0].left, left - 2) << c.what;
  }
}

}  // namespace
}  // namespace orvanta::pagemind
