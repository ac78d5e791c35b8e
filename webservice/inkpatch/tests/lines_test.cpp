// Text-line fragments, line room and alignment.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "detail.hpp"

using namespace orvanta::inkpatch;

namespace {
std::vector<WordBox> words(const std::vector<int>& gaps, int height, int width = 30) {
  std::vector<WordBox> ws;
  int x = 0;
  for (size_t i = 0; i <= gaps.size(); ++i) {
    ws.push_back({x, 0, width, height, "w" + std::to_string(i)});
    if (i < gaps.size()) x += width + gaps[i];
  }
  return ws;
}
LineFragment frag(double x0, double y0, double x1, double y1) {
  LineFragment f;
  f.bbox = {x0, y0, x1, y1};
  return f;
}
}  // namespace

TEST(Segments, CutsOnlyAtWideGaps) {
  EXPECT_EQ(_segments(words({10, 12, 100}, 20)).size(), 2u);
  EXPECT_EQ(_segments(words({10, 12, 100}, 20))[0].size(), 3u);
  EXPECT_EQ(_segments(words({3, 3, 9, 3}, 4)).size(), 1u);
  EXPECT_EQ(_segments(words({10, 40}, 20)).size(), 1u);  // never cuts two or three words
  EXPECT_EQ(_segments(words({10, 12, 40}, 20)).size(), 2u);  // a gap equal to the threshold cuts
  EXPECT_EQ(_segments(words({-5, 0, 12}, 20)).size(), 1u);
  EXPECT_EQ(_segments(words({}, 20)).size(), 1u);
}

TEST(Lines, ConfidenceFloorGroupingOrderAndMedian) {
  auto row = [](int b, int p, int l, int left, int top, const std::string& conf, const std::string& text) {
    TsvRow r;
    r.block = b, r.par = p, r.line = l, r.left = left, r.top = top, r.width = 30, r.height = 20;
    r.conf = conf, r.text = text;
    return r;
  };
  // "слева" stands a column's gap left of the line of its row.
  const std::vector<TsvRow> rows = {
      row(1, 1, 1, 100, 0, "-1", ""),         row(1, 1, 1, 200, 10, "90", "второе"),
      row(1, 1, 1, 150, 10, "30", "первое"),  row(1, 1, 1, 250, 10, "29.9", "нет"),
      row(1, 1, 1, 300, 10, "80", "   "),     row(1, 1, 1, 310, 10, "", "пусто"),
      row(2, 1, 1, 0, 10, "70", "слева"),     row(1, 1, 2, 140, 100, "50", "ниже"),
      row(1, 1, 1, 170, 10, "abc", "буквы"),
  };
  const auto lines = lines_from_rows(rows);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "слева");
  EXPECT_EQ(lines[1].text, "первое второе");
  EXPECT_DOUBLE_EQ(lines[1].conf, 60.0);
  EXPECT_EQ(lines[1].bbox, (std::array<double, 4>{150, 10, 230, 30}));
  ASSERT_EQ(lines[1].words.size(), 2u);
  EXPECT_EQ(lines[1].words[1], std::make_pair(200.0, 230.0));
  EXPECT_EQ(lines[2].text, "ниже");
  EXPECT_TRUE(lines_from_rows({}).empty());
}

