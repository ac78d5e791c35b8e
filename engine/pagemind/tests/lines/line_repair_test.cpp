#include <gtest/gtest.h>

#include "lines/line_repair.hpp"
#include "lines/onnx_lines.hpp"

namespace orvanta::pagemind {
namespace {

std::vector<std::string> texts(const std::vector<TextLine>& ls) {
  std::vector<std::string> out;
  for (const auto& l : ls) out.push_back(l.text);
  return out;
}

TEST(DropContainedLines, Cases) {
  using V = std::vector<TextLine>;
  using S = std::vector<std::string>;
  struct Case {
    const char* name;
    V lines;
    S survivors;
  };
  const BoxI b{0, 0, 10, 10};
  // Blanks around a text do not count towards its length. Between different texts the shorter
  // goes, whatever its letters, once enough of its own box is overlapped: 60 of the 100 square
  // pixels of "aa" is enough, 50 is not. In the 50 case "bbb" lies wholly inside "aa" and both
  // stay, so the share is not taken of the longer text's box.
  const Case cases[] = {
      {"empty", {}, {}},
      {"one line", {{b, "x", 1}}, {"x"}},
      {"same text up to blanks: later survives", {{b, " ab ", 0.1}, {b, "ab", 0.2}}, {"ab"}},
      {"three equal: last survives", {{b, "ab", 0.1}, {b, "ab", 0.2}, {b, "ab", 0.3}}, {"ab"}},
      {"share 0.6 inside longer text", {{b, "aa", 1}, {{0, 0, 10, 6}, "bbb", 1}}, {"bbb"}},
      {"share 0.5: both stay", {{b, "aa", 1}, {{0, 0, 10, 5}, "bbb", 1}}, {"aa", "bbb"}},
      {"equal length other text", {{b, "ab", 1}, {b, "cd", 1}}, {"ab", "cd"}},
      {"inverted box never dropped", {{{10, 0, 0, 10}, "a", 1}, {b, "abc", 1}}, {"a", "abc"}},
      {"nested A B C", {{b, "aa", 1}, {b, "bbb", 1}, {b, "cccc", 1}}, {"cccc"}},
      {"nested C B A", {{b, "cccc", 1}, {b, "bbb", 1}, {b, "aa", 1}}, {"cccc"}},
      {"empty text inside a text", {{b, "", 1}, {{0, 0, 20, 20}, "x", 1}}, {"x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(_drop_contained_lines(c.lines)), c.survivors) << c.name;
}

TEST(AddMissedTextLines, Cases) {
  const std::vector<TextLine> hybrid{{{0, 0, 400, 40}, "covered", 0.9}};
  // Confidence here runs to 100, while a TextLine's score runs to 1.
  auto tl = [](BoxI b, std::string t, double conf) { return TessLine{b, std::move(t), conf, 20, 0}; };
  struct Case {
    const char* name;
    TessLine line;
    std::optional<double> gutter;
    bool added;
  };
  const std::vector<BoxI> tables{{0, 500, 400, 600}};
  // "1-2" is three characters long and still too short, so the dash does not count. The edge cases
  // put the centre exactly on a bottom edge, (100, 600) for the table and (100, 40) for the hybrid
  // line, and an edge counts as inside. A gutter that only touches the box's side does not split
  // it: the centres (500, 20) and (400, 20) decide, the first outside the covered line, the second
  // on its right edge.
  const Case cases[] = {
      {"conf 60 passes", tl({0, 100, 200, 140}, "abc", 60.0), std::nullopt, true},
      {"conf 59.9 skipped", tl({0, 100, 200, 140}, "abc", 59.9), std::nullopt, false},
      {"two digits and a dash", tl({0, 100, 200, 140}, "1-2", 90), std::nullopt, false},
      {"three hyphenated letters", tl({0, 100, 200, 140}, "a-b-c", 90), std::nullopt, true},
      {"Cyrillic word", tl({0, 100, 200, 140}, "дом", 90), std::nullopt, true},
      {"centre on a table edge", tl({0, 580, 200, 620}, "abc", 90), std::nullopt, false},
      {"centre on a hybrid edge", tl({0, 20, 200, 60}, "abc", 90), std::nullopt, false},
      {"gutter on the box edge: centre test", tl({200, 0, 800, 40}, "abc", 90), 200.0, true},
      {"gutter on the box edge, centre covered", tl({200, 0, 600, 40}, "abc", 90), 600.0, false},
  };
  for (const auto& c : cases) {
    auto out = _add_missed_text_lines(hybrid, {c.line}, tables, 60.0, c.gutter);
    EXPECT_EQ(out.size(), c.added ? 2u : 1u) << c.name;
  }
  // Re-added lines carry the clean text, the box and conf / 100.
  auto out = _add_missed_text_lines({}, {tl({5, 6, 7, 8}, "  word  ", 87)}, {});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, "word");
  EXPECT_EQ(out[0].box, (BoxI{5, 6, 7, 8}));
  EXPECT_DOUBLE_EQ(out[0].score, 0.87);
  // A line crossing the gutter needs both halves covered, by any lines.
  const TessLine wide = tl({0, 100, 1000, 140}, "left and right", 90);
  const TextLine left{{0, 100, 450, 140}, "l", 1}, right{{550, 100, 1000, 140}, "r", 1};
  // The two sizes of 2 differ in meaning: here both given lines and nothing added, below one given
  // line and the wide one put back.
  EXPECT_EQ(_add_missed_text_lines({left, right}, {wide}, {}, 60, 500.0).size(), 2u);
  EXPECT_EQ(_add_missed_text_lines({left}, {wide}, {}, 60, 500.0).size(), 2u);
  // Exactly a quarter of the half's width is not enough.
  const TextLine quarter{{0, 100, 125, 140}, "q", 1};
  // The left half is 500 wide and 125 of it is covered, so the wide line comes back as the third.
  EXPECT_EQ(_add_missed_text_lines({quarter, right}, {wide}, {}, 60, 500.0).size(), 3u);
  // Two overlapping missed lines both come back.
  EXPECT_EQ(_add_missed_text_lines({}, {wide, wide}, {}).size(), 2u);
  // A box of height 0 can never be half-covered.
  const TessLine flat = tl({0, 100, 1000, 100}, "flat line", 90);
  EXPECT_EQ(_add_missed_text_lines({left, right}, {flat}, {}, 60, 500.0).size(), 3u);
}

TEST(OnnxLinesLazy, Cases) {
  const std::vector<BoxI> boxes{{0, 0, 100, 20}, {0, 30, 100, 50}, {0, 60, 100, 80}};
  int calls = 0;
  std::vector<int> asked;
  RecognizeFn rec = [&](const std::vector<int>& idx) {
    ++calls;
    asked = idx;
    RecognizedLines out;
    for (int i : idx) {
      // Results are keyed by box index, and an index left out yields no line.
      if (i != 1) out[i] = {"rec" + std::to_string(i), 0.8};  // box 1 is rejected
    }
    return out;
  };
  EXPECT_TRUE(_onnx_lines_lazy({}, std::nullopt, true, rec).empty());
  EXPECT_EQ(calls, 0);

  auto all = _onnx_lines_lazy(boxes, std::nullopt, false, rec);
  EXPECT_EQ(asked, (std::vector<int>{0, 1, 2}));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].text, "rec2");
  // An empty word list makes no box confident, so it gives the same count as having no list.
  EXPECT_EQ(_onnx_lines_lazy(boxes, std::vector<TessWord>{}, false, rec).size(), 2u);

  // Confident words: score 0.9 and 0.7 give 0.8; a word on the edge counts;
  // 0.59 or a one-letter text does not.
  const std::vector<TessWord> words{{{10, 0, 30, 20}, "ab", 0.9, {}},
                                    {{40, 0, 60, 20}, "12", 0.7, {}},
                                    {{90, 40, 110, 60}, "edge", 0.6, {}},  // centre (100, 50)
                                    {{10, 60, 30, 80}, "ab", 0.59, {}},
                                    {{40, 60, 60, 80}, "a.", 0.99, {}}};
  calls = 0;
  auto lazy = _onnx_lines_lazy(boxes, words, false, rec);
  EXPECT_EQ(calls, 1);
  // Box 1 is settled by its word and never reaches the recogniser that would reject it, so three
  // lines come out here against two in a full run.
  EXPECT_EQ(asked, (std::vector<int>{2}));
  ASSERT_EQ(lazy.size(), 3u);
  EXPECT_EQ(lazy[0].text, "");
  EXPECT_DOUBLE_EQ(lazy[0].score, 0.8);
  EXPECT_DOUBLE_EQ(lazy[1].score, 0.6);
  EXPECT_EQ(lazy[2].text, "rec2");

  // Every box confident: no call at all.
  calls = 0;
  auto none = _onnx_lines_lazy({boxes[0]}, words, false, rec);
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(none.size(), 1u);
  // full_rec ignores the words.
  auto full = _onnx_lines_lazy(boxes, words, true, rec);
  EXPECT_EQ(asked, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(full.size(), 2u);

  // Over a detection of the neural engine: boxes that all hold confident
  // words need no recogniser (and so no models).
  neuroread::DetResult det;
  det.boxes = {boxes[0]};
  // No recogniser is passed, so this holds only while each box has confident words.
  auto from_det = _onnx_lines_lazy(det, words, false);
  ASSERT_EQ(from_det.size(), 1u);
  EXPECT_EQ(from_det[0].text, "");
  EXPECT_DOUBLE_EQ(from_det[0].score, 0.8);
  EXPECT_TRUE(_onnx_lines_lazy(neuroread::DetResult{}, std::nullopt, true).empty());
}

}  // namespace
}  // namespace orvanta::pagemind
