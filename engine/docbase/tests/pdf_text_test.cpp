// Words, visual lines and blocks, the text structure with fonts, plain text.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "fixtures.hpp"
#include "orvanta/docbase/docbase.hpp"

using namespace orvanta::docbase;
using namespace docbase_fixtures;
using orvanta::PageWord;

namespace {

const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// PDF user space has y upwards from the bottom; every y below is that.
std::string text_at(const std::string& font, double size, double x, double y, const std::string& text,
                    const std::string& extra = "") {
  return "BT /" + font + " " + std::to_string(size) + " Tf " + extra + " " + std::to_string(x) + " " +
         std::to_string(y) + " Td (" + text + ") Tj ET\n";
}

// A report-like page: a heading, a paragraph, a later block, two columns on
// one baseline, a line in three fonts, invisible text and form cells.
std::string sample_pdf() {
  FixturePage p;
  p.resources = font_resources({{"H", "Helvetica-Bold"},
                                {"T", "Times-Roman"},
                                {"B", "Times-Bold"},
                                {"I", "ABCDEF+Helvetica-Oblique"},
                                {"C", "Courier"}});
  p.content = text_at("H", 18, 72, 780, "Report Title") +          // line 0
              text_at("T", 11, 72, 750, "First line of text") +    // line 1
              text_at("T", 11, 72, 737, "Second line here") +      // line 2
              text_at("T", 11, 72, 650, "New block starts") +      // line 3
              text_at("T", 11, 72, 600, "Left column") +           // line 4, two cuts
              text_at("T", 11, 330, 600, "Right column") +         //
              "BT /T 11 Tf 72 560 Td (Normal ) Tj /B 11 Tf (Bold) Tj /T 11 Tf ( end) Tj ET\n" +  // line 5
              text_at("I", 10, 72, 520, "Slanted words") +                                     // line 6
              text_at("C", 10, 72, 480, "Hidden layer", "3 Tr") +                              // line 7
              text_at("T", 10, 72, 440, "Justified text wide", "6 Tw") +                       // line 8
              // Form cells on one row: 9 points apart stay one line, 11 apart are cut.
              text_at("C", 10, 72, 400, "AAA") + text_at("C", 10, 72 + 18 + 9, 400, "BBB") +
              text_at("C", 10, 72 + 18 + 9 + 18 + 11, 400, "CCC");  // line 9
  return make_pdf({p});
}

std::vector<std::string> texts(const std::vector<PageWord>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(w.text);
  return out;
}

std::string line_text(const TextDictLine& l) {
  std::string s;
  for (const auto& sp : l.spans) s += sp.text;
  return s;
}

}  // namespace

TEST(PdfText, WordsComeInReadingOrderWithLinesAndBlocks) {
  auto doc = open_pdf_bytes(sample_pdf());
  const auto words = doc->page(0).get_words();
  EXPECT_EQ(texts(words),
            (std::vector<std::string>{"Report", "Title", "First", "line", "of", "text", "Second", "line", "here",
                                      "New", "block", "starts", "Left", "column", "Right", "column", "Normal",
                                      "Bold", "end", "Slanted", "words", "Hidden", "layer", "Justified", "text",
                                      "wide", "AAA", "BBB", "CCC"}));
  // Line numbers run over the page; words count from 0 within their line.
  std::vector<int> line_of, word_of;
  for (const auto& w : words) {
    line_of.push_back(w.line);
    word_of.push_back(w.word);
  }
  EXPECT_EQ(line_of, (std::vector<int>{0, 0, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 6, 6, 7, 7, 8, 8,
                                       8, 9, 9, 9}));
  EXPECT_EQ(word_of, (std::vector<int>{0, 1, 0, 1, 2, 3, 0, 1, 2, 0, 1, 2, 0, 1, 2, 3, 0, 1, 2, 0, 1, 0, 1, 0, 1,
                                       2, 0, 1, 2}));
  // Blocks: the paragraph's two lines belong together; a wide gap starts a
  // new block, and the numbers never fall.
  EXPECT_EQ(words[2].block, words[6].block);
  EXPECT_GT(words[9].block, words[6].block);
  for (size_t i = 1; i < words.size(); ++i) EXPECT_GE(words[i].block, words[i - 1].block);
  EXPECT_EQ(words[0].block, 0);

  // Boxes in points from the top-left corner: x0 is the pen position, the
  // baseline (842 - 750 = 92) lies inside the box.
  const PageWord& first = words[2];
  EXPECT_DOUBLE_EQ(first.x0, 72);
  EXPECT_LT(first.y0, 92);
  EXPECT_GT(first.y1, 92);
  EXPECT_LT(first.y1 - first.y0, 16);
  EXPECT_DOUBLE_EQ(words[14].x0, 330);  // "Right"
}

