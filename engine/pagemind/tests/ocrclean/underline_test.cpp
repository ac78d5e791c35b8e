#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "../grids/test_pages.hpp"
#include "ocrclean/ocrclean.hpp"

namespace orvanta::pagemind {
namespace {

using testpages::text_box;

// Prints `t` on `page` at `x`, its baseline at `base`, and adds it to `lines`
// as a line read surely over its box.
void put_line(cv::Mat& page, std::vector<TextLine>& lines, const std::string& t, int x, int base) {
  testpages::text(page, t, x, base);
  lines.push_back(TextLine{text_box(t, x, base), t, 0.9});
}

TEST(UnderlineSegments, LengthAndHeightLimits) {
  cv::Mat g(600, 2000, CV_8UC1, cv::Scalar(255));
  g(cv::Rect(100, 50, 300, 4)).setTo(0);    // -> (52, 100, 400)
  g(cv::Rect(100, 100, 150, 1)).setTo(0);   // exactly 150: kept
  g(cv::Rect(600, 100, 149, 1)).setTo(0);   // 149: not
  g(cv::Rect(100, 200, 200, 8)).setTo(0);   // 200 long, 8 tall: kept
  g(cv::Rect(600, 200, 200, 9)).setTo(0);   // 9 tall: not
  g(cv::Rect(100, 300, 200, 12)).setTo(0);  // a bar
  auto segs = _underline_segments(g, 2000, 600);
  std::sort(segs.begin(), segs.end());
  EXPECT_EQ(segs, (std::vector<StrokeSegment>{{52, 100, 400}, {100, 100, 250}, {204, 100, 300}}));
  EXPECT_EQ(_underline_segments(g, 2000, 1), _underline_segments(g, 2000, 99999));
}

// A blank form: labels followed by drawn fields, a heading underline, a stray
// stroke without a label, and a field inside a table region.
struct Form {
  cv::Mat page = testpages::blank(1700, 2200);
  std::vector<TextLine> lines;
  std::vector<BoxF> tables{{1000, 1100, 1600, 1400}};
  Form() {
    auto label = [&](const std::string& s, int x, int base) { put_line(page, lines, s, x, base); };
    label("Name:", 200, 500);
    testpages::hline(page, 498, 330, 830, 2);
    label("Date:", 200, 600);
    testpages::hline(page, 598, 320, 620, 2);
    label("HEADING", 600, 800);
    testpages::hline(page, 812, 600, 900, 2);  // underlines the heading
    testpages::hline(page, 1000, 1000, 1400, 2);  // no label
    label("Sum:", 1020, 1200);
    testpages::hline(page, 1198, 1120, 1500, 2);  // inside the table region
  }
};

TEST(UnderlineLines, LabelledFieldsBecomeUnderscoreLines) {
  const Form f;
  auto got = _detect_underline_lines(f.page, f.tables, 22.0, f.lines);
  std::sort(got.begin(), got.end(), [](const TextLine& a, const TextLine& b) { return a.box[1] < b.box[1]; });
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, std::string(size_t(std::nearbyint(501 / 22.0)), '_'));
  EXPECT_EQ(got[0].box, (BoxI{330, int(std::nearbyint(498 - 0.8 * 22)), 831, 500}));
  EXPECT_DOUBLE_EQ(got[0].score, 0.99);
  EXPECT_EQ(got[1].text, std::string(size_t(std::nearbyint(301 / 22.0)), '_'));
  EXPECT_EQ(got[1].box[0], 320);
  // The same boxes as Tesseract lines work alike.
  std::vector<TessLine> tl;
  for (const TextLine& l : f.lines) tl.push_back(TessLine{l.box, l.text, 90, 20, 0});
  EXPECT_EQ(_detect_underline_lines(f.page, f.tables, 22.0, tl).size(), 2u);
  // Without text lines no stroke has a label.
  EXPECT_TRUE(_detect_underline_lines(f.page, f.tables, 22.0, std::vector<TextLine>{}).empty());
}

// A typed blank comes back as long as it was typed. 12-pt type at 300 dpi: an
// em of 50 px, typed underscores 25 px wide, small letters of the scan about
// 24 px high (the page's char_h). "Фамилия: " followed by 44 underscores
// draws a stroke of 1100 px; 88 underscores would run past the line's end
// when written at the line's own size. The estimate is good to about 5 %.
TEST(UnderlineLines, ATypedBlankKeepsItsLength) {
  const double char_h = 24.0;
  const int stroke_x0 = 500, stroke_x1 = stroke_x0 + 44 * 25;
  cv::Mat page = testpages::blank(2400, 800);
  testpages::text(page, "Name:", 300, 400);
  testpages::hline(page, 400, stroke_x0, stroke_x1, 2);
  const std::vector<TextLine> labels{{{300, 370, 480, 402}, "Name:", 0.9}};
  const auto got = _detect_underline_lines(page, {}, char_h, labels);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NEAR(static_cast<double>(got[0].text.size()), 44.0, 2.0);

  // The same stroke inside a recognised line: the run written into it.
  std::vector<TextLine> inline_lines{{{300, 370, stroke_x1 + 200, 402}, "Name: signed", 0.9}};
  testpages::text(page, "signed", stroke_x1 + 20, 400);
  ASSERT_EQ(_inline_underline_fields(page, inline_lines, char_h, nullptr), 1);
  const std::string& t = inline_lines[0].text;
  EXPECT_NEAR(static_cast<double>(std::count(t.begin(), t.end(), '_')), 44.0, 2.0) << t;
}

TEST(UnderlineLines, StrikeThroughIsDropped) {
  cv::Mat page = testpages::blank(1200, 800);
  testpages::hline(page, 500, 300, 700, 2);
  const std::vector<TextLine> lines{{{300, 480, 700, 520}, "struck text", 0.9}, {{100, 490, 290, 520}, "Label", 0.9}};
  EXPECT_TRUE(_detect_underline_lines(page, {}, 20.0, lines).empty());
}

// A signature's blank typed before the name, its label far off at the left
// margin («Director          ______ A. N. Belyaev»): the name starting a
// word space after the stroke makes it a field, as a label ending before it
// does. A stroke with text starting well clear of its end, or standing on
// the row below it, stays no field.
TEST(UnderlineLines, ABlankTypedBeforeANameIsAField) {
  struct Case {
    const char* what;
    int name_gap, name_base;  // the name's left edge after the stroke's end; its baseline
    size_t fields;
  };
  const std::vector<Case> cases = {
      {"a word space before the name", 14, 500, 1},
      {"the name well clear of the stroke", 60, 500, 0},
      {"the name on the row below", 14, 560, 0},
  };
  for (const Case& c : cases) {
    cv::Mat page = testpages::blank(1700, 1000);
    std::vector<TextLine> lines;
    auto put = [&](const std::string& t, int x, int base) { put_line(page, lines, t, x, base); };
    put("Director", 200, 500);
    testpages::hline(page, 500, 1000, 1330, 2);
    put("A. N. Belyaev", 1330 + c.name_gap, c.name_base);
    const auto got = _detect_underline_lines(page, {}, 22.0, lines);
    ASSERT_EQ(got.size(), c.fields) << c.what;
    if (c.fields) {
      EXPECT_EQ(got[0].box[0], 1000) << c.what;
    }
  }
}

// A form's value typed on its field's long rule (the label at the left, the
// rule running on to the margin): the field is filled in and reads as its
// value. A rule standing a line under a value, with its own label, is an
// empty field of the next row.
TEST(UnderlineLines, AnEntryTypedOnItsBlankIsNoLineOfItsOwn) {
  struct Case {
    const char* what;
    int rule_below_foot;  // the rule's row below the value's baseline
    size_t lines;
  };
  const std::vector<Case> cases = {
      {"the rule just under the value", 6, 0},
      {"the rule through the value's descenders", 1, 0},
      {"the rule a line under the value", 40, 1},
  };
  for (const Case& c : cases) {
    cv::Mat page = testpages::blank(1700, 800);
    std::vector<TextLine> lines;
    auto put = [&](const std::string& t, int x, int base) { put_line(page, lines, t, x, base); };
    const int label_w = text_box("Address", 0, 0)[2];
    put("Address", 585 - label_w, 400 + c.rule_below_foot);
    put("12 Main street", 610, 400);
    testpages::hline(page, 400 + c.rule_below_foot, 600, 1500, 2);
    const auto got = _detect_underline_lines(page, {}, 22.0, lines);
    EXPECT_EQ(got.size(), c.lines) << c.what;
  }
}

// Two lines of a filled form: «Passport issued ____, date» and «A ____ B C ____ D».
struct InlinePage {
  cv::Mat page = testpages::blank(1700, 1000);
  std::vector<TessWord> words;
  std::vector<TextLine> lines;
  // dy_left, dy_right: rows by which the two strokes of «A B C D» are moved
  // down, which decides which of them the contour search returns first.
  explicit InlinePage(int dy_left = 0, int dy_right = 0) {
    auto word = [&](const std::string& s, int x, int base) {
      testpages::text(page, s, x, base);
      const BoxI b = text_box(s, x, base);
      words.push_back(TessWord{b, s, 0.9, {1, 1, base}});
      return b;
    };
    const BoxI p = word("Passport", 200, 500);
    word("issued", 360, 500);
    testpages::hline(page, 502, 520, 800, 2);
    word(",", 810, 500);
    const BoxI d = word("date", 840, 500);
    lines.push_back(TextLine{{p[0], p[1], d[2], d[3]}, "Passport issued , date", 0.8});
    const BoxI a = word("A", 100, 700);
    testpages::hline(page, 702 + dy_left, 160, 460, 2);
    word("B", 480, 700);
    word("C", 540, 700);
    testpages::hline(page, 702 + dy_right, 600, 900, 2);
    const BoxI dd = word("D", 920, 700);
    lines.push_back(TextLine{{a[0], a[1] - 2, dd[2], dd[3]}, "A B C D", 0.7});
  }
};

TEST(InlineUnderline, RunsLandAtTheirPlaceInTheLine) {
  InlinePage ip;
  const int made = _inline_underline_fields(ip.page, ip.lines, 22.0, &ip.words);
  EXPECT_EQ(made, 3);
  const std::string run1(size_t(std::nearbyint(281 / 22.0)), '_');
  EXPECT_EQ(ip.lines[0].text, "Passport issued " + run1 + ", date");
  EXPECT_DOUBLE_EQ(ip.lines[0].score, 0.8);
}

// A photo's dim corner leaves the paper itself about 200 grey: the room
// above a field is paper all the same, and the runs are written.
TEST(InlineUnderline, RunsOnDimPaperAreWrittenToo) {
  InlinePage ip;
  ip.page.convertTo(ip.page, -1, 190.0 / 255.0, 0);
  EXPECT_EQ(_inline_underline_fields(ip.page, ip.lines, 22.0, &ip.words), 3);
  const std::string run1(size_t(std::nearbyint(281 / 22.0)), '_');
  EXPECT_EQ(ip.lines[0].text, "Passport issued " + run1 + ", date");
}

TEST(InlineUnderline, SecondRunInALineCountsTheRunBeforeIt) {
  // Whichever stroke the contour search returns first, the runs land between
  // A and B and between C and D.
  const std::string run(size_t(std::nearbyint(301 / 22.0)), '_');
  for (auto [dl, dr] : {std::pair{0, 4}, std::pair{4, 0}}) {
    InlinePage ip(dl, dr);
    EXPECT_EQ(_inline_underline_fields(ip.page, ip.lines, 22.0, &ip.words), 3);
    EXPECT_EQ(ip.lines[1].text, "A " + run + " B C " + run + " D") << dl << "," << dr;
  }
}

// Another line on the same row to the left (the other half of a signature
// block) is no part of the host line: its words do not move the run.
TEST(InlineUnderline, WordsOfAnotherLineOnTheRowCountForNothing) {
  InlinePage ip;
  auto word = [&](const std::string& s, int x) {
    testpages::text(ip.page, s, x, 500);
    ip.words.push_back(TessWord{text_box(s, x, 500), s, 0.9, {2, 1, 500}});
  };
  word("No", 20);
  word("1", 100);
  const int made = _inline_underline_fields(ip.page, ip.lines, 22.0, &ip.words);
  EXPECT_EQ(made, 3);
  const std::string run1(size_t(std::nearbyint(281 / 22.0)), '_');
  EXPECT_EQ(ip.lines[0].text, "Passport issued " + run1 + ", date");
}

// A filled-in form's entry stands on its blank: the run is written after
// it, so it fills only the blank's length the entry leaves free, and the
// written line is as wide as the page's.
TEST(InlineUnderline, AnEntryStandingOnItsBlankShortensItsRun) {
  cv::Mat page = testpages::blank(1700, 400);
  std::vector<TessWord> words;
  auto word = [&](const std::string& s, int x) {
    testpages::text(page, s, x, 200);
    const BoxI b = text_box(s, x, 200);
    words.push_back(TessWord{b, s, 0.9, {1, 1, 200}});
    return b;
  };
  const BoxI seller = word("Seller", 100);
  testpages::hline(page, 202, 300, 1300, 2);
  const BoxI ivan = word("Ivan", 700), petrov = word("Petrov", 800), city = word("Tula", 1330);
  std::vector<TextLine> lines{{{seller[0], seller[1], city[2], city[3]}, "Seller Ivan Petrov Tula", 0.8}};
  ASSERT_EQ(_inline_underline_fields(page, lines, 22.0, &words), 1);
  const double free = 1001 - (ivan[2] - ivan[0]) - (petrov[2] - petrov[0]);
  EXPECT_EQ(lines[0].text, "Seller " + std::string(size_t(std::nearbyint(free / 22.0)), '_') + " Ivan Petrov Tula");
}

// The run's length: the stroke less the ink standing on it, overlapping
// spans once, ink beyond the stroke not at all, three to `most`.
TEST(InlineUnderline, ARunFillsTheStrokeTheInkOnItLeavesFree) {
  const StrokeSegment s{500, 100, 1100};  // 1000 px, 50 underscores of 20 px
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> inked;
    int most, want;
  } cases[] = {
      {"no ink", {}, 60, 50},
      {"a word on it", {{300, 500}}, 60, 40},
      {"two words overlapping", {{300, 500}, {400, 600}}, 60, 35},
      {"ink past the stroke's end", {{1000, 1300}}, 60, 45},
      {"covered whole", {{100, 1100}}, 60, 3},
      {"longer than the most", {}, 30, 30},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::blank_underscores(s, 20.0, c.inked, c.most), c.want) << c.what;
  // Ink on the stroke: over it, its foot at the stroke or a little above it.
  EXPECT_EQ(detail::on_stroke(50, 470, 300, 498, s, 20.0), (std::pair<double, double>{100, 300}));
  EXPECT_FALSE(detail::on_stroke(300, 420, 500, 470, s, 20.0)) << "a line above";
  EXPECT_FALSE(detail::on_stroke(300, 505, 500, 530, s, 20.0)) << "below the stroke";
  EXPECT_FALSE(detail::on_stroke(1200, 470, 1300, 498, s, 20.0)) << "beside it";
}

