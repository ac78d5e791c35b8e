#include <gtest/gtest.h>

#include "lines/heads.hpp"
#include "lines/paragraphs.hpp"

namespace orvanta::pagemind {
namespace {

TEST(LinesToParagraphs, FilterAndBlockConfidence) {
  const BoxF leaf{0, 0, 1000, 1000};
  auto line = [](double score, std::string t = "word") { return TextLine{{10, 10, 200, 40}, std::move(t), score}; };
  struct Case {
    const char* name;
    std::vector<TextLine> lines;
    size_t paragraphs;
  };
  const Case cases[] = {
      {"empty bucket", {}, 0},
      {"all weak or blank", {line(0.29), line(0.9, "  ")}, 0},
      {"score 0.30 passes", {line(0.30)}, 0},  // median 30 < 35
      {"0.31 0.33 0.90: median 33", {line(0.31), line(0.33), line(0.90)}, 0},
      {"0.31 0.40: median 35.5", {line(0.31), line(0.40)}, 2},
      {"blank line takes no part", {line(0.31), line(0.40), line(0.1, " ")}, 2},
      {"one letter in all", {line(0.9, "1"), line(0.9, "-")}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(_lines_to_paragraphs(c.lines, leaf, 300).size(), c.paragraphs) << c.name;
}

TEST(LinesToParagraphs, OrderCapsAndSizes) {
  const BoxF leaf{0, 0, 1000, 1000};
  auto at = [](int x, int y, const char* t) { return TextLine{{x, y, x + 100, y + 30}, t, 0.9}; };
  auto ps = _lines_to_paragraphs({at(300, 50, "c"), at(10, 50, "b"), at(500, 20, "a")}, leaf, 300);
  ASSERT_EQ(ps.size(), 3u);
  EXPECT_EQ(ps[0]->text, "a");
  EXPECT_EQ(ps[1]->text, "b");
  EXPECT_EQ(ps[2]->text, "c");

  // Heights 30, 30, 70: the tall line keeps its top, bottom 200 + 37.5 -> 237.
  auto tall = _lines_to_paragraphs({TextLine{{0, 0, 100, 30}, "x1", 0.9}, TextLine{{0, 100, 100, 130}, "x2", 0.9},
                                    TextLine{{0, 200, 100, 270}, "x3", 0.9}},
                                   leaf, 144);
  ASSERT_EQ(tall.size(), 3u);
  EXPECT_EQ(tall[2]->top, 200);
  EXPECT_EQ(tall[2]->bottom, 237);
  EXPECT_DOUBLE_EQ(tall[2]->font_pt, 18.0);  // 37 * 72 / 144 = 18.5 -> 18
  // A line of exactly 2.2 x the median is not capped.
  auto edge = _lines_to_paragraphs({TextLine{{0, 0, 100, 30}, "y1", 0.9}, TextLine{{0, 100, 100, 130}, "y2", 0.9},
                                    TextLine{{0, 200, 100, 266}, "y3", 0.9}},
                                   leaf, 300);
  EXPECT_EQ(edge[2]->bottom, 266);

  struct Size { int h; int dpi; double pt; };
  for (auto s : {Size{25, 144, 12.0}, Size{27, 144, 14.0}, Size{30, 300, 7.0}, Size{0, 300, 6.0}}) {
    auto p = _lines_to_paragraphs({TextLine{{0, 0, 100, s.h}, "ab", 0.9}}, leaf, s.dpi);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_DOUBLE_EQ(p[0]->font_pt, s.pt) << s.h << "@" << s.dpi;
  }
  // An orphan used as its own leaf is always left-aligned.
  const TextLine orphan{{400, 0, 800, 30}, "orphan", 0.9};
  auto o = _lines_to_paragraphs({orphan}, BoxF{400, 0, 800, 30}, 300);
  EXPECT_EQ(o[0]->align, "left");
  EXPECT_EQ(o[0]->kind, "paragraph");
  EXPECT_FALSE(o[0]->is_heading);
}

TEST(PageLinesToParagraphs, Cases) {
  auto tl = [](double conf, std::string text, int seq = 0, BoxI b = {110, 0, 500, 30}, double h = 30) {
    return TessLine{b, std::move(text), conf, h, seq};
  };
  const BoxF leaf{100, 0, 1100, 500};
  EXPECT_TRUE(_page_lines_to_paragraphs({}, leaf, 300).empty());
  EXPECT_EQ(_page_lines_to_paragraphs({tl(20, "ab"), tl(50, "cd")}, leaf, 300).size(), 2u);
  EXPECT_TRUE(_page_lines_to_paragraphs({tl(20, "ab"), tl(49, "cd")}, leaf, 300).empty());
  EXPECT_TRUE(_page_lines_to_paragraphs({tl(34, "abc")}, leaf, 300).empty());
  EXPECT_TRUE(_page_lines_to_paragraphs({tl(90, "1"), tl(90, "-")}, leaf, 300).empty());
  EXPECT_EQ(_page_lines_to_paragraphs({tl(90, "1"), tl(90, "2")}, leaf, 300).size(), 2u);
  // A blank line gives no element yet counts in the median.
  EXPECT_EQ(_page_lines_to_paragraphs({tl(90, "  "), tl(30, "abc"), tl(40, "x")}, leaf, 300).size(), 2u);
  // seq order.
  auto ps = _page_lines_to_paragraphs({tl(90, "five", 5), tl(90, "two", 2), tl(90, "nine", 9)}, leaf, 300);
  ASSERT_EQ(ps.size(), 3u);
  EXPECT_EQ(ps[0]->text, "two");
  EXPECT_EQ(ps[2]->text, "nine");
  // Alignment inside the leaf.
  struct A { BoxI b; const char* align; };
  for (auto a : {A{{400, 0, 800, 30}, "center"}, A{{700, 0, 1080, 30}, "right"}, A{{110, 0, 1000, 30}, "left"}}) {
    EXPECT_EQ(_page_lines_to_paragraphs({tl(90, "abc", 0, a.b)}, leaf, 300)[0]->align, a.align);
  }
  // Sizes from the line box at 300 dpi (x 1.0), whatever the word height.
  struct S { int box_h; double h; double pt; };
  for (auto s : {S{50, 23, 12.0}, S{50, 50, 12.0}, S{10, 30, 6.0}, S{400, 30, 72.0}}) {
    const auto one = _page_lines_to_paragraphs({tl(90, "abc", 0, {110, 0, 500, s.box_h}, s.h)}, leaf, 300);
    EXPECT_DOUBLE_EQ(one[0]->font_pt, s.pt) << s.box_h;
  }
  // One block of 12-pt type known only by its line boxes: full lines 46 px,
  // lines without capitals or ascenders 33 px, one with an accent 50 px, one
  // without descenders either 24 px (too low to be read as the type), and a
  // 120-px box (far over 2.2 x the median) capped.
  {
    std::vector<TessLine> block;
    const int hs[] = {46, 33, 46, 50, 33, 24, 120};
    for (int i = 0; i < 7; ++i) block.push_back(tl(90, "строка", i, {110, 100 * i, 900, 100 * i + hs[i]}, 20));
    const auto lines = _page_lines_to_paragraphs(block, leaf, 300);
    ASSERT_EQ(lines.size(), 7u);
    for (int i : {0, 1, 2, 3, 4}) EXPECT_DOUBLE_EQ(lines[static_cast<size_t>(i)]->font_pt, 11.0) << i;
    EXPECT_DOUBLE_EQ(lines[5]->font_pt, 6.0);
    EXPECT_EQ(lines[6]->bottom, 600 + 57);  // 1.25 x the median 46
    EXPECT_DOUBLE_EQ(lines[6]->font_pt, 14.0);  // 57 px, a larger type than the block's
  }
  // Lines read as words carry the type their letters show: the body's
  // judgements (41 .. 50 px) are one type whatever the box (a line with
  // brackets is 55 px high), a 14-pt head (54 px, 1.17 x) keeps its size.
  {
    struct L { int box_h; double type_h; double pt; };
    const L ls[] = {{46, 46, 11}, {33, 44, 11}, {55, 48, 11}, {46, 42, 11}, {33, 50, 11}, {58, 54, 13}};
    std::vector<TessLine> block;
    for (int i = 0; i < 6; ++i) {
      block.push_back(tl(90, "строка", i, {110, 100 * i, 900, 100 * i + ls[i].box_h}, 20));
      block.back().type_h = ls[i].type_h;
    }
    const auto lines = _page_lines_to_paragraphs(block, leaf, 300);
    ASSERT_EQ(lines.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(lines[i]->font_pt, ls[i].pt) << i;
  }
  // A leaf of zero width.
  EXPECT_EQ(_page_lines_to_paragraphs({tl(90, "abc")}, BoxF{5, 0, 5, 10}, 300).size(), 1u);
}

TEST(MarkHeadings, Cases) {
  auto make = [](std::vector<double> sizes) {
    std::vector<ParagraphPtr> ps;
    for (double s : sizes) {
      ps.push_back(std::make_shared<Paragraph>());
      ps.back()->font_pt = s;
    }
    return ps;
  };
  auto marks = [](const std::vector<ParagraphPtr>& ps) {
    std::vector<bool> out;
    for (const auto& p : ps) out.push_back(p->is_heading);
    return out;
  };
  using B = std::vector<bool>;
  _mark_headings({});
  auto a = make({10, 10, 12, 13, 14});
  _mark_headings(a);
  EXPECT_EQ(marks(a), (B{false, false, false, true, true}));
  auto b = make({12, 10, 12, 10, 18});
  _mark_headings(b);
  EXPECT_EQ(marks(b), (B{false, false, false, false, true}));
  auto c = make({11, 11, 14, 15});
  _mark_headings(c);
  EXPECT_EQ(marks(c), (B{false, false, false, true}));
  auto d = make({12});
  _mark_headings(d);
  EXPECT_EQ(marks(d), (B{false}));
  auto e = make({10, 10, 8});
  e[2]->is_heading = true;
  _mark_headings(e);
  EXPECT_EQ(marks(e), (B{false, false, true}));
}

// Lines at 1.3 x the body size are headings only when they stand apart: a
// title may take three stacked lines, an introduction of five stacked lines
// in larger type is body text, and so is a lone larger line that a line of
// running text goes on from. Lines are stacked top to bottom, 10 px apart
// unless `gap` says otherwise; body lines fill the measure (x 100-900),
// heads end short of it.
TEST(MarkHeadings, StackedLargeLinesArePassages) {
  struct L { double pt; bool head; int gap = 10; int right = 900; const char* text = "строка"; };
  using Page = std::vector<L>;
  const L body{8, false}, far_body{8, false, 80};
  const L head{16, true, 10, 600}, far_head{16, true, 80, 600};
  const Page pages[] = {
      // An 11-pt introduction over 8-pt columns.
      {{11, false}, {11, false}, {11, false}, {11, false}, {11, false}, body, body, body, body, body, body},
      // The same lines read 11 and 10.5 pt are still one run.
      {{11, false}, {10.5, false}, {11, false}, {10.5, false}, body, body, body, body, body},
      // A title of three lines, then the text.
      {head, head, head, body, body, body, body},
      // Four heads, each alone between paragraphs.
      {head, body, body, body, far_head, body, body, body, far_head, body, body, far_head, body},
      // Two two-line heads of different sizes right on one another.
      {{20, true, 10, 600}, {20, true, 10, 600}, {14, true, 10, 600}, {14, true, 10, 600}, body, body, body, body,
       body},
      // Large lines side by side across a gap do not stack.
      {head, far_body, far_head, far_body, far_head, far_body, far_head, body, body},
      // The first line of a paragraph read at 11 pt, the next at 9 pt going on
      // with its sentence from the same left edge: running text.
      {{11, false, 10, 900, "The LinnSequencer is a state-of-the-art tool. It is"},
       {9, false, 10, 850, "extremely powerful, yet simple to use."}, body, body, body, body, body},
      // The same lines, but the next line begins a sentence, or runs further
      // right than the large line: a head over its text.
      {{11, true, 10, 900, "Служебные программы и ключи"}, {9, false, 10, 850, "Отдельные страницы"}, body, body,
       body, body, body},
      {{11, true, 10, 600, "Служебные программы"}, {9, false, 10, 900, "пишутся и поддерживаются"}, body, body,
       body, body, body},
  };
  for (size_t n = 0; n < std::size(pages); ++n) {
    std::vector<ParagraphPtr> ps;
    int top = 0;
    for (const L& l : pages[n]) {
      auto p = std::make_shared<Paragraph>();
      p->font_pt = l.pt;
      p->text = l.text;
      top += ps.empty() ? 0 : l.gap;
      p->left = 100, p->right = l.right, p->top = top, p->bottom = top + int(l.pt * 4);
      top = p->bottom;
      ps.push_back(p);
    }
    _mark_headings(ps);
    for (size_t i = 0; i < ps.size(); ++i) EXPECT_EQ(ps[i]->is_heading, pages[n][i].head) << "page " << n << " line " << i;
  }
}

// Heads a little larger than the body (14 pt over 12 pt, short of the 1.3
// that makes a heading by size alone) are heads when they stand apart, alone
// or as two lines; three such lines are a paragraph of larger type, a
// larger line at the line spacing under body text ends its paragraph, and
// long lines that the sentence runs over are text.
TEST(MarkLargerHeads, LoneLargerLinesOnly) {
  struct L { double pt; const char* text; bool head; int gap = 10; int right = 0; };
  using Page = std::vector<L>;
  // On a page of 8-pt text, a 10-pt head over a paragraph read at 9 pt (within
  // 1 pt of it, so one run of larger lines) tops that passage; the same line
  // filling the passage's measure, or no larger than the passage, is its
  // first line.
  const L body{8, "текст", false}, text{9, "Текст абзаца", false};
  const L top{10, "Editing", true, 50}, full{10, "Editing notes", false, 50, 900},
      same{9, "Editing", false, 50, 600};
  const Page pages[] = {
      {{14, "1. Введение", true}, {12, "текст", false}, {12, "текст", false}, {12, "текст", false}},
      {{12, "текст", false}, {14, "Длинный заголовок", true, 50}, {14, "в две строки", true}, {12, "текст", false},
       {12, "текст", false}},
      {{14, "крупный", false}, {14, "абзац", false}, {14, "текст", false}, {12, "текст", false},
       {12, "текст", false}},
      {{13, "Раздел", true}, {12, "текст", false}, {12, "текст", false}},   // 1 pt and 8 % larger
      {{12.5, "Раздел", false}, {12, "текст", false}, {12, "текст", false}},  // less than 8 % larger
      {{14, "1.", false}, {12, "текст", false}, {12, "текст", false}},      // no words to head with
      {{12, "текст", false}, {12, "текст", false}, {13, "конец(5).", false}, {12, "текст", false, 50}},
      {{16, "крупный текст", true}, {13, "строка абзаца", false}, {12, "текст", false, 50}, {12, "текст", false}},
      {body, body, body, body, body, body, top, text, text, text, text, text},
      {body, body, body, body, body, body, full, text, text, text, text, text},
      {body, body, body, body, body, body, same, text, text, text, text, text},
      // Lines of a sentence running over lines, read a point or two larger
      // than the page's text: an introduction of two long lines, and a
      // paragraph's first line under a head.
      {{10, "The LinnSequencer is a state-of-the-art composition and performance tool for the musician. It is",
        false, 10, 900},
       {9, "extremely powerful, yet amazingly simple to learn and use. Its many remarkable features include:", false,
        10, 850},
       body, body, body, body, body, body},
      {body, body, body, body, body, body, {10, "Creating a Song", true, 50},
       {9, "One way to create a song is to record each track all the", false},
       {8, "way through (up to 999 bars). Another way is to record", false}, body, body, body},
      // A form's date and field lines, their few letters measured a point
      // larger, are fields to fill in; a head with a short blank is a head.
      {{10, "текст", false}, {10, "текст", false}, {10, "текст", false},
       {11, "«____» ______________ 2026 г.", false, 50}, {11, "Телефон: __________________ Подпись: __________________", false, 50}},
      {{11, "ДОВЕРЕННОСТЬ № ____", true}, {10, "текст", false, 50}, {10, "текст", false}, {10, "текст", false}},
  };
  for (const Page& page : pages) {
    std::vector<ParagraphPtr> ps;
    int top = 0;
    for (const L& l : page) {
      auto p = std::make_shared<Paragraph>();
      p->font_pt = l.pt;
      p->text = l.text;
      top += ps.empty() ? 0 : l.gap;
      // Heads end short of the body lines' measure.
      p->left = 100, p->right = l.right ? l.right : l.head ? 600 : 900, p->top = top,
      p->bottom = top + int(l.pt * 4);
      top = p->bottom;
      ps.push_back(p);
    }
    _mark_larger_heads(ps);
    for (size_t i = 0; i < page.size(); ++i) EXPECT_EQ(ps[i]->is_heading, page[i].head) << page[i].text << " " << i;
  }
  // Nor does a field line measured far larger (a word box reaching down to
  // its blank) make a heading by size.
  {
    std::vector<ParagraphPtr> ps;
    for (const auto& [pt, t] : std::vector<std::pair<double, std::string>>{
             {11, "Фамилия: ______"}, {11, "Имя: ______"}, {11, "Отчество: ______"},
             {15, "Дата заполнения: ______________________"}}) {
      auto p = std::make_shared<Paragraph>();
      p->font_pt = pt, p->text = t, p->left = 100, p->right = 900;
      p->top = 200 * int(ps.size()), p->bottom = p->top + 50;
      ps.push_back(p);
    }
    _mark_headings(ps);
    _mark_larger_heads(ps);
    for (const auto& p : ps) EXPECT_FALSE(p->is_heading) << p->text;
  }
  // A mark made before is kept.
  auto p = std::make_shared<Paragraph>();
  p->font_pt = 12, p->text = "Заголовок", p->is_heading = true;
  auto q = std::make_shared<Paragraph>();
  q->font_pt = 12, q->text = "текст";
  _mark_larger_heads({p, q});
  EXPECT_TRUE(p->is_heading);
}

}  // namespace
}  // namespace orvanta::pagemind
