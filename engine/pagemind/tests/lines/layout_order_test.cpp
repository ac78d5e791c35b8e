#include <gtest/gtest.h>

#include "lines/elem_box.hpp"
#include "lines/leaves.hpp"
#include "lines/reading_order.hpp"
#include "lines/row_fragments.hpp"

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