TEST(InlineUnderline, WithoutWordsThePlaceComesFromTheBox) {
  InlinePage ip;
  ip.lines.resize(1);
  EXPECT_EQ(_inline_underline_fields(ip.page, ip.lines, 22.0, nullptr), 1);
  EXPECT_EQ(ip.lines[0].text, "Passport issued " + std::string(13, '_') + ", date");
}

TEST(InlineUnderline, SpaceBeforeClosingPunctuationGoes) {
  InlinePage ip;
  ip.lines.resize(1);
  ip.lines[0].text = "Passport issued , date ( a ) \u00bb";
  EXPECT_EQ(_inline_underline_fields(ip.page, ip.lines, 22.0, &ip.words), 1);
  EXPECT_EQ(ip.lines[0].text, "Passport issued " + std::string(13, '_') + ", date ( a)\u00bb");
}

TEST(InlineUnderline, StrokesNotHostedOrWithTextAboveAreSkipped) {
  InlinePage ip;
  // One-word lines never host a field.
  std::vector<TextLine> one{{ip.lines[0].box, "Passport", 0.8}};
  EXPECT_EQ(_inline_underline_fields(ip.page, one, 22.0, &ip.words), 0);
  EXPECT_EQ(one[0].text, "Passport");
  // Text right above the stroke: a cell border, not a field.
  cv::Mat crowded = ip.page.clone();
  testpages::text(crowded, "over the line", 560, 492);
  std::vector<TextLine> lines{ip.lines[0]};
  EXPECT_EQ(_inline_underline_fields(crowded, lines, 22.0, &ip.words), 0);
  std::vector<TextLine> none;
  EXPECT_EQ(_inline_underline_fields(ip.page, none, 22.0, &ip.words), 0);
}

