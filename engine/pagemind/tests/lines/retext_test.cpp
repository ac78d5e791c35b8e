#include <gtest/gtest.h>

#include <cmath>

#include "../support/env_guard.hpp"
#include "lines/line_min_gap.hpp"
#include "lines/retext.hpp"

namespace orvanta::pagemind {
namespace {

using testing::EnvGuard;

HybridWord hw(double x1, double y1, double x2, double y2, std::string t = "w") {
  return HybridWord{x1, y1, x2, y2, std::move(t), std::array<int, 3>{1, 1, 1}};
}

TEST(LineMinGap, Cases) {
  struct Case { double h; double want; };
  for (auto c : {Case{0, 20}, Case{1, 20}, Case{10, 20}, Case{13, 20}, Case{20, 30}, Case{30, 45},
                 Case{-5, 20}, Case{NAN, 20}}) {
    EXPECT_DOUBLE_EQ(_line_min_gap(c.h), c.want) << c.h;
  }
}

TEST(SplitBandAtGutter, Cases) {
  struct Case {
    const char* name;
    WordBand band;
    std::optional<double> gutter;
    size_t parts;
  };
  const Case cases[] = {
      {"no gutter", {hw(0, 0, 10, 10), hw(100, 0, 110, 10)}, std::nullopt, 1},
      {"one word", {hw(0, 0, 10, 10)}, 50.0, 1},
      {"straddling word", {hw(0, 0, 10, 10), hw(90, 0, 110, 10), hw(300, 0, 310, 10)}, 100.0, 1},
      {"all on one side", {hw(0, 0, 10, 10), hw(20, 0, 30, 10)}, 100.0, 1},
      {"h10 gap 19", {hw(0, 0, 81, 10), hw(100, 0, 110, 10)}, 90.0, 1},
      {"h10 gap 20", {hw(0, 0, 80, 10), hw(100, 0, 110, 10)}, 90.0, 2},
      {"h30 gap 44", {hw(0, 0, 56, 18), hw(100, 0, 110, 30)}, 80.0, 1},
      {"h30 gap 45", {hw(0, 0, 55, 18), hw(100, 0, 110, 30)}, 80.0, 2},
      {"height 0 uses 10", {hw(0, 5, 80, 5), hw(100, 5, 110, 5)}, 90.0, 2},
      {"edges on the gutter", {hw(0, 0, 50, 10), hw(100, 0, 110, 10)}, 50.0, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_split_band_at_gutter(c.band, c.gutter).size(), c.parts) << c.name;
  }
  // A word ending on the gutter goes left, one starting on it goes right;
  // each part keeps the band's order.
  auto parts = _split_band_at_gutter(
      {hw(0, 0, 40, 10, "a"), hw(130, 0, 140, 10, "c"), hw(60, 0, 100, 10, "b")}, 100.0);
  ASSERT_EQ(parts.size(), 2u);
  ASSERT_EQ(parts[0].size(), 2u);
  EXPECT_EQ(parts[0][0].text, "a");
  EXPECT_EQ(parts[0][1].text, "b");
  EXPECT_EQ(parts[1][0].text, "c");
}

TEST(RetextLines, RowsByKeyGeometryAndGutter) {
  EnvGuard env("ORVANTA_NORETEXTLINES", std::nullopt);
  const TextLine neural{{0, 0, 1000, 100}, "neural", 0.7};
  // No words: the line comes back unchanged; no lines: nothing.
  EXPECT_TRUE(_retext_lines_with_tesseract({}, {TessWord{{1, 1, 2, 2}, "x", 0.9, {1, 1, 1}}}).empty());
  auto same = _retext_lines_with_tesseract({neural}, {});
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0].text, "neural");

  // Two Tesseract lines in one box: two lines, upper first, tight boxes.
  std::vector<TessWord> words{
      {{10, 60, 50, 80}, "low1", 0.9, {1, 1, 2}}, {{60, 60, 90, 80}, "low2", 0.9, {1, 1, 2}},
      {{10, 10, 40, 30}, "up", 0.9, {1, 1, 1}},   {{2000, 10, 2010, 30}, "outside", 0.9, {1, 1, 1}}};
  auto out = _retext_lines_with_tesseract({neural}, words);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].text, "up");
  EXPECT_EQ(out[0].box, (BoxI{10, 10, 40, 30}));
  EXPECT_EQ(out[1].text, "low1 low2");
  EXPECT_EQ(out[1].box, (BoxI{10, 60, 90, 80}));
  EXPECT_DOUBLE_EQ(out[1].score, 0.7);

  // Centre on the box edge counts; overlapping boxes both take the word.
  const TextLine a{{0, 0, 30, 20}, "", 0.5}, b{{30, 0, 60, 20}, "", 0.6};
  auto both = _retext_lines_with_tesseract({a, b}, {TessWord{{20, 0, 40, 20}, "mid", 0.9, {1, 1, 1}}});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].text, "mid");
  EXPECT_EQ(both[1].text, "mid");

  // A row across a wide gutter gives two lines, left first.
  std::vector<TessWord> two_cols{{{10, 10, 100, 30}, "left", 0.9, {1, 1, 1}},
                                 {{600, 10, 700, 30}, "right", 0.9, {1, 1, 1}}};
  auto split = _retext_lines_with_tesseract({neural}, two_cols, 400.0);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[0].text, "left");
  EXPECT_EQ(split[1].text, "right");
}

TEST(RetextLines, GeometryRowsWithSwitchOrMissingKey) {
  // Median height 20, limit 16: centres 100, 112, 118 stay one row; 100, 117 split.
  auto w = [](double cy, double x, const char* t, bool key = true) {
    HybridWord h{x, cy - 10, x + 10, cy + 10, t, std::nullopt};
    if (key) h.key = std::array<int, 3>{1, 1, static_cast<int>(cy)};
    return h;
  };
  const TextLine box{{0, 0, 1000, 1000}, "", 0.8};
  {
    EnvGuard env("ORVANTA_NORETEXTLINES", "0");
    EXPECT_EQ(retext_lines({box}, {w(100, 0, "a"), w(112, 20, "b"), w(118, 40, "c")}).size(), 1u);
    EXPECT_EQ(retext_lines({box}, {w(100, 0, "a"), w(117, 20, "b")}).size(), 2u);
  }
  EnvGuard env("ORVANTA_NORETEXTLINES", "");
  // Keys would give three rows; one word without a key forces geometry.
  EXPECT_EQ(retext_lines({box}, {w(100, 0, "a"), w(112, 20, "b"), w(118, 40, "c")}).size(), 3u);
  EXPECT_EQ(retext_lines({box}, {w(100, 0, "a"), w(112, 20, "b", false), w(118, 40, "c")}).size(), 1u);
  // Height 0 words: h is 10, a centre gap above 8 opens a row.
  HybridWord f1{0, 100, 10, 100, "f1", std::nullopt}, f2{20, 109, 30, 109, "f2", std::nullopt};
  EXPECT_EQ(retext_lines({box}, {f1, f2}).size(), 2u);
  // Blank texts give no line; equal left edges keep Tesseract order.
  HybridWord blank{0, 0, 10, 10, "  ", std::nullopt};
  EXPECT_TRUE(retext_lines({box}, {blank}).empty());
  HybridWord s1{5, 0, 10, 10, "first", std::nullopt}, s2{5, 0, 12, 10, "second", std::nullopt};
  EXPECT_EQ(retext_lines({box}, {s1, s2})[0].text, "first second");
}

}  // namespace
}  // namespace orvanta::pagemind
