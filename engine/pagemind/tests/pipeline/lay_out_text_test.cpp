// The text step of a page read by Tesseract: which of the page's lines become
// paragraphs.
#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "../grids/test_pages.hpp"
#include "../support/chart_page.hpp"
#include "../support/tesseract_page.hpp"
#include "../support/word_line.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"
#include "orvanta/segmentation/segmentation.hpp"
#include "pipeline/page_state.hpp"

namespace orvanta::pagemind {
namespace {

// A thin line down a damaged photo's grey stripes reads as a column of "|"
// lines; they are no text and must not become paragraphs (sixty 6-pt
// paragraphs also made the page's real lines look like headings).
TEST(LayOutText, LinesOfBarsAloneAreNoParagraphs) {
  pipeline::PageState s;
  testing::blank_tesseract_page(s, 40);
  s.mask(cv::Rect(300, 300, 1900, 50)).setTo(255);
  s.mask(cv::Rect(900, 1740, 700, 45)).setTo(255);
  std::vector<TessLine> lines{{{300, 300, 2200, 350}, "Посещать занятия в спортивной форме", 92, 50, 0, 50},
                              {{900, 1740, 1600, 1785}, "время тренировок.", 90, 45, 1, 50}};
  for (int i = 0; i < 10; ++i) {
    const int y = 1800 + 29 * i;
    s.mask(cv::Rect(1070 - i, y, 3, 16)).setTo(255);
    lines.push_back({{1070 - i, y, 1073 - i, y + 16}, i % 3 ? "|" : "| |", 80, 16, i + 2, 0});
  }
  s.tess_lines = lines;
  pipeline::cut_page(s);
  pipeline::lay_out_text(s);
  int paras = 0;
  for (const Element& e : s.elements)
    if (auto p = element_as<Paragraph>(e)) {
      ++paras;
      EXPECT_EQ(p->text.find('|'), std::string::npos) << p->text;
    }
  EXPECT_EQ(paras, 2);
}

// A borderless table's cells take the page's words within its grid's outer
// edges; the detector's box reaches a little past them. A line in that
// margin under the last row (a photo's sloping line of text after the table)
// is in no cell: where the page's pass was sure of a word of it, it stays a
// paragraph rather than go with the table; the shade under the table read
// as a few letters still goes.
TEST(LayOutText, ALineInABorderlessTablesMarginStaysText) {
  using W = testing::WordSpan;
  struct Case {
    const char* what;
    std::vector<W> margin;
    bool stays;
  };
  const std::vector<Case> cases = {
      {"a line of text", {W{"Всего", 300, 420}, W{"наименований", 440, 700}, W{"три", 720, 790}}, true},
      {"shade read as letters", {W{"ee", 300, 360}, W{"ш", 380, 400}}, false},
  };
  for (const Case& c : cases) {
    pipeline::PageState s;
    testing::blank_tesseract_page(s, 30);
    std::vector<TessWord> words;
    std::vector<TessLine> lines;
    const int rows[] = {1000, 1060, 1120};
    const char* cells[][3] = {{"Товар", "Кол-во", "Цена"}, {"Стол", "4", "700"}, {"Стул", "12", "150"}};
    for (int r = 0; r < 3; ++r)
      lines.push_back(testing::word_line(
          r, rows[r] + 10, 30, {W{cells[r][0], 300, 420}, W{cells[r][1], 1000, 1080}, W{cells[r][2], 1600, 1700}},
          words));
    lines.push_back(testing::word_line(3, 1186, 30, c.margin, words));
    const std::string margin_text = lines.back().text;
    for (const TessWord& w : words) s.mask(cv::Rect(w.box[0], w.box[1], w.box[2] - w.box[0], 30)).setTo(255);
    s.tess_lines = lines;
    s.tess_word_tuples = words;
    auto detected = std::make_shared<Table>();
    detected->rows = {{"Товар", "Кол-во", "Цена"}, {"Стол", "4", "700"}, {"Стул", "12", "150"}};
    detected->top = 990;
    detected->bbox = BoxI{280, 990, 1720, 1210};
    s.tables = {detected};
    s.tboxes = {BoxI{280, 990, 1720, 1210}};
    s.grids = {GridEdges{{1000, 1060, 1120, 1180}, {280, 900, 1500, 1720}}};
    pipeline::assemble_tables(s);
    ASSERT_EQ(s.table_regions.size(), 1u) << c.what;
    pipeline::cut_page(s);
    pipeline::lay_out_text(s);
    bool table = false, line = false;
    for (const Element& e : s.elements) {
      if (auto t = element_as<Table>(e)) table = t->n_rows() == 3;
      if (auto p = element_as<Paragraph>(e)) line = line || p->text == margin_text;
    }
    EXPECT_TRUE(table) << c.what;
    EXPECT_EQ(line, c.stays) << c.what;
  }
}

// Tesseract reads a justified line's first word ("Ильич,", set apart by a
// stretched space) as a line of a block of its own. It is one printed line
// and one paragraph; a piece a tab or a column gap away stays apart.
TEST(LayOutText, APrintedLineSplitByTesseractIsOneParagraph) {
  struct Case {
    const char* name;
    int gap;  // white between the first word and the rest of the row
    int paras_on_row;
  };
  const Case cases[] = {{"stretched word space", 23, 1}, {"tab", 120, 2}, {"narrow column gutter", 53, 2}};
  for (const auto& c : cases) {
    pipeline::PageState s;
    testing::blank_tesseract_page(s, 46);
    const int rest = 441 + c.gap;
    std::vector<TessLine> lines{
        {{297, 729, 2300, 775}, "основании устава, с одной стороны, и индивидуальный предприниматель Смирнов Иван", 95, 46, 0, 46},
        {{464, 795, 2300, 841}, "именуемый в дальнейшем «Исполнитель», с другой стороны, заключили настоящий", 96, 46, 1, 46},
        {{298, 797, 441, 837}, "Ильич,", 95, 40, 2, 46},
        {{296, 872, 882, 907}, "договор о нижеследующем.", 96, 35, 3, 46}};
    lines[1].bbox[0] = rest;
    for (const TessLine& l : lines)
      s.mask(cv::Rect(l.bbox[0], l.bbox[1], l.bbox[2] - l.bbox[0], l.bbox[3] - l.bbox[1])).setTo(255);
    s.tess_lines = lines;
    pipeline::cut_page(s);
    pipeline::lay_out_text(s);
    int on_row = 0;
    for (const Element& e : s.elements)
      if (auto p = element_as<Paragraph>(e); p && p->top < 820 && p->bottom > 820) {
        ++on_row;
        if (c.paras_on_row == 1) {
          EXPECT_EQ(p->text.rfind("Ильич, именуемый", 0), 0u) << p->text;
        }
      }
    EXPECT_EQ(on_row, c.paras_on_row) << c.name;
  }
}

// The lines as the page's pass gives them: one per key, in the order the
// keys first come, words left to right.
std::vector<TessLine> lines_of(const std::vector<TessWord>& words) {
  std::vector<TessLine> lines;
  for (size_t i = 0; i < words.size();) {
    size_t j = i;
    TessLine ln;
    ln.bbox = words[i].box;
    std::vector<std::string> texts;
    for (; j < words.size() && words[j].key == words[i].key; ++j) {
      const BoxI& b = words[j].box;
      ln.bbox = {std::min(ln.bbox[0], b[0]), std::min(ln.bbox[1], b[1]), std::max(ln.bbox[2], b[2]),
                 std::max(ln.bbox[3], b[3])};
      texts.push_back(words[j].text);
    }
    ln.text = orvanta::text::join(texts, " ");
    ln.conf = 90;
    ln.h = ln.bbox[3] - ln.bbox[1];
    ln.seq = int(lines.size());
    lines.push_back(ln);
    i = j;
  }
  return lines;
}

// A justified paragraph of a narrow column whose few words per line stand
// far apart: Tesseract reads its lines in pieces, and the page's cut parts
// them at the rivers of white between the words. The pieces of each line
// make one line again, and the paragraph one paragraph, where they stand
// within one column.
TEST(LayOutText, APrintedLineCutAtTheRiversOfItsParagraphIsOneLine) {
  pipeline::PageState s;
  testing::blank_tesseract_page(s, 34);
  auto w = [](int x0, int y0, int x1, int y1, const char* t, int key) {
    return TessWord{{x0, y0, x1, y1}, t, 0.93, {key, 1, 1}};
  };
  const std::vector<TessWord> words{
      w(1476, 1571, 1577, 1605, "Если", 1),
      w(1662, 1571, 1725, 1605, "Вы", 2),     w(1810, 1579, 1950, 1605, "хотите", 2),
      w(2036, 1579, 2101, 1605, "все", 2),    w(2185, 1571, 2301, 1605, "равно", 2),
      w(1328, 1646, 1593, 1681, "пользоваться", 3), w(1640, 1646, 1740, 1681, "этим", 3),
      w(1780, 1646, 2100, 1681, "недоверенным", 4), w(2150, 1646, 2301, 1681, "ключом,", 4),
      w(1328, 1703, 1480, 1746, "ответьте", 5), w(1520, 1703, 1614, 1746, "\"да\".", 5),
      // The other column's line on the same row stays apart.
      w(298, 1571, 700, 1605, "ограничены,", 6), w(740, 1571, 1270, 1605, "это может привести", 6)};
  for (const TessWord& x : words) s.mask(cv::Rect(x.box[0], x.box[1], x.box[2] - x.box[0], x.box[3] - x.box[1])).setTo(255);
  // The other column's lines above and below, for its gutter to show.
  std::vector<TessWord> all = words;
  for (int y = 200; y < 3200; y += 70)
    if (y < 1500 || y > 1800) {
      all.push_back(w(298, y, 1270, y + 34, "текст левой колонки", 100 + y));
      all.push_back(w(1328, y, 2301, y + 34, "текст правой колонки", 200 + y));
      s.mask(cv::Rect(298, y, 972, 34)).setTo(255);
      s.mask(cv::Rect(1328, y, 973, 34)).setTo(255);
    }
  s.tess_lines = lines_of(all);
  s.tess_word_tuples = all;
  s.page_width = s.mask.cols;
  pipeline::cut_page(s);
  pipeline::lay_out_text(s);
  bool whole = false;
  for (const Element& e : s.elements)
    if (auto p = element_as<Paragraph>(e)) {
      EXPECT_TRUE(p->right < 1300 || p->left > 1300) << p->text;
      whole = whole || p->text.rfind("Если Вы хотите все равно", 0) == 0;
    }
  EXPECT_TRUE(whole);
}

// The text and picture steps of a page with a chart (the probe's photo
// blocks left out); the texts of the page's paragraphs, sorted.
std::vector<std::string> lay_out_chart_page(pipeline::PageState& s) {
  setenv("ORVANTA_NOPHOTOBLOCKS", "1", 1);
  pipeline::cut_page(s);
  pipeline::reread_regions(s);
  pipeline::lay_out_text(s);
  pipeline::take_pictures(s);
  unsetenv("ORVANTA_NOPHOTOBLOCKS");
  std::vector<std::string> texts;
  for (const Element& e : s.elements)
    if (auto p = element_as<Paragraph>(e)) texts.push_back(p->text);
  std::sort(texts.begin(), texts.end());
  return texts;
}

// OCR reads a chart as text: its gridlines with their values become
// "500 ____" blanks, its curves big garbage lines, one of which runs on into
// the legend beside the chart. The chart must come out as one picture with
// its values, the title and the legend as text.
TEST(LayOutText, AChartIsAPictureNotText) {
  pipeline::PageState s;
  testing::blank_tesseract_page(s, 40);
  const cv::Rect plot(500, 1400, 1500, 800);
  testing::draw_chart(s.page_color, plot);
  testpages::text(s.page_color, "Itogi golosovaniya", 500, 1200);
  testpages::text(s.page_color, "Support", 2100, 1580);
  testpages::text(s.page_color, "Net [note 2]", 2100, 1820);
  cv::Mat grey;
  cv::cvtColor(s.page_color, grey, cv::COLOR_RGB2GRAY);
  s.mask = segmentation::to_ink_mask(grey);

  std::vector<TessWord> words{{{500, 1170, 760, 1210}, "Итоги", 0.93, {1, 1, 1}},
                              {{780, 1170, 1100, 1210}, "голосования", 0.92, {1, 1, 1}}};
  for (const TessWord& w : testing::chart_value_words(plot, 2)) words.push_back(w);
  words.push_back({{700, 1500, 900, 1650}, "м", 0.07, {3, 1, 1}});
  words.push_back({{950, 1520, 1300, 1640}, "№.", 0.31, {3, 1, 1}});
  words.push_back({{2100, 1555, 2240, 1590}, "Support", 0.88, {3, 1, 1}});
  words.push_back({{1200, 1780, 1500, 1950}, "рии\".", 0.29, {4, 1, 1}});
  words.push_back({{2100, 1795, 2270, 1830}, "Net", 0.91, {4, 1, 1}});
  words.push_back({{2285, 1795, 2400, 1830}, "[note", 0.62, {4, 1, 1}});
  words.push_back({{2410, 1795, 2440, 1830}, "2]", 0.9, {4, 1, 1}});
  s.tess_lines = lines_of(words);
  s.tess_word_tuples = words;

  EXPECT_EQ(lay_out_chart_page(s), (std::vector<std::string>{"Net [note 2]", "Support", "Итоги голосования"}));
  std::vector<PicturePtr> pictures;
  for (const Element& e : s.elements)
    if (auto p = element_as<Picture>(e)) pictures.push_back(p);
  ASSERT_EQ(pictures.size(), 1u);
  const PicturePtr& pic = pictures[0];
  EXPECT_LE(pic->left, plot.x - 100);
  EXPECT_LE(pic->top, plot.y - 12);
  EXPECT_GE(pic->right(), plot.x + plot.width);
  EXPECT_GE(pic->bottom(), plot.y + plot.height);
  EXPECT_LT(pic->right(), 2100);
  EXPECT_GT(pic->top, 1210);
}

// Tesseract cuts the page into lines with the chart on it, and a curve
// running up to the legend can take a legend entry into a line of curve
// fragments that it reads as junk: the page's pass here has lost "Oppose"
// (and its green mark) altogether. Its ink, on which the page read no word,
// is read again with the chart painted out, and the entry comes back as a
// line of its own; nothing on the chart does, and the legend's other entries
// and the title are not read twice.
TEST(LayOutText, ALegendEntryThePagePassLostBesideAChartIsReadAgain) {
  pipeline::PageState s;
  testing::blank_tesseract_page(s, 40);
  s.lang = "rus+eng";
  const cv::Rect plot(500, 1400, 1500, 800);
  testing::draw_chart(s.page_color, plot);
  testpages::text(s.page_color, "Results", 500, 1200, 1.6);
  testpages::text(s.page_color, "Support", 2100, 1590, 1.4);
  testpages::text(s.page_color, "Oppose", 2100, 1710, 1.4);
  cv::line(s.page_color, {2020, 1695}, {2085, 1695}, cv::Scalar(60, 160, 40), 5);
  cv::rectangle(s.page_color, cv::Point(2045, 1687), cv::Point(2061, 1703), cv::Scalar(60, 160, 40), cv::FILLED);
  testpages::text(s.page_color, "Net", 2100, 1830, 1.4);
  cv::Mat grey;
  cv::cvtColor(s.page_color, grey, cv::COLOR_RGB2GRAY);
  s.mask = segmentation::to_ink_mask(grey);
  s.image = grey;

  std::vector<TessWord> words{{{500, 1160, 720, 1205}, "Results", 0.93, {1, 1, 1}}};
  for (const TessWord& w : testing::chart_value_words(plot, 2)) words.push_back(w);
  words.push_back({{700, 1500, 900, 1650}, "м", 0.07, {3, 1, 1}});
  words.push_back({{2100, 1555, 2260, 1600}, "Support", 0.88, {3, 1, 1}});
  words.push_back({{1200, 1660, 1500, 1950}, "рии\".", 0.29, {4, 1, 1}});
  words.push_back({{2100, 1795, 2180, 1835}, "Net", 0.91, {4, 1, 1}});
  s.tess_lines = lines_of(words);
  s.tess_word_tuples = words;

  EXPECT_EQ(lay_out_chart_page(s), (std::vector<std::string>{"Net", "Oppose", "Results", "Support"}));
}

// Two blocks of lines side by side that Tesseract reads row by row across
// both (the halves of a signature block), with rules around them that would
// keep the page from being cut: the edges of a photographed sheet (leaning
// a little) or a frame round the blocks. Each row comes back as two lines,
// one per block.
TEST(LayOutText, BlocksSideBySideInsideRulesAreCutApart) {
  for (const bool photo : {true, false}) {
    pipeline::PageState s;
    testing::blank_tesseract_page(s, 18);
    cv::Mat& m = s.mask;
    if (photo) {
      // The sheet's edges, a few pixels thick and leaning by a sixtieth.
      cv::line(m, {140, 90}, {2380, 130}, cv::Scalar(255), 5);
      cv::line(m, {140, 3420}, {2380, 3390}, cv::Scalar(255), 5);
      cv::line(m, {140, 90}, {180, 3420}, cv::Scalar(255), 5);
      cv::line(m, {2380, 130}, {2330, 3390}, cv::Scalar(255), 5);
    } else {
      s.frames = {{200, 1650, 2250, 2050}};
      cv::rectangle(m, cv::Point(200, 1650), cv::Point(2250, 2050), cv::Scalar(255), 3);
    }
    std::vector<TessWord> words;
    std::vector<TessLine> lines;
    for (int r = 0; r < 4; ++r) {
      const int y = 1700 + 48 * r;
      std::vector<TessWord> row;
      int x = 300;
      for (const char* w : {"Товар", "(груз)", "передал", "полностью"}) {
        row.push_back({{x, y, x + 180, y + 40}, w, 0.95, {1, 1, r}});
        x += 200;
      }
      x = 1300;
      for (const char* w : {"Товар", "(груз)", "получил", "полностью"}) {
        row.push_back({{x, y, x + 180, y + 40}, w, 0.95, {1, 1, r}});
        x += 200;
      }
      std::vector<std::string> texts;
      for (const auto& w : row) {
        m(cv::Rect(w.box[0], w.box[1], w.box[2] - w.box[0], w.box[3] - w.box[1])).setTo(255);
        texts.push_back(w.text);
        words.push_back(w);
      }
      lines.push_back({{300, y, 2080, y + 40}, text::join(texts, " "), 95, 40, r, 40});
    }
    s.tess_lines = lines;
    s.tess_word_tuples = words;
    pipeline::cut_page(s);
    pipeline::lay_out_text(s);
    std::vector<std::string> texts;
    for (const Element& e : s.elements)
      if (auto p = element_as<Paragraph>(e)) texts.push_back(p->text);
    std::sort(texts.begin(), texts.end());
    std::vector<std::string> want;
    for (int r = 0; r < 4; ++r) {
      want.push_back("Товар (груз) передал полностью");
      want.push_back("Товар (груз) получил полностью");
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(texts, want) << (photo ? "sheet edges" : "a frame");
  }
}

}  // namespace
}  // namespace orvanta::pagemind
