// Text-layer lines as paragraphs and as pixel items, on hand-made text
// structures and word rows.
#include <gtest/gtest.h>

#include "../support/env_guard.hpp"
#include "textlayer/gutter.hpp"
#include "textlayer/paragraphs.hpp"

using namespace orvanta;
using namespace orvanta::pagemind;
using docbase::TextDict;
using docbase::TextDictLine;
using docbase::TextDictSpan;

namespace {

const double SCALE = 300 / 72.0;

TextDictLine line(double x0, double y0, double x1, double y1, std::vector<TextDictSpan> spans) {
  return TextDictLine{{x0, y0, x1, y1}, std::move(spans)};
}
TextDictSpan span(std::string t, double size = 9, std::string font = "Arial", int flags = 0) {
  return TextDictSpan{std::move(t), size, std::move(font), flags};
}
TextDict dict(std::vector<TextDictLine> lines) { return TextDict{{docbase::TextDictBlock{0, std::move(lines)}}}; }

struct Rows {
  std::vector<WordRow> rows;
  int calls = 0;
  std::function<std::vector<WordRow>()> fn() {
    return [this] {
      ++calls;
      return rows;
    };
  }
};

std::vector<ParagraphPtr> build(const TextDict& d, Rows& rows, const std::vector<BoxF>& tables = {},
                                std::optional<BoxF> skip = std::nullopt) {
  return detail::paragraphs_from_text_dict(d, 595, rows.fn(), tables, SCALE, skip);
}

// A two-column page: eight rows of "left words ... right words" with a gutter
// between 280 and 315 points.
Rows two_column_rows() {
  Rows r;
  for (int i = 0; i < 8; ++i) {
    const double y = 100 + i * 12;
    r.rows.push_back({y, y + 10, {{72, 150, "левый"}, {160, 280, "столбец"}, {315, 400, "правый"}, {410, 520, "текст"}}});
  }
  return r;
}

}  // namespace

TEST(TextlayerParagraphs, FieldsAndFilters) {
  Rows rows;
  const auto d = dict({
      line(72.9, 100, 300, 110, {span("Первая "), span("строка", 9, "Arial-Bold", 16)}),
      line(72, 120, 200, 130, {span(""), span("")}),          // no kept spans
      line(72, 140, 200, 150, {span("  "), span("\u00A0")}),  // white space only
      line(72, 160, 200, 170, {span(" \uF0B7 пункт ")}),     // symbol bullet mapped
      line(100, 200, 500, 212, {span("Заголовок", 12, "Times", 16)}),
      line(100, 220, 500, 232, {span("Подзаголовок", 11)}),
  });
  const auto out = build(d, rows);
  ASSERT_EQ(out.size(), 4u);
  const auto& p = *out[0];
  EXPECT_EQ(p.text, "Первая строка");
  EXPECT_EQ(p.left, 303);  // 72.9 x 300/72 = 303.75, truncated
  EXPECT_EQ(p.top, 416);
  EXPECT_EQ(p.right, 1250);
  EXPECT_EQ(p.bottom, 458);
  EXPECT_EQ(p.font_pt, 9.0);
  EXPECT_EQ(p.font_name, "Arial");  // 7 characters of Arial against 6 of Arial-Bold
  EXPECT_FALSE(p.bold);
  EXPECT_EQ(p.align, "left");
  EXPECT_EQ(out[1]->text, "\u2022 пункт");
  // 12 >= 1.3 x 9 is a heading, 11 is not.
  EXPECT_TRUE(out[2]->is_heading);
  EXPECT_TRUE(out[2]->bold);
  EXPECT_EQ(out[2]->font_name, "Times");
  EXPECT_FALSE(out[3]->is_heading);
  EXPECT_EQ(rows.calls, 1);
}

TEST(TextlayerParagraphs, TableAndSkipBoxesByCentre) {
  Rows rows;
  // Centre (150, 105) points, about (625, 437.5) pixels.
  const double cx = 150 * SCALE, cy = 105 * SCALE;
  const auto d = dict({line(100, 100, 200, 110, {span("в таблице")})});
  EXPECT_TRUE(build(d, rows, {{cx, cy, 900, 900}}).empty());        // on the edge
  EXPECT_EQ(build(d, rows, {{626, 0, 900, 900}}).size(), 1u);           // overlaps, centre outside
  EXPECT_TRUE(build(d, rows, {}, BoxF{0, 0, cx, cy}).empty());       // on the skip box edge
  EXPECT_EQ(build(d, rows, {}, BoxF{0, 0, 624, 437}).size(), 1u);
  // Blocks of another type are skipped.
  TextDict other{{docbase::TextDictBlock{1, {line(0, 0, 10, 10, {span("x")})}}}};
  EXPECT_TRUE(build(other, rows).empty());
}

TEST(TextlayerParagraphs, GutterCut) {
  Rows rows = two_column_rows();
  const auto d = dict({line(72, 100, 520, 110, {span("левый столбец правый текст", 10, "Liberation Serif", 2)})});
  const auto out = build(d, rows);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]->text, "левый столбец");
  EXPECT_EQ(out[1]->text, "правый текст");
  EXPECT_EQ(out[0]->left, 300);
  EXPECT_EQ(out[0]->right, 1166);
  EXPECT_EQ(out[1]->left, 1312);
  EXPECT_EQ(out[1]->right, 2166);
  for (const auto& p : out) {
    EXPECT_EQ(p->top, 416);
    EXPECT_EQ(p->bottom, 458);
    EXPECT_TRUE(p->italic);
    EXPECT_EQ(p->font_name, "Liberation Serif");
    EXPECT_EQ(p->font_pt, 10.0);
  }
  // A line far from every row, or an edge on the gutter, stays whole.
  EXPECT_EQ(build(dict({line(72, 400, 520, 410, {span("далеко")})}), rows).size(), 1u);
  const auto gutter = _detect_text_gutter(rows.rows, 595);
  ASSERT_TRUE(gutter);
  EXPECT_EQ(build(dict({line(*gutter, 100, 520, 110, {span("край")})}), rows).size(), 1u);
}

TEST(TextlayerParagraphs, NoColumnSplitSwitch) {
  orvanta::pagemind::testing::EnvGuard g("ORVANTA_NOCOLSPLIT", "0");
  Rows rows = two_column_rows();
  const auto out = build(dict({line(72, 100, 520, 110, {span("левый столбец правый текст")})}), rows);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(rows.calls, 0);
}

TEST(TextlayerParagraphs, LineWordsNear) {
  const std::vector<WordRow> rows = {{100, 110, {{1, 2, "a"}}}, {105, 120, {{3, 4, "b"}}}, {200, 210, {{5, 6, "c"}}}};
  EXPECT_EQ(_line_words_near(rows, 98)->at(0).text, "a");  // exactly 2 above y0
  EXPECT_EQ(_line_words_near(rows, 107)->at(0).text, "a");  // two rows qualify: the first
  EXPECT_FALSE(_line_words_near(rows, 160).has_value());
  EXPECT_FALSE(_line_words_near({}, 100).has_value());
}

TEST(TextlayerLinesPx, BoxesAndTexts) {
  const auto d = dict({
      line(10.0, 20.0, 100.5, 30.2, {span("  строка "), span("один  ")}),
      line(0, 0, 10, 10, {span("   ")}),
  });
  TextDict with_other = d;
  with_other.blocks.push_back({1, {line(0, 0, 10, 10, {span("x")})}});
  const auto items = detail::lines_px_from_text_dict(with_other, SCALE);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].box, (BoxF{41, 83, 418, 125}));
  EXPECT_EQ(items[0].text, "строка один");
}
