// The page assembly's background rules, the document vote, the path choice
// and whole pages written by hand: a page with a logo image and a vector chart,
// and pages whose text layer the gates refuse (garbled, private-use symbol
// text, outlined glyphs, a stamp over a scan).
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "../support/env_guard.hpp"
#include "pdf_pages.hpp"
#include "tables/tesseract_ocr.hpp"
#include "textlayer/garbled.hpp"
#include "textlayer/gates.hpp"
#include "textlayer/page_assembly.hpp"

using namespace orvanta;
using namespace orvanta::pagemind;
namespace tt = textlayer_test;
using Guard = orvanta::pagemind::testing::EnvGuard;

namespace {

const double SCALE = 300 / 72.0;

ParagraphPtr para_at(double cx, double cy) {
  auto p = std::make_shared<Paragraph>();
  p->text = "x";
  p->left = static_cast<int>(cx) - 10;
  p->right = static_cast<int>(cx) + 10;
  p->top = static_cast<int>(cy) - 5;
  p->bottom = static_cast<int>(cy) + 5;
  return p;
}

PicturePtr pic(int left, int top, int w, int h) {
  auto p = std::make_shared<Picture>();
  p->image = cv::Mat(h, w, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  p->left = left;
  p->top = top;
  return p;
}

std::string words(const std::string& w, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += w + " ";
  return out;
}

// A page of 30 lines of Helvetica text, the given words on each.
std::string text_lines(const std::string& font, const std::string& line_text, int n = 30) {
  std::string c;
  for (int i = 0; i < n; ++i) c += tt::text(72, 80 + i * 16, font, 11, line_text);
  return c;
}

std::unique_ptr<docbase::Doc> open(const std::vector<tt::SketchPage>& pages) {
  return docbase::open_pdf_bytes(tt::make_pdf(pages), "test.pdf");
}

tt::SketchPage clean_page() { return {595, 842, text_lines("F1", "The quick brown fox jumps over the lazy dog"), {}}; }
tt::SketchPage garbled_page() { return {595, 842, text_lines("F1", words("aBcd", 8)), {}}; }
tt::SketchPage blank_page() { return {595, 842, "", {}}; }

}  // namespace

TEST(BackgroundRules, Rasters) {
  const std::vector<docbase::detail::Rect> placement = {{0, 0, 100, 100}};  // 0..416.7 px
  auto paras = [](int on, int off) {
    std::vector<ParagraphPtr> ps;
    for (int i = 0; i < on; ++i) ps.push_back(para_at(200, 200));
    for (int i = 0; i < off; ++i) ps.push_back(para_at(1000, 1000));
    return ps;
  };
  const std::vector<PicturePtr> rasters = {pic(0, 0, 10, 10), pic(50, 50, 10, 10)};
  EXPECT_TRUE(detail::drop_background_rasters(paras(6, 4), rasters, placement, SCALE).empty());
  EXPECT_EQ(detail::drop_background_rasters(paras(5, 5), rasters, placement, SCALE).size(), 2u);
  EXPECT_TRUE(detail::drop_background_rasters(paras(1, 0), rasters, placement, SCALE).empty());
  EXPECT_EQ(detail::drop_background_rasters({}, rasters, placement, SCALE).size(), 2u);
  EXPECT_EQ(detail::drop_background_rasters(paras(6, 4), rasters, {}, SCALE).size(), 2u);
  EXPECT_EQ(detail::drop_background_rasters(paras(6, 4), rasters, {{0, 0, 0, 100}}, SCALE).size(), 2u);
  // A centre on the placement's edge counts as inside: 10 x 12 points -> 41.67 x 50 pixels.
  std::vector<ParagraphPtr> edge = {std::make_shared<Paragraph>()};
  edge[0]->left = 40, edge[0]->right = 60, edge[0]->top = 0, edge[0]->bottom = 100;  // centre (50, 50)
  EXPECT_TRUE(detail::drop_background_rasters(edge, rasters, {{0, 0, 100, 12}}, SCALE).empty());
}

TEST(BackgroundRules, Vectors) {
  // A page of 1000 x 1000 pixels at scale 1.
  auto paras = [](int in_box, int total) {
    std::vector<ParagraphPtr> ps;
    for (int i = 0; i < total; ++i) ps.push_back(i < in_box ? para_at(100, 100) : para_at(1500, 1500));
    return ps;
  };
  const auto half = pic(0, 0, 1000, 500);     // half of the page, holds (100, 100)
  const auto whole = pic(0, 0, 1000, 1000);   // all of it
  const auto third = pic(0, 0, 1000, 333);
  EXPECT_TRUE(detail::drop_background_vectors(paras(7, 10), {half}, 1000, 1000, 1.0).empty());
  EXPECT_EQ(detail::drop_background_vectors(paras(5, 10), {whole}, 1000, 1000, 1.0).size(), 1u);
  EXPECT_EQ(detail::drop_background_vectors(paras(10, 10), {third}, 1000, 1000, 1.0).size(), 1u);
  // Mixed: only the background one goes, the others keep their order.
  auto kept = detail::drop_background_vectors(paras(7, 10), {third, half, whole}, 1000, 1000, 1.0);
  ASSERT_EQ(kept.size(), 1u);  // whole holds all 10 centres too
  EXPECT_EQ(kept[0], third);
  // A page of zero size has an area of 1: every picture is large.
  EXPECT_TRUE(detail::drop_background_vectors(paras(1, 1), {pic(0, 0, 1000, 1000)}, 0, 0, 1.0).empty());
  EXPECT_EQ(detail::drop_background_vectors({}, {half}, 1000, 1000, 1.0).size(), 1u);
}

TEST(DocumentVote, Counts) {
  struct Case {
    int garbled, clean, blank;
    bool want;
  };
  const Case cases[] = {{1, 0, 0, false}, {0, 1, 0, false}, {2, 0, 0, true}, {1, 1, 0, false},
                        {2, 2, 0, true},  {2, 3, 0, false}, {3, 2, 0, true}, {3, 4, 0, false},
                        {2, 0, 8, true}};
  for (const auto& c : cases) {
    std::vector<tt::SketchPage> pages;
    for (int i = 0; i < c.clean; ++i) pages.push_back(clean_page());
    for (int i = 0; i < c.blank; ++i) pages.push_back(blank_page());
    for (int i = 0; i < c.garbled; ++i) pages.push_back(garbled_page());
    auto doc = open(pages);
    EXPECT_EQ(_doc_layer_is_garbled(*doc, true), c.want) << c.garbled << " of " << c.garbled + c.clean;
  }
}

TEST(DocumentVote, LimitsAndSwitches) {
  auto doc = open({clean_page(), garbled_page(), garbled_page(), garbled_page()});
  EXPECT_TRUE(_doc_layer_is_garbled(*doc, true, 0));
  EXPECT_FALSE(_doc_layer_is_garbled(*doc, true, 2));  // 1 of 2
  EXPECT_TRUE(_doc_layer_is_garbled(*doc, true, 3));   // 2 of 3
  EXPECT_FALSE(_doc_layer_is_garbled(*doc, false));
  Guard g("ORVANTA_NODOCGARBLED", "x");
  EXPECT_FALSE(_doc_layer_is_garbled(*doc, true));
}

// Pages the gates refuse and the clean page they let through.
TEST(TrustGates, HandWrittenPages) {
  // Body lines in a font whose text comes out as private-use code points
  // (a pictogram font map), among ordinary lines.
  tt::SketchPage symbols{595, 842, text_lines("F1", "The quick brown fox jumps over the lazy dog", 20), {}};
  for (int i = 0; i < 10; ++i) symbols.content += tt::text(72, 500 + i * 16, "F4", 11, "Lorem ipsum dolor sit");
  // Outlined glyphs: 900 filled curve shapes and one real word.
  tt::SketchPage outlined{595, 842, tt::text(72, 60, "F1", 12, "Title"), {}};
  for (int i = 0; i < 900; ++i) {
    const double x = 72 + (i % 45) * 10, y = 100 + (i / 45) * 14;  // bottom-up is fine for ink
    outlined.content += tt::num(x) + " " + tt::num(y) + " m " + tt::num(x + 2) + " " + tt::num(y + 9) + " " +
                        tt::num(x + 6) + " " + tt::num(y + 9) + " " + tt::num(x + 8) + " " + tt::num(y) + " c f\n";
  }
  // A stamp number typed over a page-sized scan.
  cv::Mat scan(85, 60, CV_8UC3, cv::Scalar(235, 235, 235));
  cv::putText(scan, "scan", {5, 40}, cv::FONT_HERSHEY_SIMPLEX, 0.6, cv::Scalar(20, 20, 20));
  tt::SketchPage stamp{595, 842, tt::place_image(0, 0, 0, 595, 842) + tt::text(400, 40, "F1", 10, "No 17/2025"), {scan}};

  auto doc = open({clean_page(), garbled_page(), symbols, outlined, stamp});
  std::vector<bool> trusted;
  std::vector<std::string> texts;
  for (auto& page : *doc) {
    texts.push_back(page.get_text());
    trusted.push_back(detail::textlayer_page_trusted(page, texts.back(), false));
  }
  EXPECT_EQ(trusted, (std::vector<bool>{true, false, false, false, false}));
  EXPECT_TRUE(_textlayer_looks_garbled(texts[1]));
  EXPECT_TRUE(_textlayer_looks_garbled(texts[2]));
  EXPECT_TRUE(_textlayer_outlined(doc->page(3)));
  EXPECT_GE(doc->page(3).curve_count(), 800);
  EXPECT_TRUE(_textlayer_is_stamp_only(doc->page(4), texts[4]));
  // The document vote condemns even the clean page.
  EXPECT_FALSE(detail::textlayer_page_trusted(doc->page(0), texts[0], true));
  {
    Guard g("ORVANTA_NOOUTLINE", "1");
    EXPECT_FALSE(_textlayer_outlined(doc->page(3)));
  }
  // A blank text layer never takes the path.
  EXPECT_FALSE(detail::textlayer_page_trusted(doc->page(0), " \n", false));
}

// A report page: heading, body lines, a logo image, and a chart of 400 small
// filled squares. The page takes the table road (no ruled form), finds no
// table, and comes back with its lines, the logo and the chart as pictures.
TEST(PageAssembly, LogoAndVectorChart) {
  cv::Mat logo(60, 120, CV_8UC3, cv::Scalar(30, 90, 200));
  cv::circle(logo, {60, 30}, 20, cv::Scalar(250, 200, 0), cv::FILLED);
  tt::SketchPage page{595, 842, "", {logo}};
  page.content += tt::place_image(0, 400, 40, 120, 60);
  page.content += tt::text(72, 80, "F2", 18, "Quarterly report");
  const char* body[] = {"Sales grew in every region during the quarter.", "The chart below shows the monthly figures.",
                        "Figures are given in thousands of units."};
  for (int i = 0; i < 3; ++i) page.content += tt::text(72, 130 + i * 16, "F1", 11, body[i]);
  page.content += tt::text(72, 190, "F3", 11, "Prepared by the planning office.");
  for (int i = 0; i < 400; ++i)  // 20 x 20 squares of 4 points, 1 point apart
    page.content += tt::fill_rect(150 + (i % 20) * 5, 260 + (i / 20) * 5, 4, 4);
  auto doc = open({page});
  auto& p = doc->page(0);
  ASSERT_TRUE(detail::textlayer_page_trusted(p, p.get_text(), false));

  TesseractTableOcr ocr("eng");
  const auto elements = _process_pdf_page_textlayer(p, &ocr);
  std::vector<ParagraphPtr> paras;
  std::vector<PicturePtr> pics;
  for (const auto& e : elements) {
    if (auto q = element_as<Paragraph>(e)) paras.push_back(q);
    if (auto q = element_as<Picture>(e)) pics.push_back(q);
    EXPECT_NE(kind_of(e), "table");
  }
  ASSERT_EQ(paras.size(), 5u);
  EXPECT_EQ(paras[0]->text, "Quarterly report");
  EXPECT_EQ(paras[0]->font_pt, 18.0);
  EXPECT_TRUE(paras[0]->bold);
  EXPECT_TRUE(paras[0]->is_heading);
  EXPECT_EQ(paras[0]->font_name, "Helvetica-Bold");
  EXPECT_EQ(paras[1]->text, body[0]);
  EXPECT_EQ(paras[1]->font_pt, 11.0);
  EXPECT_FALSE(paras[1]->bold);
  EXPECT_EQ(paras[4]->text, "Prepared by the planning office.");
  EXPECT_TRUE(paras[4]->italic);
  EXPECT_EQ(paras[4]->left, 300);

  ASSERT_EQ(pics.size(), 2u);
  // Reading order: the logo (top 166) before the chart (top 1083).
  EXPECT_EQ(pics[0]->left, 1666);
  EXPECT_EQ(pics[0]->top, 166);
  EXPECT_NEAR(pics[0]->image.cols, 500, 1);
  EXPECT_EQ(pics[0]->image.channels(), 4);
  EXPECT_EQ(pics[1]->left, 625);
  EXPECT_EQ(pics[1]->top, 1083);
  EXPECT_NEAR(pics[1]->image.cols, 412, 1);  // 99 points
  EXPECT_EQ(pics[1]->dpi, 300);

  const LayoutPage lp = detail::textlayer_page_record(p, elements);
  EXPECT_EQ(lp.width_px, 2479);
  EXPECT_EQ(lp.height_px, 3508);
  EXPECT_EQ(lp.page_number, 1);
  EXPECT_TRUE(lp.text_layer);
  EXPECT_FALSE(lp.flow);
}

TEST(RunningTextTable, AverageWordsPerFilledCell) {
  Table prose;
  prose.rows = {{"для посетителей. Зал работает ежедневно,", "ежедневно, кроме понедельника, с десяти утра"},
                {"вечера. Городская библиотека", ""}};
  EXPECT_TRUE(detail::reads_as_running_text(prose));  // 14 words in 3 filled cells
  Table goods;
  goods.rows = {{"№", "Товар", "Количество", "Цена"},
                {"1", "Болт стальной оцинкованный М8", "100", "5,00"},
                {"2", "Гайка латунная", "200", "3,00"}};
  EXPECT_FALSE(detail::reads_as_running_text(goods));
  EXPECT_FALSE(detail::reads_as_running_text(Table{}));
}
