#include <gtest/gtest.h>

#include "lines/elem_box.hpp"
#include "lines/leaves.hpp"
#include "lines/reading_order.hpp"
#include "lines/row_fragments.hpp"
#include "orvanta/layout/text.hpp"
#include "../support/word_line.hpp"

namespace orvanta::pagemind {
namespace {

TEST(MergeRowFragments, JoinsNeighboursNotWideGapsOrGutter) {
  const TextLine a{{10, 100, 50, 120}, "A", 0.1}, b{{55, 101, 90, 121}, "B", 0.2},
      c{{300, 99, 340, 119}, "C", 0.3};
  auto out = _merge_row_fragments({a, b, c});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].text, "A B");
  EXPECT_EQ(out[0].box, (BoxI{10, 100, 90, 121}));
  EXPECT_DOUBLE_EQ(out[0].score, 0.1);
  EXPECT_EQ(out[1].text, "C");

  struct Case {
    const char* name;
    TextLine second;
    double factor;
    std::optional<double> gutter;
    size_t lines;
  };
  const TextLine first{{0, 0, 100, 20}, "x", 1};
  const Case cases[] = {
      {"gap equal to the limit joins", {{180, 0, 200, 20}, "y", 1}, 4.0, std::nullopt, 1},
      {"gap one above the limit", {{181, 0, 200, 20}, "y", 1}, 4.0, std::nullopt, 2},
      {"gutter at the running right edge", {{105, 0, 200, 20}, "y", 1}, 4.0, 100.0, 2},
      {"gutter at the next left edge", {{105, 0, 200, 20}, "y", 1}, 4.0, 105.0, 2},
      {"overlap joins with factor 0", {{90, 0, 200, 20}, "y", 1}, 0.0, std::nullopt, 1},
      {"centre at half the seed height joins", {{110, 10, 200, 30}, "y", 1}, 4.0, std::nullopt, 1},
      {"centre beyond half the seed height", {{110, 11, 200, 31}, "y", 1}, 4.0, std::nullopt, 2},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(_merge_row_fragments({first, k.second}, k.factor, k.gutter).size(), k.lines) << k.name;
  }
  // Joining with an empty text leaves the first alone; inner blanks stay.
  auto t = _merge_row_fragments({{{0, 0, 10, 10}, "a  b ", 1}, {{12, 0, 20, 10}, "", 1}});
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].text, "a  b");
  // A zero-height seed uses h = 1.
  EXPECT_EQ(_merge_row_fragments({{{0, 10, 10, 10}, "a", 1}, {{12, 11, 20, 11}, "b", 1}}).size(), 2u);
}

TEST(AssignLinesToLeaves, Cases) {
  const TextLine l{{10, 10, 21, 21}, "l", 1};  // centre (15.5, 15.5)
  auto r = _assign_lines_to_leaves({l}, {{0, 0, 15, 100}, {15, 0, 30, 100}});
  EXPECT_TRUE(r.buckets[0].empty());
  EXPECT_EQ(r.buckets[1].size(), 1u);
  // Shared edge: the first leaf wins; a centre on the right/bottom edge is inside.
  r = _assign_lines_to_leaves({{{10, 10, 20, 20}, "e", 1}}, {{0, 0, 15, 15}, {15, 0, 30, 30}});
  EXPECT_EQ(r.buckets[0].size(), 1u);
  // No leaves: all orphans; no lines: one empty bucket per leaf.
  r = _assign_lines_to_leaves({l}, {});
  EXPECT_TRUE(r.buckets.empty());
  EXPECT_EQ(r.orphans.size(), 1u);
  r = _assign_lines_to_leaves({}, {{0, 0, 1, 1}, {2, 2, 3, 3}});
  EXPECT_EQ(r.buckets.size(), 2u);
  // A leaf inside an earlier one gets nothing; a degenerate leaf gets nothing;
  // input order is kept inside a bucket.
  const TextLine low{{0, 80, 10, 90}, "low", 1}, high{{0, 10, 10, 20}, "high", 1};
  r = _assign_lines_to_leaves({low, high}, {{50, 50, 0, 0}, {0, 0, 100, 100}, {0, 0, 50, 50}});
  EXPECT_TRUE(r.buckets[0].empty());
  ASSERT_EQ(r.buckets[1].size(), 2u);
  EXPECT_EQ(r.buckets[1][0].text, "low");
  EXPECT_TRUE(r.buckets[2].empty());
}

