// What the cleaned page adds: unsure lines read on it, and rows of ink on
// which the page's pass read no word.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "../tesseract/render_text.hpp"
#include "orvanta/layout/text.hpp"
#include "reread/reread.hpp"
#include "tesseract/line_parts.hpp"

#include <map>

namespace orvanta::pagemind {
namespace {

TessWord word(int x, const std::string& t, double score, int key = 1) {
  return TessWord{{x, 100, x + 120, 140}, t, score, {key, 1, 1}};
}

std::string joined(std::vector<TessWord> ws) {
  std::sort(ws.begin(), ws.end(), [](const TessWord& a, const TessWord& b) { return a.box[0] < b.box[0]; });
  std::vector<std::string> t;
  for (const auto& w : ws) t.push_back(w.text);
  return text::join(t, " ");
}

// An unsure line takes the cleaned page's reading whole where that is clearly
// surer and holds as many letters; else word by word, each unsure word the
// cleaned page gives much surer in the same alphabets.
TEST(UnsureLines, TheCleanedPagesReadingOfAnUnsureLine) {
  const std::vector<TessWord> junk{word(100, "УРА", 0.31), word(260, "143.", 0.40), word(420, "ъё", 0.22)};
  const std::vector<TessWord> letter{word(100, "Прошу", 0.93), word(260, "предоставить", 0.91), word(420, "отпуск", 0.90)};
  const std::vector<TessWord> dutch{word(100, "ze", 0.95), word(260, "seweekt", 0.56), word(420, "нет", 0.5)};
  const std::vector<TessWord> dutch_again{word(100, "ze", 0.95), word(260, "geweekt", 0.86), word(420, "het", 0.9)};
  struct Case {
    const char* what;
    std::vector<TessWord> floor, fresh;
    const char* stands;  // nullptr: the line keeps its reading
  } cases[] = {
      {"junk against a clear line", junk, letter, "Прошу предоставить отпуск"},
      {"a surer line with fewer letters, over no word", junk, {word(700, "Пр", 0.95)}, nullptr},
      {"a surer line, the look-alike letters of the other script", dutch, dutch_again, "ze geweekt het"},
      {"an unsure word, the same alphabet", dutch, {word(260, "geweekt", 0.86)}, "ze geweekt нет"},
      {"nothing surer", letter, junk, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto out = _unsure_line_verdict(c.floor, c.fresh);
    if (!c.stands) {
      EXPECT_FALSE(out);
      continue;
    }
    ASSERT_TRUE(out);
    EXPECT_EQ(joined(*out), c.stands);
  }
}

// The crop round an unsure line catches the feet of the line above and the
// heads of the one below, which the fresh reading gives as lines of their
// own: only the fresh lines on the floor's line are its reading, however
// they split it.
TEST(UnsureLines, OnlyTheFreshLinesOnTheFloorsLineCount) {
  auto on = [](TessWord w, int key) {
    w.key = {key, 1, 1};
    return w;
  };
  const std::vector<TessWord> floor{word(100, "Прошу", 0.93), word(260, "предостввить", 0.41), word(420, "отпуск", 0.90)};
  const std::vector<TessWord> real{on(word(100, "Прошу", 0.95), 3), on(word(260, "предоставить", 0.94), 3),
                                   on(word(420, "отпуск", 0.93), 3)};
  const TessWord feet_above{{90, 82, 560, 98}, "И", 0.25, {2, 1, 1}};
  const TessWord heads_below{{90, 132, 560, 150}, "риоя", 0.05, {4, 1, 1}};
  const TessWord last_again{{420, 120, 540, 156}, "Отпуск.", 0.22, {4, 1, 1}};
  const TessWord ends_lost{{580, 102, 700, 140}, "с 1-го", 0.92, {5, 1, 1}};
  auto plus = [&](std::vector<TessWord> ws, std::initializer_list<TessWord> more) {
    ws.insert(ws.end(), more);
    return ws;
  };
  struct Case {
    const char* what;
    std::vector<TessWord> fresh;
    const char* stands;
  } cases[] = {
      {"the line above's feet", plus(real, {feet_above}), "Прошу предоставить отпуск"},
      {"the line below's heads, its last word again", plus(real, {heads_below, last_again}),
       "Прошу предоставить отпуск"},
      {"the line read in two pieces", {real[0], on(real[1], 6), on(real[2], 6)}, "Прошу предоставить отпуск"},
      {"a piece past the floor's end on its row", plus(real, {feet_above, ends_lost}),
       "Прошу предоставить отпуск с 1-го"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto out = _unsure_line_verdict(floor, c.fresh);
    ASSERT_TRUE(out);
    EXPECT_EQ(joined(*out), c.stands);
  }
}

// A line lost in a shadow and a name after a blank are rows of ink with no
// word on them; a rule, specks and a read line are not.
TEST(UnreadInk, RowsOfInkWithoutAWordAreAskedFor) {
  testing::TextCanvas canvas(2000, 700);
  canvas.draw("Заявление о предоставлении отпуска", 100, 150, 42);  // read
  canvas.draw("с 1 августа по 14 августа", 100, 300, 42);           // lost
  cv::Mat grey;
  cv::cvtColor(canvas.image(), grey, cv::COLOR_RGB2GRAY);
  cv::line(grey, cv::Point(100, 450), cv::Point(1200, 450), cv::Scalar(0), 3);  // a rule
  for (int x : {300, 500, 700}) cv::circle(grey, cv::Point(x, 600), 1, cv::Scalar(0), -1);  // specks
  const cv::Mat ink = grey < 128;
  const std::vector<TessWord> read{{{100, 110, 1300, 160}, "Заявление о предоставлении отпуска", 0.95, {1, 1, 1}}};
  const std::vector<BoxF> leaves{{90, 90, 1900, 650}};
  const auto asked = _unread_ink_requests(read, ink, grey, 32, leaves, {}, {});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].region.contains(cv::Point(500, 290)));
  EXPECT_FALSE(asked[0].region.contains(cv::Point(500, 140)));
  // A leaf of a table is read by its cells.
  EXPECT_TRUE(_unread_ink_requests(read, ink, grey, 32, leaves, leaves, {}).empty());

  // What such a row adds: its sure words on lines of a few letters, clear of
  // the words already there.
  const std::vector<TessWord> fresh{{{100, 265, 300, 310}, "с", 0.9, {FRESH_KEY_BASE, 1, 1}},
                                    {{320, 265, 500, 310}, "1", 0.9, {FRESH_KEY_BASE, 1, 1}},
                                    {{520, 265, 800, 310}, "августа", 0.9, {FRESH_KEY_BASE, 1, 1}},
                                    {{100, 600, 300, 640}, "~", 0.9, {FRESH_KEY_BASE, 1, 2}},
                                    {{100, 660, 300, 690}, "ae", 0.3, {FRESH_KEY_BASE, 1, 3}}};
  EXPECT_EQ(joined(_unread_ink_verdict({}, fresh)), "с 1 августа");
}

// A date's blank, "«____» 2026 г.", read by nothing: its row is asked for
// with the stroke painted out (read among other crops, a stroke runs into the
// quotes beside it), and the quotes come in with the line, so that the blank
// is written between them; a mark a grain is read as does not.
TEST(UnreadInk, TheQuotesOfABlankComeInWithItsLine) {
  testing::TextCanvas canvas(1600, 300);
  canvas.draw("«", 100, 150, 42);
  canvas.draw("» 2026 г.", 330, 150, 42);
  cv::Mat grey;
  cv::cvtColor(canvas.image(), grey, cv::COLOR_RGB2GRAY);
  const cv::Mat letters = grey < 128;
  std::vector<cv::Point> pts;
  cv::findNonZero(letters, pts);
  const cv::Rect inked = cv::boundingRect(pts);
  const int base = inked.y + inked.height - 4;
  cv::line(grey, cv::Point(130, base), cv::Point(320, base), cv::Scalar(0), 3);
  // The tops of a blurred word's letters run together: a stroke too, over
  // the letters' own ink, which stays.
  std::vector<cv::Point> digit_pts;
  cv::findNonZero(letters(cv::Rect(350, 0, 100, letters.rows)), digit_pts);
  const cv::Rect digits = cv::boundingRect(digit_pts) + cv::Point(350, 0);
  const int top = digits.y + 2;
  cv::line(grey, cv::Point(digits.x, top), cv::Point(digits.x + digits.width - 1, top), cv::Scalar(0), 1);
  const cv::Mat ink = grey < 128;
  const auto asked = _unread_ink_requests({}, ink, grey, 30, {{50, 50, 1500, 280}}, {}, {});
  ASSERT_EQ(asked.size(), 1u);
  const cv::Rect inside(0, 0, asked[0].picture.cols, asked[0].picture.rows);
  const cv::Rect stroke = cv::Rect(150, base - 1, 150, 3) - asked[0].region.tl();
  const cv::Rect tops = cv::Rect(digits.x + 5, top, digits.width - 10, 1) - asked[0].region.tl() & inside;
  ASSERT_TRUE((stroke & inside) == stroke && !tops.empty());
  EXPECT_EQ(cv::countNonZero(asked[0].picture(stroke) < 128), 0);
  EXPECT_EQ(cv::countNonZero(asked[0].picture(tops) < 128), tops.area());

  const std::vector<TessWord> fresh{{{100, 118, 125, 160}, "«", 0.92, {FRESH_KEY_BASE, 1, 1}},
                                    {{330, 118, 355, 160}, "»", 0.92, {FRESH_KEY_BASE, 1, 1}},
                                    {{380, 118, 480, 160}, "2026", 0.96, {FRESH_KEY_BASE, 1, 1}},
                                    {{500, 118, 540, 160}, "г.", 0.96, {FRESH_KEY_BASE, 1, 1}},
                                    {{560, 118, 570, 160}, ".", 0.9, {FRESH_KEY_BASE, 1, 1}}};
  EXPECT_EQ(joined(_unread_ink_verdict({}, fresh)), "« » 2026 г.");
}

// A clause number set apart before its line's text ("1.1.   Исполнитель"),
// too few marks for a row of its own, is read with the line's first word
// beside it, and comes in even where that word reads less surely there; ink
// far off the line's ends is no part of it.
TEST(UnreadInk, MarksBesideALinesEndAreReadWithIt) {
  testing::TextCanvas canvas(2000, 400);
  canvas.draw("1.1.", 100, 150, 42);
  canvas.draw("Исполнитель обязуется", 260, 150, 42);
  canvas.draw("7", 1600, 150, 42);  // far beyond the line's end
  cv::Mat grey;
  cv::cvtColor(canvas.image(), grey, cv::COLOR_RGB2GRAY);
  const cv::Mat ink = grey < 128;
  const std::vector<TessWord> read{{{260, 118, 530, 160}, "Исполнитель", 0.96, {1, 1, 1}},
                                   {{550, 118, 760, 160}, "обязуется", 0.96, {1, 1, 1}}};
  const auto asked = _unread_ink_requests(read, ink, grey, 30, {}, {}, {});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].region.contains(cv::Point(105, 140)));
  EXPECT_TRUE(asked[0].region.contains(cv::Point(400, 140)));
  EXPECT_FALSE(asked[0].region.contains(cv::Point(1610, 140)));