// The date blank of a contract, «____» ______________ 2026: the short blank
// between the guillemets is four underscores long, as short as a dash or
// two. It is a blank where the page's reading has nothing on it; a dash read
// as "—" stays a dash, and without the words to tell, a short stroke is left.
TEST(InlineUnderline, AShortBlankBetweenGuillemetsComesBack) {
  const double char_h = 22.0;
  cv::Mat page = testpages::blank(1400, 600);
  std::vector<TessWord> words;
  auto word = [&](const std::string& drawn, const std::string& read, int x, int base) {
    testpages::text(page, drawn, x, base);
    const BoxI b = text_box(drawn, x, base);
    words.push_back(TessWord{b, read, 0.9, {1, 1, base}});
    return b;
  };
  const BoxI open = word("<", "«", 100, 300);
  testpages::hline(page, 302, open[2] + 4, open[2] + 92, 2);  // 88 px: four underscores
  word(">", "»", open[2] + 96, 300);
  const int long0 = open[2] + 140;
  testpages::hline(page, 302, long0, long0 + 308, 2);
  const BoxI year = word("2026", "2026", long0 + 320, 300);
  // A dash of the same length in a line below, read as a dash.
  const BoxI a = word("A", "A", 100, 450);
  testpages::hline(page, 440, 160, 248, 2);
  words.push_back(TessWord{{160, 436, 249, 444}, "\u2014", 0.8, {1, 2, 450}});
  const BoxI b = word("B", "B", 270, 450);

  const std::vector<TextLine> read{{{open[0], open[1], year[2], year[3]}, "« » 2026", 0.9},
                                   {{a[0], a[1], b[2], b[3]}, "A \u2014 B", 0.9}};
  std::vector<TextLine> lines = read;
  EXPECT_EQ(_inline_underline_fields(page, lines, char_h, &words), 2);
  EXPECT_EQ(lines[0].text, "«____» " + std::string(14, '_') + " 2026");
  EXPECT_EQ(lines[1].text, "A \u2014 B");

  lines = read;
  EXPECT_EQ(_inline_underline_fields(page, lines, char_h, nullptr), 1);
  EXPECT_EQ(std::count(lines[0].text.begin(), lines[0].text.end(), '_'), 14) << lines[0].text;

  // Read as pieces ("«" apart from the rest), the short blank stands beside
  // its "«" as a line of its own, to be joined to it.
  const std::vector<TextLine> pieces{{open, "«", 0.9}};
  const auto alone = _detect_underline_lines(page, {}, char_h, pieces, &words);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].text, "____");
  EXPECT_TRUE(_detect_underline_lines(page, {}, char_h, pieces, nullptr).empty());
}

TEST(Underlines, BadImagesDoNotCrash) {
  std::vector<TextLine> lines{{{0, 0, 10, 10}, "a b", 0.9}};
  cv::Mat rgba(300, 300, CV_8UC4, cv::Scalar(255, 255, 255, 255));
  for (const cv::Mat& m : {cv::Mat(), cv::Mat(1, 1, CV_8UC3, cv::Scalar(0, 0, 0)), rgba,
                           cv::Mat(300, 300, CV_16UC1, cv::Scalar(1000))}) {
    EXPECT_NO_THROW({
      EXPECT_TRUE(_detect_underline_lines(m, {}, 20.0, lines).empty());
      EXPECT_EQ(_inline_underline_fields(m, lines, 20.0), 0);
    });
  }
}

}  // namespace
}  // namespace orvanta::pagemind