TEST(Lines, ARoundBulletReadAsASignIsABullet) {
  // A line 40 px high whose first glyph is 18 px square in its middle: read
  // as "®", "©" or a full stop, it is the bullet the page shows; a full stop
  // on the baseline, "*" or a letter, a sign as tall as the capitals, or one
  // far from the text stays as read.
  struct Case {
    const char* sign;
    int size, top, gap;
    const char* text;
  };
  for (const Case& c : {Case{"®", 18, 12, 20, "• Операция"}, Case{"©", 17, 12, 24, "• Операция"},
                        Case{"°", 16, 12, 20, "• Операция"}, Case{".", 12, 14, 20, "• Операция"},
                        Case{".", 11, 27, 20, ". Операция"}, Case{"*", 18, 12, 20, "* Операция"},
                        Case{"е", 18, 12, 20, "е Операция"}, Case{"©", 28, 6, 20, "© Операция"},
                        Case{"®", 18, 12, 200, "® Операция"}}) {
    TsvRow bullet, word;
    bullet.block = word.block = 1, bullet.par = word.par = 1, bullet.line = word.line = 1;
    bullet.left = 100, bullet.top = 100 + c.top, bullet.width = c.size, bullet.height = c.size;
    word.left = 100 + c.size + c.gap, word.top = 100, word.width = 300, word.height = 40;
    bullet.conf = "40", word.conf = "95";
    bullet.text = c.sign, word.text = "Операция";
    const auto lines = lines_from_rows({bullet, word});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].text, c.text) << c.sign << " " << c.size << " " << c.gap;
  }
}

TEST(Lines, AWordTesseractMadeABlockOfJoinsTheLineItStandsIn) {
  // A line of block 2 from x = 300 on, its words 40 high (descenders aside)
  // and 20 apart; a one-word block of its own beside it.
  struct Case {
    const char* what;
    int left, top, height;
    int block_words;  // of the lone word's block
    const char* line;  // the text of the line that holds "именуемый"
  };
  for (const Case& c : {Case{"a word space before the line", 210, 103, 38, 1, "Ильич, именуемый в дальнейшем"},
                        Case{"a word space after its end", 760, 100, 40, 1, "именуемый в дальнейшем Ильич,"},
                        Case{"a column's gap before it", 100, 103, 38, 1, "именуемый в дальнейшем"},
                        Case{"the row below", 210, 150, 38, 1, "именуемый в дальнейшем"},
                        Case{"a heading's height", 210, 70, 80, 1, "именуемый в дальнейшем"},
                        Case{"a block of more words", 210, 103, 38, 2, "именуемый в дальнейшем"}}) {
    auto word = [](int block, int line, int left, int top, int width, int height, const char* text) {
      TsvRow r;
      r.block = block, r.par = 1, r.line = line, r.left = left, r.top = top, r.width = width, r.height = height;
      r.conf = "95", r.text = text;
      return r;
    };
    std::vector<TsvRow> rows = {word(1, 1, c.left, c.top, 70, c.height, "Ильич,"),
                                word(2, 1, 300, 100, 240, 48, "именуемый"), word(2, 1, 560, 110, 20, 30, "в"),
                                word(2, 1, 600, 98, 140, 46, "дальнейшем")};
    if (c.block_words == 2) rows.push_back(word(1, 2, 100, 400, 70, 40, "ниже"));
    const auto lines = lines_from_rows(rows);
    const auto it = std::find_if(lines.begin(), lines.end(),
                                 [](const LineFragment& l) { return l.text.find("именуемый") != std::string::npos; });
    ASSERT_NE(it, lines.end()) << c.what;
    EXPECT_EQ(it->text, c.line) << c.what;
    const std::string text = c.line;
    EXPECT_EQ(it->words.size(), static_cast<size_t>(std::count(text.begin(), text.end(), ' ')) + 1) << c.what;
  }
}