  const std::vector<TessWord> fresh{{{100, 118, 170, 160}, "1.1.", 0.77, {FRESH_KEY_BASE, 1, 1}},
                                    {{260, 118, 530, 160}, "Исполнитель", 0.53, {FRESH_KEY_BASE, 1, 1}}};
  EXPECT_EQ(joined(_unread_ink_verdict(read, fresh)), "1.1. Исполнитель обязуется");
}

// The cleaned page read whole puts its better lines in; a line it reads across
// the gutter of two blocks side by side weighs each block's part apart, so
// that neither half takes the other's words.
TEST(CleanedPass, ItsLinesArePutInBlockByBlock) {
  auto w = [](int x, const std::string& t, double score, int line) {
    return TessWord{{x, 100, x + 150, 140}, t, score, {1, 1, line}};
  };
  auto page_of = [](const std::vector<TessWord>& ws) {
    TessLinesWords p;
    std::map<std::array<int, 3>, std::vector<const TessWord*>> by;
    std::vector<std::array<int, 3>> order;
    for (const TessWord& x : ws) {
      if (!by.count(x.key)) order.push_back(x.key);
      by[x.key].push_back(&x);
    }
    for (const auto& k : order) {
      TessLine whole;
      whole.seq = static_cast<int>(p.first.size());
      p.first.push_back(line_of_words(whole, by[k]));
      for (const TessWord* x : by[k]) p.second.push_back(*x);
    }
    return p;
  };
  // The floor read the left half in part, the right half well.
  const TessLinesWords floor = page_of({w(100, "Дир", 0.4, 1), w(1700, "Директор", 0.95, 2), w(1900, "Смирнов", 0.95, 2)});
  // The cleaned page read the row across both halves as one line.
  const TessLinesWords cleaned = page_of({w(100, "Директор", 0.93, 1), w(300, "Петров", 0.93, 1),
                                          w(1700, "Дирсктор", 0.5, 1), w(1900, "Смирнов", 0.9, 1)});
  const TessLinesWords out = _with_cleaned_reading(floor, cleaned, 40);
  std::vector<std::string> lines;
  for (const TessLine& l : out.first) lines.push_back(l.text);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"Директор Петров", "Директор Смирнов"}));
}