// Tesseract reads a row of a signature block as one line across both
// halves; the halves are blocks of lines of their own (leaves side by side),
// so the line is two lines. A place and a date far apart on a line alone
// (leaves of that one line) stay one line, and so does a line that runs from
// a block into a leaf of no other line, or one cut only at a word space.
TEST(SplitLinesAtLeaves, Cases) {
  // Words of rows y = 100, 150, 200: a left group at 100..900, a right group
  // at 1700..2600, one line key per row.
  auto row_words = [](int y, int row, std::vector<std::pair<int, std::string>> ws) {
    std::vector<TessWord> out;
    for (const auto& [x, t] : ws) out.push_back(TessWord{{x, y, x + 150, y + 30}, t, 0.95, {1, 1, row}});
    return out;
  };
  auto line_of = [](const std::vector<TessWord>& ws, int seq) {
    TessLine l;
    l.bbox = ws.front().box;
    std::vector<std::string> t;
    for (const auto& w : ws) {
      l.bbox = {std::min(l.bbox[0], w.box[0]), std::min(l.bbox[1], w.box[1]), std::max(l.bbox[2], w.box[2]),
                std::max(l.bbox[3], w.box[3])};
      t.push_back(w.text);
    }
    l.text = text::join(t, " ");
    l.conf = 95;
    l.h = 30;
    l.seq = seq;
    return l;
  };
  const auto r0 = row_words(100, 0, {{100, "Товар"}, {300, "передал"}, {1700, "Товар"}, {1900, "получил"}});
  const auto r1 = row_words(150, 1, {{100, "Директор"}, {300, "Петров"}, {1700, "Директор"}, {1900, "Смирнов"}});
  const auto r2 = row_words(200, 2, {{100, "Дата"}, {300, "отгрузки"}, {1700, "Дата"}, {1900, "получения"}});
  std::vector<TessWord> words;
  for (const auto* r : {&r0, &r1, &r2}) words.insert(words.end(), r->begin(), r->end());
  const std::vector<TessLine> lines{line_of(r0, 0), line_of(r1, 1), line_of(r2, 2)};
  const std::vector<BoxF> halves{{100, 100, 450, 230}, {1700, 100, 2050, 230}};

  auto texts = [](const std::vector<TessLine>& ls) {
    std::vector<std::string> out;
    for (const auto& l : ls) out.push_back(l.text);
    return out;
  };
  const auto split = _split_lines_at_leaves(lines, words, halves);
  EXPECT_EQ(texts(split), (std::vector<std::string>{"Товар передал", "Товар получил", "Директор Петров",
                                                    "Директор Смирнов", "Дата отгрузки", "Дата получения"}));
  EXPECT_EQ(split[1].bbox, (BoxI{1700, 100, 2050, 130}));
  EXPECT_EQ(split[0].seq, 0);
  EXPECT_GE(split[1].seq, 3);  // a new number after every line of the page

  // One line alone, its two leaves each a piece of it: a place and a date.
  const std::vector<TessLine> alone{lines[0]};
  const std::vector<TessWord> alone_words(r0.begin(), r0.end());
  EXPECT_EQ(texts(_split_lines_at_leaves(alone, alone_words, halves)), texts(alone));
  // The right leaf holds words of the first line only: no block of its own.
  const std::vector<BoxF> one_right{{100, 100, 450, 230}, {1700, 100, 2050, 130}};
  EXPECT_EQ(texts(_split_lines_at_leaves(lines, words, one_right))[0], lines[0].text);
  // Leaves cut at a river of word spaces down a few lines of running text:
  // no gutter, nothing is cut.
  const std::vector<BoxF> river{{100, 100, 260, 230}, {290, 100, 2050, 230}};
  EXPECT_EQ(texts(_split_lines_at_leaves(lines, words, river)), texts(lines));
  // Words that do not give the line's text back: the line stays as it is.
  auto odd = lines;
  odd[0].text = "Товар передал Товар";
  EXPECT_EQ(_split_lines_at_leaves(odd, words, halves)[0].text, odd[0].text);
}

