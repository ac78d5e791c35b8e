// Blocks side by side whose rows the page's pass read across the gutter as
// one taller line: which blocks are read again, and how their own reading
// takes the place of the page's words in them.
#include <gtest/gtest.h>

#include "../support/tess_rows.hpp"

#include <opencv2/imgproc.hpp>

#include "../tesseract/render_text.hpp"
#include "lines/side_reread.hpp"
#include "orvanta/layout/text.hpp"
#include "tesseract/line_parts.hpp"

namespace orvanta::pagemind {
namespace {

TessWord word(int x, int top, int bottom, const std::string& t, int row, int block = 1) {
  return TessWord{{x, top, x + 150, bottom}, t, 0.95, {block, 1, row}};
}

using testing::line_of;
using testing::page_of;


// A signature block in two halves, the right one a third of a line higher:
// rows of 30 px, and one row read across as a line 65 px tall.
const std::vector<BoxF> HALVES{{100, 100, 450, 260}, {1700, 90, 2050, 260}};

TEST(SideBlocksReadAgain, OnlyBlocksSideBySideUnderALineOfTwoRows) {
  const auto r0 = std::vector{word(100, 100, 130, "Товар", 0), word(300, 100, 130, "передал", 0)};
  const auto r1 = std::vector{word(1700, 90, 120, "Товар", 1), word(1900, 90, 120, "получил", 1)};
  const auto across = std::vector{word(100, 150, 180, "Директор", 2), word(1700, 135, 200, "ыы", 2),
                                  word(1900, 140, 195, "sibs", 2)};
  const auto level = std::vector{word(100, 150, 180, "Директор", 2), word(1700, 150, 180, "Директор", 2)};
  const auto tall_in_one = std::vector{word(100, 150, 215, "Дата", 2), word(300, 150, 215, "отгрузки", 2)};
  // "Продавец: ООО «Альфа» 7": the last digit of the row below taken in.
  const auto two_rows_in_one = std::vector{word(100, 150, 180, "Продавец:", 2), word(260, 150, 180, "ООО", 2),
                                           word(300, 185, 215, "7", 2)};
  // The same words in two blocks one above the other, the first word in the upper.
  const std::vector<BoxF> stacked{{100, 100, 2050, 166}, {100, 166, 2050, 260}};
  struct Case {
    const char* name;
    std::vector<TessWord> row;
    std::vector<BoxF> leaves;
    std::vector<size_t> want;
  } cases[] = {
      {"a tall line across two halves", across, HALVES, {0, 1}},
      {"a level line across two halves", level, HALVES, {}},
      {"a tall line across blocks one above the other", across, stacked, {}},
      {"a tall line inside one block", tall_in_one, HALVES, {}},
      {"a line of two rows inside one block beside another", two_rows_in_one, HALVES, {0}},
      {"a line of two rows inside a block alone", two_rows_in_one, {HALVES[0]}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = page_of({r0, r1, c.row, r0, r1});
    EXPECT_EQ(_blocks_read_across(p.first, p.second, c.leaves), c.want);
  }
  // The rows of a table below, cells of two lines each, are no lines of text:
  // they do not make a line of two rows look usual.
  const std::vector<BoxF> table{{100, 400, 2050, 800}};
  std::vector<std::vector<TessWord>> rows{r0, r1, two_rows_in_one};
  for (int i = 0; i < 6; ++i) rows.push_back({word(100, 400 + 65 * i, 465 + 65 * i, "ячейка", 3 + i)});
  const auto p = page_of(rows);
  EXPECT_EQ(_blocks_read_across(p.first, p.second, HALVES, table), (std::vector<size_t>{0}));
  EXPECT_TRUE(_blocks_read_across(p.first, p.second, HALVES).empty());
}

// A line signed after a blank, "Заведующий складом ________ П. П. Орлова",
// the name left unread by the page's pass: the leaf is read again when the
// row right of its last word shows letters, not for the blank alone, specks
// or letters a word of the page already holds.
TEST(SideBlocksReadAgain, BlocksWithALineEndLeftUnread) {
  const double char_h = 30;
  const std::vector<BoxF> leaf{{100, 90, 1300, 150}};
  auto ink_of = [&](bool blank, bool name, bool specks) {
    cv::Mat m = cv::Mat::zeros(400, 1400, CV_8UC1);
    cv::rectangle(m, cv::Rect(100, 100, 500, 30), cv::Scalar(255), cv::FILLED);  // the words read
    if (blank) cv::rectangle(m, cv::Rect(640, 127, 300, 3), cv::Scalar(255), cv::FILLED);
    if (name)
      for (int x : {960, 990, 1030, 1060, 1100}) cv::rectangle(m, cv::Rect(x, 100, 18, 30), cv::Scalar(255), cv::FILLED);
    if (specks)
      for (int x : {970, 1010, 1050}) cv::rectangle(m, cv::Rect(x, 120, 3, 3), cv::Scalar(255), cv::FILLED);
    return m;
  };
  const auto said = std::vector{word(100, 100, 130, "Заведующий", 0), word(450, 100, 130, "складом", 0)};
  auto with_name = said;
  with_name.push_back(word(960, 100, 130, "Орлова", 0));
  struct Case {
    const char* what;
    cv::Mat ink;
    std::vector<TessWord> row;
    std::vector<size_t> want;
  } cases[] = {
      {"a name after the blank, unread", ink_of(true, true, false), said, {0}},
      {"a name with no blank before it, unread", ink_of(false, true, false), said, {0}},
      {"the blank alone", ink_of(true, false, false), said, {}},
      {"specks after the blank", ink_of(true, false, true), said, {}},
      {"the name read", ink_of(true, true, false), with_name, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto p = page_of({c.row});
    EXPECT_EQ(_blocks_with_unread_ends(p.first, p.second, leaf, c.ink, char_h), c.want);
  }
}

// A Russian address block whose last line's end the page's pass left unread;
// in it "пр.," stands in Latin look-alikes ("np.,"), as a photo's form reads
// it. Read again as a block in the page's own script, the line comes back
// whole and without "np.,".
TEST(SideBlocksReadAgain, TheBlocksReadingKeepsThePagesScript) {
  const std::vector<std::vector<std::string>> rows = {
      {"Грузоотправитель", "ООО", "«Альфа»,", "г.", "Москва,", "ул.", "Ленина,", "дом", "один"},
      {"Плательщик", "АО", "«Бета»,", "город", "Санкт-Петербург,", "второй", "этаж,", "офис"},
      {"Грузополучатель", "АО", "«Бета»,", "Санкт-Петербург,", "Невский", "np.,", "дом", "два"}};
  const int px = 46;
  // A form's sans type, where "п" and "n" are hardest to tell apart.
  testing::TextCanvas canvas(2400, 420, "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
  TessLinesWords page;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int baseline = 90 + 110 * static_cast<int>(i);
    int x = 60;
    std::vector<TessWord> read;
    for (size_t k = 0; k < rows[i].size(); ++k) {
      const std::string& w = rows[i][k];
      canvas.draw(w, x, baseline, px);
      const int wd = canvas.measure(w, px);
      // The page's pass left the last line's two last words unread.
      if (!(i == 2 && k >= 6))
        read.push_back({{x, baseline - 36, x + wd, baseline + 10}, w, 0.9,
                        {1, 1, static_cast<int>(i)}});
      x += wd + canvas.measure(" ", px);
    }
    page.first.push_back(line_of(read, static_cast<int>(i)));
    page.second.insert(page.second.end(), read.begin(), read.end());
  }
  cv::Mat grey, ink;
  cv::cvtColor(canvas.image(), grey, cv::COLOR_RGB2GRAY);
  cv::threshold(grey, ink, 128, 255, cv::THRESH_BINARY_INV);
  const std::vector<BoxF> leaf{{50, 40, 2350, 330}};
  ASSERT_EQ(_blocks_with_unread_ends(page.first, page.second, leaf, ink, 34), std::vector<size_t>{0});

  const auto requests = _block_requests(page, grey, ink, 34, leaf, {});
  ASSERT_EQ(requests.size(), 1u);
  std::vector<std::optional<std::vector<TessWord>>> fresh;
  try {
    fresh = read_requests(requests, reread_lang(page.second, "rus+eng"), 300);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no usable Tesseract: " << e.what();
  }
  ASSERT_TRUE(fresh[0]);
  const cv::Rect region = requests[0].region;
  const auto out = _splice_regions(page, {{region, _guarded_words(_words_in(page.second, region), *fresh[0], false)}});
  std::string last;
  for (const TessLine& l : out.first)
    if (l.text.find("Грузополучатель") != std::string::npos) last = l.text;
  EXPECT_NE(last.find("два"), std::string::npos) << last;  // the block was read again
  EXPECT_NE(last.find("Невский пр.,"), std::string::npos) << last;
}

// A block read on its own takes the page's place unless it reads clearly
// worse: less surely, or with letters of the page's missing (a photo's block
// read alone off its grey paper).
TEST(SideBlocksReadAgain, ABlocksOwnReadingStandsUnlessItReadsWorse) {
  const std::vector<TessWord> page{word(100, 100, 130, "Директор", 0), word(300, 100, 130, "ыы", 0, 1)};
  auto with_score = [](std::vector<TessWord> ws, double sc) {
    for (TessWord& w : ws) w.score = sc;
    return ws;
  };
  const std::vector<TessWord> fuller{word(100, 100, 130, "Директор", 0, 1000001), word(300, 100, 130, "Петров", 0, 1000001)};
  const std::vector<TessWord> junk{word(100, 100, 130, "[р", 0, 1000001)};
  EXPECT_TRUE(_block_verdict(with_score(page, 0.8), with_score(fuller, 0.9)));
  EXPECT_FALSE(_block_verdict(with_score(page, 0.9), with_score(fuller, 0.5)));  // less surely
  EXPECT_FALSE(_block_verdict(with_score(page, 0.8), with_score(junk, 0.9)));    // letters missing
  EXPECT_FALSE(_block_verdict(page, {}));
}

}  // namespace
}  // namespace orvanta::pagemind
