#include <gtest/gtest.h>

#include "tables/table_vetoes.hpp"

namespace orvanta::pagemind {
namespace {

Table table(std::vector<std::vector<std::string>> rows) {
  Table t;
  t.rows = std::move(rows);
  return t;
}

std::string chars(size_t n, size_t words) {
  // `words` words separated by blanks, `n` characters in all.
  std::string s;
  for (size_t w = 0; w < words; ++w) s += (w ? " " : "") + std::string(1, 'a');
  while (s.size() < n) s += 'x';
  return s;
}

// Tesseract lines of words 150 px wide and 40 px high, each line its own key.
struct WordLines {
  int key = 0;
  // A line on row `row` (100 px apart) with a word starting at each x.
  std::vector<TessWord> line(int row, const std::vector<int>& xs) {
    ++key;
    std::vector<TessWord> ws;
    for (int x : xs) ws.push_back(TessWord{{x, 100 * row, x + 150, 100 * row + 40}, "слово", 0.9, {1, 1, key}});
    return ws;
  }
};

// `n` words `space` px apart from x0.
std::vector<int> spaced(int n, int space, int x0) {
  std::vector<int> xs;
  for (int i = 0; i < n; ++i) xs.push_back(x0 + i * (150 + space));
  return xs;
}

// Words on a table's box and the column edges it was cut at.
struct EdgeCase {
  const char* name;
  std::vector<TessWord> words;
  std::vector<int> col_edges;
  bool veto;
};

std::vector<TessWord> page(std::initializer_list<std::vector<TessWord>> ls) {
  std::vector<TessWord> all;
  for (const auto& l : ls) all.insert(all.end(), l.begin(), l.end());
  return all;
}

TEST(ProseSplitVeto, Cases) {
  const std::string prose = chars(60, 9);
  struct Case {
    const char* name;
    Table t;
    bool veto;
  };
  const Case cases[] = {
      {"one column", table({{prose}, {prose}, {prose}}), false},
      {"one row", table({{prose, "x"}}), false},
      {"three prose cells, two short", table({{prose, "abcde"}, {prose, "abcd"}, {prose, ""}}), true},
      {"a third short cell is a data column", table({{prose, "abcde"}, {prose, "abcd"}, {prose, "z"}}), false},
      {"45 other characters", table({{prose, std::string(25, 'o')}, {prose, std::string(20, 'o')}, {prose, ""}}), true},
      {"46 other characters", table({{prose, std::string(26, 'o')}, {prose, std::string(20, 'o')}, {prose, ""}}), false},
      {"one prose cell", table({{chars(500, 80), "a"}, {"short", ""}}), false},
      {"50 chars 7 words is prose", table({{chars(50, 7), ""}, {chars(50, 7), "b"}}), true},
      {"49 chars", table({{chars(49, 7), ""}, {chars(49, 7), "b"}}), false},
      {"6 words", table({{chars(50, 6), ""}, {chars(50, 6), "b"}}), false},
      {"equal totals: column 0 dominant, too much elsewhere", table({{prose, prose}, {prose, prose}}), false},
      {"ragged rows", table({{prose}, {prose, "ab"}, {prose}}), true},
      // A numbered clause list read as a table: the clause numbers stand in
      // a column of their own left of the text.
      {"clause numbers left of prose",
       table({{"1.1.", prose}, {"", prose}, {"2.1.", "short"}, {"•", prose}, {"2.2.", prose}}), true},
      {"letter and bullet markers", table({{"а)", prose}, {"б)", prose}, {"—", prose}}), true},
      {"counts left of prose are data", table({{"12", prose}, {"3", prose}, {"7", prose}}), false},
      {"markers right of prose are data", table({{prose, "1."}, {prose, "2."}, {prose, "3."}}), false},
      {"a word among the numbers is data", table({{"1.1.", prose}, {"итого", prose}, {"2.1.", prose}}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(_is_prose_split_table(c.t), c.veto) << c.name;
}

// Lines of words as the page's Tesseract pass gives them, inside a table's
// box: running text (even word spaces across the box) or table rows (wide
// gaps between cells).
TEST(RunningTextVeto, ParagraphLinesAgainstTableRows) {
  const BoxI box{100, 0, 2100, 1000};
  // One line of `n` words 150 px wide with `gap` px between them, the first
  // at `x0`; line number `line` sets its key and height.
  auto line = [](int line_no, int n, int gap, int x0 = 100) {
    std::vector<TessWord> ws;
    for (int i = 0; i < n; ++i) {
      const int x = x0 + i * (150 + gap);
      ws.push_back(TessWord{{x, 100 * line_no, x + 150, 100 * line_no + 60}, "слово", 0.9, {1, 1, line_no}});
    }
    return ws;
  };
  const Table t = table({{"a", "b", "c"}, {"d", "e", "f"}});
  struct Case {
    const char* name;
    std::vector<TessWord> words;
    bool veto;
  };
  const Case cases[] = {
      {"three prose lines", page({line(1, 8, 100), line(2, 8, 100), line(3, 8, 100)}), true},
      {"two prose lines and nothing else", page({line(1, 8, 100), line(2, 8, 100)}), true},
      {"one prose line", page({line(1, 8, 100)}), false},
      {"two prose lines and a table row", page({line(1, 8, 100), line(2, 8, 100), line(3, 3, 500)}), false},
      {"two prose lines, two table rows", page({line(1, 8, 100), line(2, 8, 100), line(3, 3, 500), line(4, 3, 500)}),
       false},
      {"rows of cells with wide gaps",
       page({line(1, 3, 60), line(1, 2, 60, 1500), line(2, 3, 60), line(2, 2, 60, 1500)}), false},
      {"short lines", page({line(1, 4, 100), line(2, 4, 100)}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(_is_running_text_table(t, box, std::nullopt, c.words), c.veto) << c.name;

  // A table box no taller than two of its only line: that line cut into
  // rows, unless its words stand apart as a table row's cells.
  const BoxI one_line{100, 90, 1100, 170};
  std::vector<TessWord> barred = line(1, 6, 20);
  barred[2].text = "|";
  const Case line_cases[] = {
      {"a ruled row: a rule read as a bar", barred, false},
      {"a prose line", page({line(1, 6, 20)}), true},
      {"a title of four words", page({line(1, 4, 40)}), true},
      {"a table row read as one line", page({line(1, 2, 40), line(1, 2, 40, 800)}), false},
      {"two words", page({line(1, 2, 40, 400)}), false},
  };
  for (const auto& c : line_cases)
    EXPECT_EQ(_is_running_text_table(t, one_line, std::nullopt, c.words), c.veto) << c.name;
}

// Two text columns on a photo, read by Tesseract as pieces of lines split at
// their wide justified spaces: the pieces of one line on one side of the
// gutter are that line, so the table across the gutter is running text. A
// four-column table has two cells a side on each row, further apart than the
// spaces inside them: no line of four words, no veto.
TEST(RunningTextVeto, ColumnLinesReadInPieces) {
  const BoxI box{100, 0, 2100, 1000};
  const double gutter = 1100;
  int key = 0;
  // `n` words 150 px wide, `space` px apart, from x0 on row `row`, as one
  // Tesseract line of their own.
  auto piece = [&](std::vector<TessWord>& out, int row, int n, int space, int x0) {
    ++key;
    for (int i = 0; i < n; ++i) {
      const int x = x0 + i * (150 + space);
      out.push_back(TessWord{{x, 100 * row, x + 150, 100 * row + 40}, "слово", 0.9, {1, 1, key}});
    }
  };
  std::vector<TessWord> columns, table_rows;
  for (int row = 1; row <= 4; ++row) {
    for (const int x0 : {100, 1200}) {
      piece(columns, row, 2, 80, x0);
      piece(columns, row, 2, 80, x0 + 2 * 150 + 80 + 90);
      piece(table_rows, row, 2, 20, x0);
      piece(table_rows, row, 2, 20, x0 + 2 * 150 + 20 + 200);
    }
  }
  const Table t = table({{"a", "b"}, {"c", "d"}, {"e", "f"}});
  EXPECT_TRUE(_is_running_text_table(t, box, gutter, columns));
  EXPECT_FALSE(_is_running_text_table(t, box, gutter, table_rows));
}

// A justified clause on a photo, its spaces stretched until they line up
// down a few lines: the table found there has its column edges in those
// rivers. The lines running across the edges are evenly spaced prose; a
// line within one column (the last word of the clause before, a clause
// number of its own) shows nothing either way. A form's label and value
// rows and a table row cross the edges with wide gaps, and lines that keep
// within their columns (numbers beside their items) cross none.
TEST(RunningTextVeto, JustifiedLinesCutAtTheirRivers) {
  const BoxI box{100, 0, 2100, 1000};
  WordLines lines;
  auto line = [&](int row, std::vector<int> xs) { return lines.line(row, std::move(xs)); };
  const std::vector<int> rivers{100, 300, 700, 2100};
  const auto clause_end = line(1, {400});
  const auto clause_first = line(2, spaced(10, 40, 110));  // "2." at the left, then its words
  const auto clause_next = line(3, spaced(8, 67, 400));    // stretched wider
  auto barred = line(3, spaced(8, 67, 400));
  barred[3].text = "|";
  const EdgeCase cases[] = {
      {"two justified lines across the rivers, the clause's end within one column",
       page({clause_end, clause_first, clause_next}), rivers, true},
      {"the same lines, no column edges told", page({clause_end, clause_first, clause_next}), {}, false},
      {"one justified line across the rivers", page({clause_end, clause_first, line(3, {400})}), rivers, false},
      {"a table row across the edges among them",
       page({clause_end, clause_first, clause_next, line(4, {110, 800, 1800})}), rivers, false},
      {"a line with a rule read as a bar", page({clause_end, clause_first, barred}), rivers, false},
      {"labels and values across the edge",
       page({line(1, {110, 800, 970, 1140}), line(2, {110, 800, 970, 1140, 1310}), line(3, {400})}),
       {100, 700, 2100}, false},
      {"numbers beside their items, each within its column",
       page({line(1, {110}), line(1, spaced(8, 40, 400)), line(2, {110}), line(2, spaced(8, 40, 400)),
             line(3, {110}), line(3, spaced(8, 40, 400))}),
       {100, 300, 2100}, false},
  };
  const Table t = table({{"", "a", ""}, {"b", "c", "d"}, {"", "e", "f"}});
  for (const auto& c : cases)
    EXPECT_EQ(_is_running_text_table(t, box, std::nullopt, c.words, c.col_edges), c.veto) << c.name;
}

// A form's header photographed small: the letter strokes joining each value's
// underline to the next one look like the rules of narrow cells, and the
// lattice cuts the value lines inside their words and at their spaces. A
// table's rows are crossed in the wide gaps between their cells; a line cut
// once (a label and its value either side of one edge) shows nothing either
// way, nor does one line cut alone.
TEST(RunningTextVeto, LinesOfTypeCutIntoNarrowCells) {
  const BoxI box{100, 0, 2100, 1000};
  WordLines lines;
  auto line = [&](int row, std::vector<int> xs) { return lines.line(row, std::move(xs)); };
  std::vector<int> narrow;  // a cell every 90 px
  for (int x = 100; x <= 1180; x += 90) narrow.push_back(x);
  narrow.push_back(2100);
  const EdgeCase cases[] = {
      {"two value lines cut into narrow cells", page({line(1, spaced(6, 20, 110)), line(2, spaced(5, 20, 110))}),
       narrow, true},
      {"one value line cut, the other within a cell", page({line(1, spaced(6, 20, 110)), line(2, {110})}), narrow,
       false},
      {"table rows crossed in the gaps between cells",
       page({line(1, {110, 500, 900}), line(2, {110, 500, 900}), line(3, {110, 500, 900})}), {100, 400, 800, 2100},
       false},
      {"labels and values either side of one edge",
       page({line(1, spaced(4, 20, 110)), line(2, spaced(4, 20, 110))}), {100, 350, 2100}, false},
  };
  const Table t = table({{"", "a", ""}, {"b", "c", "d"}, {"", "e", "f"}});
  for (const auto& c : cases)
    EXPECT_EQ(_is_running_text_table(t, box, std::nullopt, c.words, c.col_edges), c.veto) << c.name;
}

TEST(PhantomVeto, Cases) {
  struct Case {
    const char* name;
    Table t;
    bool dup, drawn, blank_ok;
    bool phantom;
  };
  const Case cases[] = {
      {"one row", table({{"a", "b"}}), true, true, true, true},
      {"one column", table({{"a"}, {"b"}}), true, true, true, true},
      {"text three times in a row", table({{"A", "A", "A"}, {"B", "C", "D"}}), false, false, false, true},
      {"same, repeats ignored", table({{"A", "A", "A"}, {"B", "C", "D"}}), true, false, false, false},
      {"two dup rows of four", table({{"X", "X", "Y"}, {"a", "b", "c"}, {"X", "X", "Z"}, {"d", "e", "f"}}), false,
       false, false, true},
      {"two dup rows of five", table({{"X", "X", "Y"}, {"a", "b", "c"}, {"X", "X", "Z"}, {"d", "e", "f"}, {"g", "h", "i"}}),
       false, false, false, false},
      {"padded duplicate counts", table({{" A ", "A", ""}, {"b", "c", "d"}, {"e", "f", "g"}, {"A", "A", "h"}}),
       false, false, false, true},
      {"one real column", table({{"a", "", ""}, {"b", "x", ""}, {"c", "", ""}}), false, false, false, true},
      {"one real column, drawn", table({{"a", "", ""}, {"b", "x", ""}, {"c", "", ""}}), false, true, false, false},
      {"one real column, blank ok", table({{"a", "", ""}, {"b", "x", ""}, {"c", "", ""}}), false, false, true, false},
      {"all blank", table({{"", ""}, {" ", ""}}), true, true, true, true},
      {"ragged rows", table({{"a", "b"}, {"c"}, {"d", "e", "f"}}), false, false, false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(_is_degenerate_table(c.t, c.dup, c.drawn, c.blank_ok), c.phantom) << c.name;
}

TEST(PhantomVeto, FlattenAndSplit) {
  EXPECT_EQ(_flatten_phantom(table({{"Seller Alfa", "Seller Alfa", ""}, {"", "", ""}, {"Tax no 7", "Buyer", "Tax no 7"}})),
            "Seller Alfa\nTax no 7 Buyer");
  EXPECT_EQ(_flatten_phantom(table({})), "");
  EXPECT_EQ(_flatten_phantom(table({{" ", ""}})), "");
  auto good = std::make_shared<Table>(table({{"a", "b"}, {"c", "d"}}));
  auto bad = std::make_shared<Table>(table({{"a"}}));
  auto [tables, boxes] = _split_good_tables({good, bad, good}, {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}});
  EXPECT_EQ(tables.size(), 2u);
  EXPECT_EQ(boxes, (std::vector<BoxI>{{1, 1, 1, 1}, {3, 3, 3, 3}}));
  EXPECT_EQ(_split_good_tables({good, good}, {{1, 1, 1, 1}}).first.size(), 1u);
}

TEST(ColoredInkFrac, Cases) {
  auto crop = [](int dark_coloured, int dark_grey) {
    cv::Mat m(10, 10, CV_8UC3, cv::Scalar(255, 255, 255));
    int i = 0;
    for (; i < dark_coloured; ++i) m.at<cv::Vec3b>(i / 10, i % 10) = {150, 20, 20};
    for (int k = 0; k < dark_grey; ++k, ++i) m.at<cv::Vec3b>(i / 10, i % 10) = {60, 60, 60};
    return m;
  };
  EXPECT_DOUBLE_EQ(_colored_ink_frac(crop(19, 0)), 0.0);
  EXPECT_DOUBLE_EQ(_colored_ink_frac(crop(5, 15)), 0.25);
  EXPECT_DOUBLE_EQ(_colored_ink_frac(crop(0, 40)), 0.0);
  EXPECT_DOUBLE_EQ(_colored_ink_frac(cv::Mat(10, 10, CV_8UC1, cv::Scalar(0))), 0.0);
  EXPECT_DOUBLE_EQ(_colored_ink_frac(cv::Mat()), 0.0);
  struct Px { cv::Vec3b v; bool dark; bool coloured; };
  for (auto p : {Px{{150, 20, 20}, true, true}, Px{{200, 30, 30}, false, false}, Px{{100, 100, 140}, true, false},
                 Px{{30, 60, 180}, true, true}}) {
    cv::Mat m(5, 4, CV_8UC3, cv::Scalar(p.v[0], p.v[1], p.v[2]));
    EXPECT_DOUBLE_EQ(_colored_ink_frac(m), p.dark && p.coloured ? 1.0 : 0.0);
  }
  cv::Mat rgba(5, 4, CV_8UC4, cv::Scalar(150, 20, 20, 255));
  EXPECT_DOUBLE_EQ(_colored_ink_frac(rgba), 1.0);
  cv::Mat deep(5, 4, CV_16UC3, cv::Scalar(150 * 257, 20 * 257, 20 * 257));
  EXPECT_DOUBLE_EQ(_colored_ink_frac(deep), 1.0);
}

}  // namespace
}  // namespace orvanta::pagemind