TEST(Lines, PiecesOfOneBentLineJoin) {
  // A line of a photographed sheet, falling to the right, that Tesseract read
  // as three lines of three blocks (word spaces 42 to 45 pixels) between
  // lines of running text, and beside them what stays apart: justified
  // columns whose word spaces are wider than the gutter, one of larger type
  // and one a row lower.
  auto word = [](int block, int line, int left, int top, int width, int height, const char* text) {
    TsvRow r;
    r.block = block, r.par = 1, r.line = line, r.left = left, r.top = top, r.width = width, r.height = height;
    r.conf = "95", r.text = text;
    return r;
  };
  const std::vector<TsvRow> rows = {
      word(3, 1, 1352, 678, 135, 32, "ронцов"), word(3, 1, 1530, 674, 150, 34, "Алексей"),
      word(3, 2, 378, 713, 248, 30, "дальнейшем"),
      word(4, 1, 671, 712, 314, 44, "«Наймодатель»,"), word(4, 1, 1027, 730, 17, 22, "с"),
      word(4, 1, 1087, 724, 114, 37, "одной"), word(4, 1, 1243, 735, 171, 33, "стороны,"),
      word(6, 1, 1457, 741, 20, 21, "и"), word(6, 1, 1519, 742, 197, 32, "гражданка"),
      word(6, 1, 1758, 740, 216, 35, "Российской"),
      word(5, 1, 378, 770, 230, 40, "Кузнецова"), word(5, 1, 630, 772, 180, 40, "Мария"),
      word(5, 1, 830, 770, 300, 40, "Олеговна,"), word(5, 1, 1150, 770, 450, 40, "именуемая"),
      // Two justified columns: word spaces of 100 pixels, a gutter of 90.
      word(7, 1, 100, 2000, 120, 40, "левая"), word(7, 1, 320, 2000, 120, 40, "колонка"),
      word(8, 1, 530, 2000, 120, 40, "правая"), word(8, 1, 750, 2000, 120, 40, "колонка"),
      word(7, 2, 100, 2060, 120, 40, "вторая"), word(7, 2, 320, 2060, 120, 40, "слева"),
      word(8, 2, 530, 2060, 120, 40, "вторая"), word(8, 2, 750, 2060, 120, 40, "справа"),
      // A heading twice as high right after a line.
      word(9, 1, 100, 3000, 120, 40, "текст"), word(9, 1, 240, 3000, 120, 40, "строки"),
      word(10, 1, 380, 2960, 200, 80, "ЗАГОЛОВОК"), word(10, 1, 600, 2960, 200, 80, "ВТОРОЙ"),
      // The next row, starting where a line ends.
      word(11, 1, 100, 4000, 120, 40, "верхняя"), word(11, 1, 240, 4000, 120, 40, "строка"),
      word(12, 1, 380, 4045, 120, 40, "нижняя"), word(12, 1, 520, 4045, 120, 40, "строка"),
  };
  std::vector<std::string> texts;
  for (const auto& l : lines_from_rows(rows)) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"ронцов Алексей",
                                             "дальнейшем «Наймодатель», с одной стороны, и гражданка Российской",
                                             "Кузнецова Мария Олеговна, именуемая", "левая колонка", "правая колонка", "вторая слева",
                                             "вторая справа", "ЗАГОЛОВОК ВТОРОЙ", "текст строки", "верхняя строка",
                                             "нижняя строка"}));
}

