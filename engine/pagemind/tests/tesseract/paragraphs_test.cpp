#include <gtest/gtest.h>

#include "render_text.hpp"
#include "support.hpp"
#include "tesseract/paragraphs.hpp"

namespace orvanta::pagemind {
namespace {

using testing::word_row;

std::vector<std::string> texts(const std::vector<std::shared_ptr<Paragraph>>& ps) {
  std::vector<std::string> out;
  for (const auto& p : ps) out.push_back(p->text);
  return out;
}

TEST(TessParagraphs, GroupingFilterAndBoxes) {
  const std::vector<TsvRow> rows = {
      // Paragraph (1, 1): line 2 is listed before line 1.
      word_row(1, 1, 2, 100, 150, 80, 30, 90, "третье"),
      word_row(1, 1, 1, 300, 100, 60, 30, 0, "второе"),   // confidence 0 is kept
      word_row(1, 1, 1, 100, 100, 70, 30, 88, " первое"),
      word_row(1, 1, 1, 400, 100, 60, 30, -1, "минус"),   // not a word
      word_row(1, 1, 1, 500, 100, 60, 30, std::nullopt, "нечисло"),
      word_row(1, 1, 3, 100, 200, 90, 30, 91, "четвёртое"),
      // Paragraph (2, 1): one word's centre on a table edge, one overlapping a table.
      word_row(2, 1, 1, 1000, 500, 100, 40, 95, "край"),     // centre (1050, 520)
      word_row(2, 1, 1, 1200, 500, 100, 40, 95, "рядом"),    // centre (1250, 520), box to 1300
      word_row(2, 1, 1, 1400, 500, 100, 40, 95, "дальше"),
      word_row(3, 1, 1, 100, 900, 100, 30, 95, "   "),
  };
  const std::vector<BoxI> tables = {{1050, 400, 1240, 700}};
  const auto ps = paragraphs_from_rows(rows, 2000, 300, tables);
  EXPECT_EQ(texts(ps), (std::vector<std::string>{"первое второе третье четвёртое", "рядом дальше"}));
  const Paragraph& a = *ps[0];
  EXPECT_EQ((std::array{a.left, a.top, a.right, a.bottom}), (std::array{100, 100, 360, 230}));
  EXPECT_EQ(a.align, "left");
  EXPECT_EQ(a.kind, "paragraph");
  EXPECT_FALSE(a.bold);
  const Paragraph& b = *ps[1];
  // The overlapping word widens its paragraph: its box starts at 1200.
  EXPECT_EQ((std::array{b.left, b.top, b.right, b.bottom}), (std::array{1200, 500, 1500, 540}));

  // No table boxes: nothing is left out.
  EXPECT_EQ(paragraphs_from_rows(rows, 2000, 300, {})[1]->text, "край рядом дальше");
  // Every word inside a table: nothing at all.
  EXPECT_TRUE(paragraphs_from_rows(rows, 2000, 300, {{0, 0, 3000, 3000}}).empty());
  EXPECT_TRUE(paragraphs_from_rows({}, 2000, 300, {}).empty());
}

// One-word paragraphs of the given heights at 300 dpi.
std::vector<std::shared_ptr<Paragraph>> sized(const std::vector<int>& heights) {
  std::vector<TsvRow> rows;
  for (size_t i = 0; i < heights.size(); ++i)
    rows.push_back(word_row(static_cast<int>(i) + 1, 1, 1, 100, 100 * static_cast<int>(i), 200,
                            heights[i], 90, "слово"));
  return paragraphs_from_rows(rows, 2000, 300, {});
}

TEST(TessParagraphs, SizesAndHeadings) {
  struct Case {
    std::vector<int> heights;
    std::vector<double> pts;
    std::vector<bool> headings;
  };
  const std::vector<Case> cases = {
      {{30, 30, 40}, {10, 10, 13}, {false, false, true}},  // 13 >= 1.3 * 10
      {{30, 30, 36}, {10, 10, 12}, {false, false, false}},
      {{30, 36, 36, 30}, {10, 12, 12, 10}, {false, false, false, false}},  // tie: body 10 first met
      {{36, 30, 30, 36, 40}, {12, 10, 10, 12, 13}, {false, false, false, false, false}},  // body 12
      {{90}, {30}, {false}},  // a lone paragraph is the body size
  };
  for (const auto& c : cases) {
    const auto ps = sized(c.heights);
    ASSERT_EQ(ps.size(), c.heights.size());
    for (size_t i = 0; i < ps.size(); ++i) {
      EXPECT_EQ(ps[i]->font_pt, c.pts[i]) << i;
      EXPECT_EQ(ps[i]->is_heading, c.headings[i]) << i;
    }
  }
  // The font size is the median over all words of the paragraph.
  const std::vector<TsvRow> rows = {word_row(1, 1, 1, 0, 0, 10, 28, 90, "а"),
                                    word_row(1, 1, 1, 20, 0, 10, 30, 90, "б"),
                                    word_row(1, 1, 2, 0, 40, 10, 100, 90, "в"),
                                    word_row(1, 1, 2, 20, 40, 10, 32, 90, "г")};
  EXPECT_EQ(paragraphs_from_rows(rows, 1000, 300, {})[0]->font_pt, 10.0);  // median 31
}

// A rendered page: a large centred title over four body paragraphs.
TEST(TessParagraphs, OnlyTheLargeTitleIsAHeading) {
  const auto& src = testing::russian_lines();
  const int width = 1300;
  testing::TextCanvas canvas(width, 1500);
  const std::string title = "Новая городская библиотека";
  canvas.draw(title, (width - canvas.measure(title, 64)) / 2, 110, 64);
  int y = 240;
  for (int para = 0; para < 4; ++para) {
    for (int line = 0; line < 4; ++line) {
      canvas.draw(src[static_cast<size_t>(para * 4 + line)], 80, y, 32);
      y += 48;
    }
    y += 70;
  }
  const auto ps = _extract_paragraphs(canvas.image(), "rus", 300, {});
  ASSERT_GE(ps.size(), 5u);
  EXPECT_EQ(ps[0]->text, title);
  EXPECT_TRUE(ps[0]->is_heading);
  EXPECT_EQ(ps[0]->align, "center");
  for (size_t i = 1; i < ps.size(); ++i) {
    EXPECT_FALSE(ps[i]->is_heading) << ps[i]->text;
    EXPECT_EQ(ps[i]->align, "left") << ps[i]->text;
    EXPECT_LT(ps[i]->font_pt, ps[0]->font_pt);
  }
  // The first body paragraph runs its four lines together.
  EXPECT_NE(ps[1]->text.find("библиотека, и жители"), std::string::npos) << ps[1]->text;
  EXPECT_LT(ps[1]->top, ps[2]->top);
}

}  // namespace
}  // namespace orvanta::pagemind
