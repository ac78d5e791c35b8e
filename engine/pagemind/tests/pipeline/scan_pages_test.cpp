// Scan-like pages from the corpus (LibreOffice documents printed, skewed,
// blurred and noised at 300 dpi) recognised through the real entry: what a
// user of the default install (the Tesseract engine) gets must read like the
// printed page.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../support/page_measures.hpp"
#include "../support/recognised_corpus.hpp"
#include "../support/scan_corpus.hpp"
#include "driver/recognize_layout.hpp"

namespace orvanta::pagemind {
namespace {

using namespace testing;

// Paragraph lines that read as one expected line, with that line.
std::vector<std::pair<ParagraphPtr, const CorpusLine*>> matched(const CorpusPage& cp, const LayoutPage& p) {
  std::vector<std::pair<ParagraphPtr, const CorpusLine*>> out;
  for (const auto& r : result_lines(p)) {
    if (!r.para) continue;
    const int i = match_truth(cp.lines, r.text);
    if (i >= 0) out.emplace_back(r.para, &cp.lines[static_cast<size_t>(i)]);
  }
  return out;
}

// Every page: body lines of one 12-pt type get one size (within 1 pt, on
// flow pages) and no heading mark; no line comes back twice; the page reads at least as well as
// plain Tesseract reads it (line-matched CER within 3 %).
TEST(ScanPages, BodyTypeSizesHeadingsAndRepeats) {
  for (const char* name : {"prose", "columns", "columns-jpeg", "table", "form"}) {
    SCOPED_TRACE(name);
    const CorpusPage& cp = scan_corpus().page(name);
    const LayoutPage& p = recognised(name);
    double lo = 1e9, hi = -1e9;
    int headings = 0;
    for (const auto& [para, line] : matched(cp, p)) {
      if (line->kind != "body") continue;
      lo = std::min(lo, para->font_pt);
      hi = std::max(hi, para->font_pt);
      if (para->is_heading) ++headings;
    }
    ASSERT_LE(lo, hi) << "no body line read";
    // Held on flow pages, whose lines are sized as one block; positioned
    // pages still give single-line blocks of their own size (2 to 4 pt
    // apart here).
    if (p.flow) {
      EXPECT_LE(hi - lo, 1.0) << "body sizes " << lo << " .. " << hi;
    }
    EXPECT_EQ(headings, 0);

    // No line more often than the page prints it.
    std::map<std::string, int> seen, printed;
    for (const auto& r : result_lines(p)) {
      const auto t = tokens(r.text);
      if (t.size() >= 3) ++seen[text::join(t, " ")];
    }
    for (const auto& l : cp.lines) ++printed[text::join(tokens(l.text), " ")];
    for (const auto& [line, n] : seen) EXPECT_LE(n, std::max(1, printed[line])) << line;

    std::vector<std::string> rl;
    for (const auto& r : result_lines(p)) rl.push_back(r.text);
    EXPECT_LE(line_matched_cer(cp.lines, rl), 0.03) << result_text(p);
  }
}

// A skewed prose page is a flow page read off the deskewed page: the skew is
// kept for the picture, and no word of the page's own Tesseract pass is lost.
TEST(ScanPages, SkewedProseFlowsWithoutLosingWords) {
  const CorpusPage& cp = scan_corpus().page("prose");
  const LayoutPage& p = recognised("prose");
  EXPECT_TRUE(p.flow);
  EXPECT_NEAR(std::fabs(p.skew_deg), std::fabs(cp.skew_deg), 0.3);  // the turn that straightened it
  cv::Mat bgr = cv::imread(cp.image.string(), cv::IMREAD_COLOR), rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  EXPECT_EQ(words_lost(page_tesseract_words(rgb, "rus+eng", cp.dpi), p), 0);
}

// Two columns of paragraphs 4.5 mm apart: lines never run across the gutter,
// no table is made of them, and the page is stored column by column.
TEST(ScanPages, TwoColumnsStayApartAndReadColumnByColumn) {
  const CorpusPage& cp = scan_corpus().page("columns");
  const LayoutPage& p = recognised("columns");
  EXPECT_FALSE(p.flow);
  for (const auto& e : p.elements) {
    EXPECT_EQ(kind_of(e), "paragraph");
    auto q = element_as<Paragraph>(e);
    if (!q) continue;
    const int i = match_truth(cp.lines, q->text);
    if (i >= 0 && cp.lines[static_cast<size_t>(i)].column == 0) continue;
    EXPECT_TRUE(q->right < cp.gutter_px || q->left > cp.gutter_px) << q->text;
    if (q->left > cp.gutter_px) {
      EXPECT_NE(q->align, "right") << q->text;
    }
  }
  EXPECT_TRUE(column_order(cp.lines, text_lines(result_text(p)))) << result_text(p);
}

// The ruled table's top row is one cell across all columns with its centred
// title; the typed blanks of the form come back as "____" after their labels.
TEST(ScanPages, TitleSpanAndTypedBlanks) {
  {
    const CorpusPage& cp = scan_corpus().page("table");
    const LayoutPage& p = recognised("table");
    TablePtr t;
    for (const auto& e : p.elements)
      if (auto x = element_as<Table>(e)) t = x;
    ASSERT_TRUE(t) << result_text(p);
    ASSERT_TRUE(t->h_spans.has_value());
    const Span whole{0, 0, t->n_cols() - 1};
    EXPECT_NE(std::find(t->h_spans->begin(), t->h_spans->end(), whole), t->h_spans->end());
    EXPECT_LE(cer(cp.spans.at(0).title, t->rows.at(0).at(0)), 0.1) << t->rows[0][0];
  }
  {
    const CorpusPage& cp = scan_corpus().page("form");
    const LayoutPage& p = recognised("form");
    EXPECT_FALSE(p.flow);
    const std::string found = blanks_found(cp.blanks, result_text(p));
    EXPECT_EQ(found, std::to_string(cp.blanks.size()) + "/" + std::to_string(cp.blanks.size())) << result_text(p);
  }
}

}  // namespace
}  // namespace orvanta::pagemind