TEST(Lines, ATableRowIsCutAtItsRules) {
  // A row of a goods table read as one line: a name of two words, a unit
  // and a package, each in its cell, the cells' gaps all wide alike. Only
  // a rule running down a gap from above the words to below them parts
  // them; a letter Tesseract did not read, standing in a gap within the
  // words' rows, does not.
  struct Case {
    const char* name;
    bool rules, letter;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {"ruled", true, false, {"Степлер металлический", "796", "коробка"}},
      {"not ruled", false, false, {"Степлер металлический 796 коробка"}},
      {"a letter in a gap", false, true, {"Степлер металлический 796 коробка"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat page(200, 1400, CV_8UC3, cv::Scalar(232, 230, 222));
    const cv::Scalar ink(40, 40, 50);
    std::vector<TsvRow> rows;
    auto word = [&](int left, int width, const char* text) {
      cv::rectangle(page, cv::Rect(left, 80, width, 36), ink, cv::FILLED);
      TsvRow r;
      r.block = 1, r.par = 1, r.line = 1, r.left = left, r.top = 80, r.width = width, r.height = 36;
      r.conf = "90", r.text = text;
      rows.push_back(r);
    };
    word(100, 160, "Степлер"), word(275, 300, "металлический"), word(800, 80, "796"), word(1100, 180, "коробка");
    if (c.rules)
      for (const int x : {690, 990}) cv::line(page, {x, 0}, {x + 3, 199}, ink, 3);  // a photo's slant
    if (c.letter) cv::rectangle(page, cv::Rect(950, 82, 6, 34), ink, cv::FILLED);
    std::vector<std::string> texts;
    for (const auto& l : lines_from_rows(rows, [&](const WordBox& a, const WordBox& b) {
           return _rule_between(page, a, b);
         }))
      texts.push_back(l.text);
    EXPECT_EQ(texts, c.texts);
  }
}

TEST(Lines, TsvColumnsAreRead) {
  const std::string tsv =
      "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n"
      "5\t1\t1\t1\t1\t1\t10\t20\t30\t40\t95.5\tСлово\n";
  const auto rows = parse_tsv(tsv);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, "Слово");
  EXPECT_EQ(rows[0].left, 10);
  EXPECT_EQ(rows[0].height, 40);
  EXPECT_EQ(rows[0].conf, "95.5");
}

TEST(ForOcr, EnlargesSmallImagesOnce) {
  const cv::Mat a(900, 1200, CV_8UC3);
  auto [big, dpi] = _for_ocr(a, 96);
  EXPECT_EQ(big.size(), cv::Size(1800, 1350));
  EXPECT_EQ(dpi, 144);
  auto [b2, d2] = _for_ocr(cv::Mat(667, 1001, CV_8UC3), 150);
  EXPECT_EQ(b2.size(), cv::Size(1501, 1000));
  EXPECT_EQ(d2, 225);
  const cv::Mat c(100, 1500, CV_8UC3);
  EXPECT_EQ(_for_ocr(c, 200).first.data, c.data);
  EXPECT_EQ(_for_ocr(cv::Mat(10, 1499, CV_8UC3), 96).first.cols, 2248);
}

TEST(LinesGuard, TinyImageAndBadLanguage) {
  EXPECT_TRUE(_lines(cv::Mat(5, 5, CV_8UC3, cv::Scalar(255, 255, 255)), 200, "rus").empty());
  EXPECT_THROW(_lines(cv::Mat(50, 50, CV_8UC3), 200, "rus; rm"), std::invalid_argument);
  EXPECT_THROW(_lines(cv::Mat(50, 50, CV_8UC3), 200, "-psm"), std::invalid_argument);
}

TEST(RoomRight, NeighboursAndMargin) {
  std::vector<LineFragment> l{frag(100, 50, 300, 90)};
  EXPECT_EQ(_room_right(l, 0, 1000), 880);
  l.push_back(frag(500, 55, 700, 92));
  EXPECT_EQ(_room_right(l, 0, 1000), 388);
  l[1] = frag(500, 74, 700, 120);
  EXPECT_EQ(_room_right(l, 0, 1000), 880);
  l[1] = frag(100, 50, 200, 90);
  EXPECT_EQ(_room_right(l, 0, 1000), 880);
  l[1] = frag(150, 50, 400, 90);
  EXPECT_EQ(_room_right(l, 0, 1000), 200);
  EXPECT_EQ(_room_right({frag(900, 0, 995, 10)}, 0, 1000), 95);
  EXPECT_EQ(_room_right({frag(100, 50, 300, 50)}, 0, 1000), 880);
  EXPECT_DOUBLE_EQ(_room_right({frag(100.5, 50.25, 300.5, 90.25)}, 0, 1000), 879.5);
}

TEST(AlignOf, Table) {
  const std::vector<std::tuple<double, double, double, std::string>> cases = {
      {400, 600, 1000, "center"}, {300, 680, 1000, "center"}, {200, 800, 1000, "left"},
      {80, 300, 1000, "left"},    {550, 950, 1000, "right"},  {500, 960, 1000, "left"},
      {300, 300, 1000, "left"},   {100, 200, 0, "left"},
  };
  for (const auto& [a, b, w, want] : cases) EXPECT_EQ(_align_of(a, b, w), want) << a << " " << b;
}