// A signature block in two halves read by Tesseract a row across: its
// parties' labels stand a little above the halves' lines and its blanks
// with the names below them, each a leaf of one line (a leaf of its own for
// each half). Such a leaf on the left edge of a half's block, a little room
// from it, is of that half: the label row ("Исполнитель: Заказчик:", two
// words with no other space to measure the gutter by) and the names' row
// are cut. A row too far below the halves, or a place and a date over a
// paragraph reaching across both leaves' sides, stays whole.
TEST(SplitLinesAtLeaves, LinesAloneInTheirLeavesAreCutWhereTheyStandWithABlock) {
  using W = testing::WordSpan;
  const std::vector<BoxF> halves{{298, 2079, 779, 2174}, {1300, 2079, 1900, 2174}};
  const std::vector<W> names{{"Р.", 660, 689},   {"И.", 707, 750},   {"Гарипов", 769, 941},
                             {"Н.", 1664, 1707}, {"А.", 1724, 1768}, {"Кравец", 1786, 1936}};
  struct Case {
    const char* what;
    int top;  // of the row tried
    std::vector<W> ws;
    std::vector<BoxF> leaves;  // of the row tried, then the halves' blocks (or a paragraph across)
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"parties' labels over the halves", 2005, {{"Исполнитель:", 297, 609}, {"Заказчик:", 1302, 1521}},
       {{297, 2005, 609, 2045}, {1302, 2005, 1521, 2045}, halves[0], halves[1]},
       {"Исполнитель:", "Заказчик:"}},
      {"names under the halves",
       2265,
       names,
       {{296, 2265, 941, 2305}, {1299, 2265, 1936, 2305}, halves[0], halves[1]},
       {"Р. И. Гарипов", "Н. А. Кравец"}},
      {"names far below the halves",
       2500,
       names,
       {{296, 2500, 941, 2540}, {1299, 2500, 1936, 2540}, halves[0], halves[1]},
       {"Р. И. Гарипов Н. А. Кравец"}},
      {"place and date over a paragraph", 1945, {{"г.", 298, 330}, {"Казань", 345, 480}, {"31", 1968, 2010},
        {"марта", 2025, 2150}, {"2026", 2165, 2250}, {"г.", 2265, 2300}},
       {{298, 1945, 480, 1985}, {1968, 1945, 2300, 1985}, {296, 2020, 2301, 2200}},
       {"г. Казань 31 марта 2026 г."}},
  };
  for (const Case& c : cases) {
    std::vector<TessWord> words;
    std::vector<TessLine> lines{
        testing::word_line(0, 2079, 40, {{"ООО", 298, 402}, {"«ТехноСервис»", 420, 744}, {"ООО", 1302, 1406},
                                         {"«Волжская", 1423, 1650}, {"логистика»", 1665, 1900}}, words),
        testing::word_line(1, 2134, 40, {{"Генеральный", 298, 573}, {"директор", 587, 779},
                                         {"Директор", 1300, 1500}}, words),
        testing::word_line(2, c.top, 40, c.ws, words)};
    std::vector<std::string> got;
    for (const TessLine& l : _split_lines_at_leaves(lines, words, c.leaves))
      if (l.bbox[1] == c.top) got.push_back(l.text);
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

ParagraphPtr para(int left, int top, int right, int bottom, std::string text = "p") {
  auto p = std::make_shared<Paragraph>();
  p->left = left, p->top = top, p->right = right, p->bottom = bottom, p->text = std::move(text);
  return p;
}

TEST(ElemBox, Kinds) {
  auto t = std::make_shared<Table>();
  t->bbox = BoxI{10, 20, 30, 40};
  EXPECT_EQ(_elem_box(Element{t}), (BoxI{10, 20, 30, 40}));
  t->bbox.reset();
  t->top = 55;
  EXPECT_EQ(_elem_box(Element{t}), (BoxI{0, 55, 0, 55}));
  EXPECT_EQ(_elem_box(Element{para(-3, 1, 5, 9)}), (BoxI{-3, 1, 5, 9}));
  auto pic = std::make_shared<Picture>();
  pic->left = 100, pic->top = 50;
  pic->image = cv::Mat(20, 40, CV_8UC3);
  EXPECT_EQ(_elem_box(Element{pic}), (BoxI{100, 50, 140, 70}));
  auto form = std::make_shared<FormTable>();
  form->xs = {12.5, 400.2};
  form->ys = {30.9, 88.1};
  EXPECT_EQ(_elem_box(Element{form}), (BoxI{12, 30, 400, 88}));
}

std::vector<std::string> order(const std::vector<Element>& els) {
  std::vector<std::string> out;
  for (const auto& e : els) out.push_back(element_as<Paragraph>(e)->text);
  return out;
}

TEST(ReadingOrderSort, Cases) {
  using S = std::vector<std::string>;
  EXPECT_TRUE(_reading_order_sort({}).empty());
  // Median height 10, tol 3.5.
  EXPECT_EQ(order(_reading_order_sort({para(500, 100, 600, 110, "right"), para(10, 103, 100, 113, "left")})),
            (S{"left", "right"}));
  EXPECT_EQ(order(_reading_order_sort({para(10, 104, 100, 114, "lower"), para(500, 100, 600, 110, "upper")})),
            (S{"upper", "lower"}));
  EXPECT_EQ(order(_reading_order_sort({para(300, 106, 400, 116, "c"), para(200, 103, 300, 113, "b"),
                                       para(100, 100, 200, 110, "a")})),
            (S{"a", "b", "c"}));
  // The reference stays at the row's first element: 100, 103 | 106.
  EXPECT_EQ(order(_reading_order_sort({para(50, 106, 60, 116, "third"), para(300, 103, 400, 113, "second"),
                                       para(200, 100, 300, 110, "first")})),
            (S{"first", "second", "third"}));
  // A value two pixels above its label follows the label.
  EXPECT_EQ(order(_reading_order_sort({para(400, 98, 600, 108, "value"), para(10, 100, 300, 110, "label")})),
            (S{"label", "value"}));
  // Equal boxes keep input order.
  EXPECT_EQ(order(_reading_order_sort({para(0, 0, 10, 10, "1"), para(0, 0, 10, 10, "2")})), (S{"1", "2"}));
}

}  // namespace
}  // namespace orvanta::pagemind