// Close lines of small type: the padding round a line read again reaches
// into the row of unread ink under it. Such a line keeps only its own row of
// its fresh reading, so the row is read on its own unless one of the two
// holds the other's middle row; a block reads every row it holds.
TEST(UnreadInk, ARowBesideALineReadAgainIsReadOnItsOwn) {
  const cv::Rect line(134, 416, 760, 28);  // a line 420-440 and its padding
  struct Case {
    const char* what;
    RereadKind earlier;
    cv::Rect earlier_region, row;
    bool read;
  } cases[] = {
      {"the row under an unsure line", RereadKind::unsure_line, line, {138, 436, 86, 18}, true},
      {"the row under a line on rules", RereadKind::stroke_line, line, {138, 436, 86, 18}, true},
      {"the row over a line", RereadKind::unsure_line, line, {300, 400, 120, 20}, true},
      {"ink at the line's own end", RereadKind::unsure_line, line, {890, 418, 60, 28}, false},
      {"a row the line's padding holds the middle of", RereadKind::unsure_line, line, {138, 428, 86, 18}, false},
      {"a row box reaching over the line's middle", RereadKind::stroke_line, line, {138, 425, 86, 40}, false},
      {"the row under a block", RereadKind::block, line, {138, 436, 86, 18}, false},
      {"the row under a cell", RereadKind::cell, line, {138, 436, 86, 18}, false},
  };
  for (const Case& c : cases) {
    RereadRequest earlier;
    earlier.kind = c.earlier;
    earlier.region = c.earlier_region;
    EXPECT_EQ(_unread_beside_line(earlier, c.row), c.read) << c.what;
  }
}

}  // namespace
}  // namespace orvanta::pagemind