TEST(PdfText, TextStructureLinesSpansAndFonts) {
  auto doc = open_pdf_bytes(sample_pdf());
  Page& page = doc->page(0);
  const TextDict& td = page.get_text_dict();
  EXPECT_EQ(&td, &page.get_text_dict());  // built once, kept
  ASSERT_EQ(td.blocks.size(), 1u);
  EXPECT_EQ(td.blocks[0].type, 0);
  const auto& lines = td.blocks[0].lines;
  std::vector<std::string> got;
  for (const auto& l : lines) got.push_back(line_text(l));
  // The two columns and the far form cell become lines of their own; word
  // spaces, stretched or not, stay inside a line.
  EXPECT_EQ(got, (std::vector<std::string>{"Report Title", "First line of text", "Second line here",
                                           "New block starts", "Left column", "Right column", "Normal Bold end",
                                           "Slanted words", "Hidden layer", "Justified text wide", "AAA BBB",
                                           "CCC"}));

  struct Expect {
    size_t line;
    const char* font;
    double size;
    int flags;
  };
  for (const Expect& e : {Expect{0, "Helvetica-Bold", 18, TEXT_FLAG_BOLD}, Expect{1, "Times-Roman", 11, 0},
                          Expect{7, "Helvetica-Oblique", 10, TEXT_FLAG_ITALIC}, Expect{8, "Courier", 10, 0}}) {
    ASSERT_EQ(lines[e.line].spans.size(), 1u) << e.line;
    const auto& sp = lines[e.line].spans[0];
    EXPECT_EQ(sp.font, e.font) << e.line;  // subset prefix removed
    EXPECT_DOUBLE_EQ(sp.size, e.size) << e.line;
    EXPECT_EQ(sp.flags, e.flags) << e.line;
  }
  // A font change inside a line starts a new span; the word space stays with
  // the run before it.
  const auto& mixed = lines[6].spans;
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed[0].text, "Normal ");
  EXPECT_EQ(mixed[1].text, "Bold ");
  EXPECT_EQ(mixed[1].font, "Times-Bold");
  EXPECT_EQ(mixed[1].flags, TEXT_FLAG_BOLD);
  EXPECT_EQ(mixed[2].text, "end");

  // Line boxes: the two column lines share a row but not a box.
  EXPECT_DOUBLE_EQ(lines[4].bbox.x0, 72);
  EXPECT_DOUBLE_EQ(lines[5].bbox.x0, 330);
  EXPECT_LT(lines[4].bbox.x1, 330);
  EXPECT_DOUBLE_EQ(lines[4].bbox.y0, lines[5].bbox.y0);
}

TEST(PdfText, PlainTextAndHasText) {
  FixturePage text;
  text.resources = font_resources({{"F1", "Helvetica"}});
  // Text set wholly outside the page is not part of it.
  text.content = text_at("F1", 12, 72, 700, "Plain words") + text_at("F1", 12, -400, 700, "Outside");
  FixturePage blank = text;
  blank.content = text_at("F1", 12, 72, 700, "   ");
  FixturePage drawing;
  drawing.content = "0 0 1 rg 100 100 200 200 re f 1 w 50 50 m 300 50 l S";
  auto doc = open_pdf_bytes(make_pdf({text, blank, drawing}));
  EXPECT_NE(doc->page(0).get_text().find("Plain words"), std::string::npos);
  EXPECT_TRUE(doc->page(0).has_text());
  EXPECT_EQ(doc->page(0).get_text().find("Outside"), std::string::npos);
  EXPECT_EQ(texts(doc->page(0).get_words()), (std::vector<std::string>{"Plain", "words"}));
  EXPECT_FALSE(doc->page(1).has_text());
  EXPECT_FALSE(doc->page(2).has_text());
  EXPECT_TRUE(doc->page(2).get_words().empty());
  const TextDict& td = doc->page(2).get_text_dict();
  ASSERT_EQ(td.blocks.size(), 1u);
  EXPECT_TRUE(td.blocks[0].lines.empty());
}

TEST(PdfText, CyrillicTextFromAnEmbeddedFont) {
  FixturePage p;
  p.cid_font = DEJAVU;
  p.content = "BT /FU 14 Tf 72 700 Td @U(Привет, мир!) Tj ET BT /FU 14 Tf 72 680 Td @U(Ёлка ёжик) Tj ET";
  auto doc = open_pdf_bytes(make_pdf({p}));
  Page& page = doc->page(0);
  EXPECT_EQ(texts(page.get_words()), (std::vector<std::string>{"Привет,", "мир!", "Ёлка", "ёжик"}));
  EXPECT_NE(page.get_text().find("Привет, мир!"), std::string::npos);
  const auto& lines = page.get_text_dict().blocks[0].lines;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(line_text(lines[0]), "Привет, мир!");
  EXPECT_EQ(lines[0].spans[0].font, "DejaVuSans");
  EXPECT_DOUBLE_EQ(lines[0].spans[0].size, 14);
}

TEST(PdfText, WordBoxesLieOnTheRenderedInkAlsoOnTurnedPages) {
  for (int rotate : {0, 90, 180, 270}) {
    FixturePage p;
    p.rotate = rotate;
    p.resources = font_resources({{"F1", "Helvetica"}});
    p.content = text_at("F1", 24, 100, 700, "MMMM") + text_at("F1", 24, 300, 200, "WWWW");
    auto doc = open_pdf_bytes(make_pdf({p}));
    Page& page = doc->page(0);
    const bool turned = rotate == 90 || rotate == 270;
    EXPECT_EQ(page.rect().width(), turned ? 842 : 595) << rotate;
    const auto words = page.get_words();
    ASSERT_EQ(words.size(), 2u) << rotate;
    const cv::Mat img = page.render_image(72);
    cv::Mat grey;
    cv::cvtColor(img, grey, cv::COLOR_RGB2GRAY);
    const cv::Mat ink = grey < 128;
    const int total = cv::countNonZero(ink);
    int inside = 0;
    for (const auto& w : words) {
      const cv::Rect r(int(w.x0), int(w.y0), int(std::ceil(w.x1 - w.x0)), int(std::ceil(w.y1 - w.y0)));
      inside += cv::countNonZero(ink(r & cv::Rect(0, 0, ink.cols, ink.rows)));
    }
    EXPECT_GT(total, 500) << rotate;
    EXPECT_EQ(inside, total) << rotate;  // every inked pixel lies in a word box
    // Turned text keeps its own run as one line.
    const auto& lines = page.get_text_dict().blocks[0].lines;
    ASSERT_EQ(lines.size(), 2u) << rotate;
    EXPECT_EQ(line_text(lines[0]).size(), 4u);
  }
}
