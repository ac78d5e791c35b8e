// Type sizes of flowing pages: the page preparation, band standardisation
// and flow unification, and a page prepared only once per export.
#include <gtest/gtest.h>

#include <set>

#include "../positioned/page_fixtures.hpp"
#include "orvanta/layout/constants.hpp"
#include "reflow/band_fonts.hpp"
#include "reflow/flow_unify.hpp"
#include "reflow/prepare_fonts.hpp"

namespace orvanta::pagemind {
namespace {

using namespace sizetest;

// `n` code points of text in one word.
std::string chars(size_t n) {
  std::string s;
  for (size_t k = 0; k < n; ++k) s += "ж";
  return s;
}
std::string words(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += (k ? " " : "") + std::string("слово");
  return s;
}

// Lines of the given sizes and texts, 100 px apart, across the text width of
// an A4 sheet with 0.79-in margins at 300 dpi and 46 px tall, as 12-pt type
// is: the sheet writes the page's body at 12 pt. The page is marked as sized
// by the document pass unless `doc_sized` is false, so that the preparation
// leaves the sizes the test gives.
LayoutPage sized_page(const std::vector<std::pair<double, std::string>>& lines,
                      bool doc_sized = true) {
  std::vector<Element> els;
  int top = 200;
  for (const auto& [pt, text] : lines) {
    els.push_back(line(text, 236, top, 2244, top + 46, pt));
    top += 100;
  }
  auto page = page_of(els);
  page.doc_normalized = doc_sized;
  return page;
}

LayoutPage uniform_page(int n, double pt, bool doc_sized = true) {
  return sized_page(std::vector<std::pair<double, std::string>>(n, {pt, words(3)}), doc_sized);
}

// A page of unknown size: no sheet measures its type, so the band layout
// brings its body to 12 pt and scales shorter lines by the body's factor.
LayoutPage unsized(LayoutPage page) {
  page.width_px = 0;
  return page;
}

void mark_unified(LayoutPage& page) {
  for (auto& el : page.elements)
    if (auto p = element_as<Paragraph>(el)) p->font_unified = true;
}

// --- Page preparation -----------------------------------------------------

TEST(FlowPrepareFonts, ScalesABodyAbove22PointsTo12) {
  ExportContext ctx;
  auto page = sized_page({{48, "а"}, {48, "б"}, {48, "в"}, {72, "г"}, {20, "д"}}, false);
  mark_unified(page);  // keeps the snap away from the sizes
  page.elements.push_back(line("  ", 100, 900, 1900, 940, 60));
  page.elements.push_back(table_at(100, 1000, 1900, 1200));
  _flow_prepare_fonts(ctx, page);
  EXPECT_EQ(sizes_of(page), (std::vector<double>{12, 12, 12, 18, 6, 60}));

  // Even count: 30 and 40 give 35; the sizes are not rounded.
  ExportContext ctx2;
  auto even = sized_page({{30, "а"}, {40, "б"}}, false);
  _flow_prepare_fonts(ctx2, even);
  EXPECT_DOUBLE_EQ(sizes_of(even)[0], 30 * 12.0 / 35);
  EXPECT_DOUBLE_EQ(sizes_of(even)[1], 40 * 12.0 / 35);
}

TEST(FlowPrepareFonts, ThresholdAndMarks) {
  for (const auto& [body, scaled] :
       std::vector<std::pair<double, bool>>{{22.0, false}, {22.5, true}}) {
    ExportContext ctx;
    auto page = uniform_page(3, body, false);
    _flow_prepare_fonts(ctx, page);
    EXPECT_DOUBLE_EQ(sizes_of(page)[0], scaled ? 12.0 : body) << body;
  }
  ExportContext ctx;
  auto sized = uniform_page(5, 40, true);
  _flow_prepare_fonts(ctx, sized);
  EXPECT_EQ(sizes_of(sized), (std::vector<double>(5, 40)));

  auto no_text = page_of({table_at(100, 100, 900, 900), line("", 100, 1000, 900, 1040, 40)});
  _flow_prepare_fonts(ctx, no_text);
  EXPECT_EQ(sizes_of(no_text), (std::vector<double>{40}));
}

TEST(FlowPrepareFonts, RunsTheBodySnapFirst) {
  ExportContext ctx;
  // Four lines 50 px tall at 300 dpi snap to 12 pt; the body is then 12.
  auto page = uniform_page(4, 30, false);
  for (auto& el : page.elements)
    element_as<Paragraph>(el)->bottom = element_as<Paragraph>(el)->top + 50;
  _flow_prepare_fonts(ctx, page);
  EXPECT_EQ(sizes_of(page), (std::vector<double>(4, 12)));
}

// Lines 200 px tall snap to 48 pt; a 300 px heading keeps its 72 pt, so the
// body is scaled by 12 / 48.
LayoutPage tall_scan() {
  std::vector<Element> els;
  for (int k = 0; k < 4; ++k)
    els.push_back(line(words(10), 100, 200 + 250 * k, 1900, 400 + 250 * k, 48));
  els.push_back(line("Заголовок", 100, 1400, 1900, 1700, 72));
  return page_of(els);
}

TEST(FlowPrepareFonts, APageIsPreparedOncePerExport) {
  ExportContext ctx;
  auto page = tall_scan();
  _flow_prepare_fonts(ctx, page);
  EXPECT_EQ(sizes_of(page), (std::vector<double>{12, 12, 12, 12, 18}));
  // A second and third request in the same export change nothing; without
  // the guard the snap would restore 48 pt and the heading would drop to 6.
  _flow_prepare_fonts(ctx, page);
  _flow_prepare_fonts(ctx, page);
  EXPECT_EQ(sizes_of(page), (std::vector<double>{12, 12, 12, 12, 18}));

  // A copy of the page that shares its records is the same page.
  LayoutPage copy = page;
  _flow_prepare_fonts(ctx, copy);
  EXPECT_EQ(sizes_of(page), (std::vector<double>{12, 12, 12, 12, 18}));

  // The next export starts afresh (on its own copy of the pages).
  ExportContext next;
  auto fresh = tall_scan();
  _flow_prepare_fonts(next, fresh);
  EXPECT_EQ(sizes_of(fresh), (std::vector<double>{12, 12, 12, 12, 18}));
}

TEST(FlowPrepareFonts, PagesPreparedOneAfterAnotherInOnePlaceAreEachPrepared) {
  // A caller that copies each page into the same local variable: every page
  // is still prepared, since a page is known by its records, not its address.
  ExportContext ctx;
  const std::vector<LayoutPage> pages{tall_scan(), tall_scan()};
  for (const auto& source : pages) {
    LayoutPage local = source;
    _flow_prepare_fonts(ctx, local);
  }
  EXPECT_EQ(sizes_of(pages[0]), (std::vector<double>{12, 12, 12, 12, 18}));
  EXPECT_EQ(sizes_of(pages[1]), (std::vector<double>{12, 12, 12, 12, 18}));
}

TEST(FlowPrepareFonts, AllPassesOfOneExportScaleAPageOnce) {
  // Band standardisation, flow unification (too few lines to unify) and the
  // page emitter all prepare the page: the body lines are brought down from
  // 48 pt once, and the passes after the bands change nothing.
  ScopedEnv unify("ORVANTA_NOFONTUNIFY", std::nullopt);
  ScopedEnv bands("ORVANTA_NOBANDS", std::nullopt);
  ExportContext ctx;
  std::vector<LayoutPage> pages{tall_scan()};
  _bands_standardize_fonts(ctx, pages);
  const auto after_bands = sizes_of(pages[0]);
  _unify_flow_fonts(ctx, pages);
  _flow_prepare_fonts(ctx, pages[0]);
  EXPECT_EQ(sizes_of(pages[0]), after_bands);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(after_bands[k], 12.0, 1.0) << k;
}

// --- Band standardisation --------------------------------------------------

TEST(BandStandardize, WorkedPage) {
  ExportContext ctx;
  std::vector<LayoutPage> pages{unsized(sized_page({{21, words(12)},
                                            {21, words(12)},
                                            {30, words(3)},
                                            {21, words(12)},
                                            {10, words(2)},
                                            {21, words(12)},
                                            {48, words(2)},
                                            {30, words(10)},
                                            {72, words(1)}}))};
  _bands_standardize_fonts(ctx, pages);
  const auto s = sizes_of(pages[0]);
  EXPECT_DOUBLE_EQ(s[0], 12);
  EXPECT_DOUBLE_EQ(s[2], 30 * 12.0 / 21);  // 17.142...
  EXPECT_DOUBLE_EQ(s[4], 6);               // 5.714... raised
  EXPECT_DOUBLE_EQ(s[6], 48 * 12.0 / 21);  // 27.43...: a title twice the body's size stays so
  EXPECT_DOUBLE_EQ(s[7], 12);              // ten words: body whatever its size
  EXPECT_DOUBLE_EQ(s[8], 36);              // 41.14... lowered to the cap
  const std::vector<double> before{21, 21, 30, 21, 10, 21, 48, 30, 72};
  for (size_t k = 0; k < before.size(); ++k) {
    EXPECT_EQ(para_at(pages[0], k)->font_pt0, before[k]) << k;
    EXPECT_TRUE(para_at(pages[0], k)->font_unified) << k;
  }
}

// A photographed page's tilted lines stand in boxes taller than their type:
// 52 px boxes over 12-pt type whose letters read 11 pt (46 px). The body is
// written at the letters' size, not the boxes' 13.5 pt.
TEST(BandStandardize, TheBodyTakesItsSizeFromTheLettersNotTallerBoxes) {
  ExportContext ctx;
  auto page = sized_page(std::vector<std::pair<double, std::string>>(6, {11.0, words(10)}), false);
  for (auto& el : page.elements)
    if (auto p = element_as<Paragraph>(el)) p->bottom = p->top + 52;
  std::vector<LayoutPage> pages{page};
  _bands_standardize_fonts(ctx, pages);
  for (double s : sizes_of(pages[0])) EXPECT_NEAR(s, 12.0, 0.5);
}

// A small phone photo of a sheet (1053 x 1362 px, enlarged for reading and so
// taken at 450 dpi): its lines follow each other 23 px apart in boxes 30 px
// tall (the lines lean and bend), and their letters read below the smallest
// size, so every size sits on that floor. The sheet writes a pixel of its
// text at some 0.0074 in: the pitch is 12.2 pt, a line of 10.5-pt type. Set
// by its boxes the body would be 17.5 pt, and a short line scaled from the
// floor 22 pt: the page's text would take half as much again as its sheet.
// A head standing apart is sized by its box against the body's; a short
// line within the run of lines, its box taller (a blank's rule under it),
// takes the type the pitch holds.
TEST(BandStandardize, ASmallPhotosTypeFitsItsLinePitch) {
  ExportContext ctx;
  std::vector<Element> els{line(words(3), 300, 20, 800, 60, MIN_FONT_PT)};  // the head, 40 px
  const std::pair<int, std::string> rows[] = {{30, words(10)}, {30, words(2)}, {30, words(12)}, {30, words(9)},
                                              {30, words(3)},  {30, words(10)}, {30, words(11)}, {30, words(10)},
                                              {44, words(3)},  {30, words(10)}, {30, words(4)}};
  int top = 100;
  for (const auto& [h, text] : rows) {
    els.push_back(line(text, 90, top, 995, top + h, MIN_FONT_PT));
    top += 23;
  }
  auto page = page_of(els, 1053, 450);
  page.height_px = 1362;
  page.doc_normalized = true;
  std::vector<LayoutPage> pages{page};
  _bands_standardize_fonts(ctx, pages);
  const auto s = sizes_of(pages[0]);
  EXPECT_NEAR(s[0], 14.0, 0.01);  // the head's taller box: a larger type
  for (size_t k = 1; k < s.size(); ++k) EXPECT_DOUBLE_EQ(s[k], 10.5) << k;
}

// A table page's four lines of 8-pt type on an A4 scan at 300 dpi: boxes 30
// to 41 px tall, letters read 8 pt. The body-size snap sets them to their boxes'
// 7 pt; the page is then set from its type, so its long line is written at 8
// pt and none is left at the boxes' size.
TEST(BandStandardize, APageOfFourLinesIsSetFromItsType) {
  ExportContext ctx;
  // The lines as recognised on the scan: left, top, right, bottom.
  const std::pair<BoxI, std::string> lines[] = {
      {{841, 126, 1640, 157}, "Склад № 2: остатки и поступления на 12.03.2024"},
      {{120, 272, 396, 303}, "Остатки товаров"},
      {{1197, 273, 1593, 303}, "Поступления за неделю"},
      {{120, 804, 1496, 845}, "Остатки сверены с карточками учета. Заведующий складом ____________ П. П. Орлова"}};
  std::vector<Element> els;
  for (const auto& [b, text] : lines) els.push_back(line(text, b[0], b[1], b[2], b[3], 8.0));
  for (const BoxI& b : {BoxI{114, 359, 1109, 732}, BoxI{1191, 359, 2367, 733}}) {
    auto t = std::make_shared<Table>();
    t->rows.assign(7, std::vector<std::string>(5, "40"));
    t->bbox = b;
    t->top = b[1];
    els.push_back(t);
  }
  auto page = page_of(els);
  page.width_px = 2481;
  page.height_px = 3508;
  std::vector<LayoutPage> pages{page};
  _bands_standardize_fonts(ctx, pages);
  const auto sizes = sizes_of(pages[0]);
  EXPECT_NEAR(sizes.back(), 8.0, 0.25);
  for (double s : sizes) EXPECT_GE(s, 7.5);
}

TEST(BandStandardize, TextLayerAndSmallPages) {
  ExportContext ctx;
  auto layer = uniform_page(8, 40, false);
  layer.text_layer = true;
  // Three lines are too few for the body-size snap and keep their sizes;
  // from four lines on (a table page's few lines) the page is set from its
  // type like a long one.
  auto three = unsized(uniform_page(3, 14));
  auto four = unsized(uniform_page(4, 14));
  auto six = unsized(uniform_page(6, 14));
  std::vector<LayoutPage> pages{layer, three, four, six};
  _bands_standardize_fonts(ctx, pages);
  EXPECT_EQ(sizes_of(pages[0]), (std::vector<double>(8, 40)));
  EXPECT_FALSE(para_at(pages[0], 0)->font_pt0);
  EXPECT_FALSE(para_at(pages[0], 0)->font_unified);
  EXPECT_EQ(ctx.flow_prepared.count(para_at(pages[0], 0)), 0u);  // not even prepared
  EXPECT_EQ(sizes_of(pages[1]), (std::vector<double>(3, 14)));
  EXPECT_FALSE(para_at(pages[1], 0)->font_unified);
  EXPECT_EQ(ctx.flow_prepared.count(para_at(pages[1], 0)), 1u);
  for (int k : {2, 3}) {
    for (double s : sizes_of(pages[k])) EXPECT_NEAR(s, 12.0, 1e-9) << k;
    EXPECT_TRUE(para_at(pages[k], 0)->font_unified) << k;
  }
}

TEST(BandStandardize, BodyIsWeightedByTextLength) {
  ExportContext ctx;
  std::vector<std::pair<double, std::string>> lines(10, {30, chars(3)});
  lines.push_back({21, chars(200)});
  std::vector<LayoutPage> pages{unsized(sized_page(lines))};
  _bands_standardize_fonts(ctx, pages);
  EXPECT_NEAR(sizes_of(pages[0])[0], 30 * 12.0 / 21, 1e-9);  // body 21

  // Equal weights: the key met first wins.
  ExportContext ctx2;
  std::vector<LayoutPage> tie{unsized(sized_page({{14, chars(5)},
                                                  {12, chars(5)},
                                                  {12, chars(5)},
                                                  {14, chars(5)},
                                                  {13, ""},
                                                  {12, chars(1)},
                                                  {14, chars(1)}}))};
  _bands_standardize_fonts(ctx2, tie);
  EXPECT_DOUBLE_EQ(sizes_of(tie[0])[1], 12 * 12.0 / 14);
  EXPECT_DOUBLE_EQ(sizes_of(tie[0])[4], 13);  // a blank paragraph never changes
}

TEST(BandStandardize, EarlierFontPt0Stays) {
  ExportContext ctx;
  std::vector<LayoutPage> pages{uniform_page(6, 14)};
  para_at(pages[0], 0)->font_pt0 = 17.0;
  _bands_standardize_fonts(ctx, pages);
  EXPECT_EQ(para_at(pages[0], 0)->font_pt0, 17.0);
  EXPECT_EQ(para_at(pages[0], 1)->font_pt0, 14.0);
}

// --- Lines set in a type of their own ---------------------------------------

// A page's lines one under another, 60 px apart (46 px boxes), of the given
// sizes; a line marked with a head size is a head; `gap_after` moves the
// lines after that index further down.
struct RunLine {
  double pt;
  bool head = false;
  int gap_after = 0;  // extra pixels below this line
};

std::vector<ParagraphPtr> run_lines(const std::vector<RunLine>& spec, double body_pt) {
  std::vector<ParagraphPtr> out;
  int top = 200;
  for (const auto& l : spec) {
    // The body's lines carry most of the text, as a page's body does.
    auto p = line(l.pt == body_pt ? words(12) : words(4), 236, top, 2244, top + 46, l.pt);
    p->is_heading = l.head;
    out.push_back(p);
    top += 60 + l.gap_after;
  }
  return out;
}

TEST(OwnSizeRuns, OnlyRunsOfLinesPlainlyOffTheBodyOneUnderAnother) {
  const std::vector<RunLine> body6(6, {12});
  auto with = [&](std::vector<RunLine> head, const std::vector<RunLine>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const struct {
    const char* what;
    std::vector<RunLine> lines;
    std::vector<size_t> own;
  } cases[] = {
      {"a letterhead in smaller type over the letter", with({{10.5}, {10}, {10}, {10}}, body6), {0, 1, 2, 3}},
      {"an opening list in larger type", with({{12}, {14}, {14}, {14}}, body6), {1, 2, 3}},
      {"small print at the foot", with(body6, {{9}, {9}}), {6, 7}},
      {"one line read smaller", with({{12}, {10}}, body6), {}},
      {"a point smaller only: the reading's noise", with({{11}, {11}, {11}}, body6), {}},
      {"a letterhead's name read a point small over its address", with({{11}, {10}, {10}}, body6), {0, 1, 2}},
      {"a line a point small set off from the run", with({{11, false, 100}, {10}, {10}}, body6), {1, 2}},
      {"two small lines far apart (a caption, a stray line)", with({{10, false, 100}, {10}}, body6), {}},
      {"one smaller, one larger", with({{10}, {14}}, body6), {}},
      {"a head between them", with({{10}, {10, true}, {10}}, body6), {}},
      {"heads of their own size are no run", with({{16, true}, {16, true}}, body6), {}},
      {"too few lines to tell a body", {{10}, {10}, {12}}, {}},
  };
  for (const auto& c : cases) {
    const auto lines = run_lines(c.lines, 12);
    std::vector<ParagraphPtr> want;
    for (size_t k : c.own) want.push_back(lines[k]);
    EXPECT_EQ(detail::own_size_runs(lines), want) << c.what;
  }
  // A line of no size is of none.
  auto lines = run_lines(with({{0}, {0}}, body6), 12);
  EXPECT_TRUE(detail::own_size_runs(lines).empty());
}

// A letter on a letterhead, scanned at 300 dpi on A4: the company's name
// (12 pt, read 11) and three lines of address (11 pt, read 10) in boxes
// nearly as tall as the letter's 14-pt lines (read 13, 53 px). The
// letterhead keeps its type, its long address line too, whatever the body
// snap and the passes after it do to the letter's lines; a short line of
// the letter read a point smaller still joins its body.
TEST(OwnSizeRuns, ALetterheadKeepsItsTypeThroughTheFontPasses) {
  ScopedEnv unify("ORVANTA_NOFONTUNIFY", std::nullopt);
  ScopedEnv bands("ORVANTA_NOBANDS", std::nullopt);
  ExportContext ctx;
  std::vector<Element> els;
  auto add = [&](const std::string& text, int top, int h, double pt) {
    auto p = line(text, 740, top, 1860, top + h, pt, "center");
    els.push_back(p);
    return p;
  };
  const auto name = add("ООО «УРАЛПРИБОРСЕРВИС»", 250, 34, 11);
  const auto street = add("620014, г. Екатеринбург, ул. Малышева, д. 51, офис 304", 310, 43, 10);
  const auto phone = add("тел.: +7 (343) 287-45-10, e-mail: info@uralpribor.ru", 362, 43, 10);
  const auto codes = add("ИНН 6671234567, КПП 667101001, ОГРН 1176658012345", 417, 38, 10);
  std::vector<ParagraphPtr> body;
  for (int k = 0; k < 8; ++k)
    body.push_back(line(words(11), 298, 1116 + 66 * k, 2264, 1169 + 66 * k, 13));
  for (const auto& p : body) els.push_back(p);
  const auto regards = line("С уважением,", 298, 2153, 633, 2205, 12);
  els.push_back(regards);
  auto page = page_of(els, 2481);
  std::vector<LayoutPage> pages{page};
  _bands_standardize_fonts(ctx, pages);
  _unify_flow_fonts(ctx, pages);
  // A full line's letters read 0.92 of the type, on a sheet that writes the
  // page's pixels at 300 dpi.
  EXPECT_NEAR(name->font_pt, 12.0, 0.25);
  for (const auto& p : {street, phone, codes}) EXPECT_NEAR(p->font_pt, 11.0, 0.25) << p->text;
  for (const auto& p : body) EXPECT_DOUBLE_EQ(p->font_pt, 14.0);
  EXPECT_DOUBLE_EQ(regards->font_pt, 14.0);
  EXPECT_EQ(ctx.own_size, (std::set<ParagraphPtr>{name, street, phone, codes}));
}

// --- Flow unification ------------------------------------------------------

class FlowUnify : public ::testing::Test {
 protected:
  ScopedEnv unify_{"ORVANTA_NOFONTUNIFY", std::nullopt};
  ScopedEnv bands_{"ORVANTA_NOBANDS", std::nullopt};
  ExportContext ctx_;
};

TEST_F(FlowUnify, BodyBandEndsAreInclusive) {
  std::vector<LayoutPage> pages{
      sized_page({{12, chars(100)}, {6.0, "а"}, {15.0, "б"}, {5.9, "в"}, {15.1, "г"}, {12, "д"}})};
  _unify_flow_fonts(ctx_, pages);
  EXPECT_EQ(sizes_of(pages[0]), (std::vector<double>{12, 12, 12, 6, 15, 12}));
  for (size_t k = 0; k < 6; ++k) EXPECT_TRUE(para_at(pages[0], k)->font_unified);
  EXPECT_EQ(para_at(pages[0], 3)->font_pt0, 5.9);

  std::vector<LayoutPage> fourteen{
      sized_page({{14, chars(100)}, {7, "а"}, {17, "б"}, {6.9, "в"}, {17.1, "г"}, {14, "д"}})};
  _unify_flow_fonts(ctx_, fourteen);
  EXPECT_EQ(sizes_of(fourteen[0]), (std::vector<double>{14, 14, 14, 7, 17, 14}));
}

TEST_F(FlowUnify, RemainingSizesFormGroupsWithinThreePoints) {
  std::vector<LayoutPage> pages{sized_page({{12, chars(300)},
                                            {16.0, chars(10)},
                                            {26.0, chars(5)},
                                            {17.5, chars(40)},
                                            {19.0, chars(10)},
                                            {24.0, chars(5)},
                                            {19.2, chars(8)}})};
  _unify_flow_fonts(ctx_, pages);
  EXPECT_EQ(sizes_of(pages[0]), (std::vector<double>{12, 18, 24, 18, 18, 24, 19}));

  // A form's title read at 18.5 pt grouped with a longer line of 16.5-pt
  // type (the group's size: 16 pt): the title keeps its size, a head read
  // within two points of the group's size takes it.
  std::vector<LayoutPage> form{sized_page(
      {{12, chars(300)}, {18.5, chars(22)}, {12, chars(60)}, {16.5, chars(40)}, {12, chars(60)}, {17.9, chars(8)}})};
  para_at(form[0], 1)->is_heading = para_at(form[0], 5)->is_heading = true;
  _unify_flow_fonts(ctx_, form);
  EXPECT_EQ(sizes_of(form[0]), (std::vector<double>{12, 18.5, 12, 16, 12, 16}));
}

// A scanned page through the export's font passes: body lines of 12-pt type
// read at 11 pt (46 px, across an A4 sheet's text width), a head read at
// 13 pt whose box is within the body's band of line heights, and a head read
// at the body's size. The body becomes 12 pt, the larger head keeps its
// place above it (13 x 12 / 11, 14 pt), the other stays at body size.
TEST_F(FlowUnify, HeadsKeepTheSizesTheirLettersGave) {
  std::vector<Element> els;
  int top = 200;
  auto add = [&](const std::string& text, int h, double pt, bool head) {
    auto p = line(text, 236, top, 2244, top + h, pt);
    p->is_heading = head;
    els.push_back(p);
    top += 100;
    return p;
  };
  const auto big = add("ДОГОВОР", 60, 13, true);
  for (int k = 0; k < 6; ++k) add(words(12), 46, 11, false);
  const auto body_size = add("1. ПРЕДМЕТ ДОГОВОРА", 46, 11, true);
  for (int k = 0; k < 3; ++k) add(words(12), 46, 11, false);
  std::vector<LayoutPage> pages{page_of(els)};
  _bands_standardize_fonts(ctx_, pages);
  _unify_flow_fonts(ctx_, pages);
  EXPECT_DOUBLE_EQ(big->font_pt, 14);
  EXPECT_DOUBLE_EQ(body_size->font_pt, 12);
  EXPECT_DOUBLE_EQ(para_at(pages[0], 1)->font_pt, 12);
}

// A figure's caption printed small under it keeps its size, as a head does:
// within half the body's it was set to the body's and read as running text.
TEST_F(FlowUnify, APictureCaptionKeepsItsOwnSize) {
  auto pic = std::make_shared<Picture>();
  pic->image = cv::Mat(900, 700, CV_8UC3, cv::Scalar(200, 200, 200));
  pic->left = 236;
  pic->top = 200;
  std::vector<Element> els{pic};
  for (int k = 0; k < 12; ++k) els.push_back(line(words(8), 1000, 200 + 70 * k, 2244, 246 + 70 * k, 12));
  const auto caption = line("Рис. 1. Схема", 400, 1130, 800, 1160, 7);
  els.push_back(caption);
  const auto small_line = line("слово", 1000, 1300, 1200, 1330, 7);
  els.push_back(small_line);
  auto page = page_of(els);
  page.doc_normalized = true;  // the sizes as given
  std::vector<LayoutPage> pages{page};
  _unify_flow_fonts(ctx_, pages);
  EXPECT_DOUBLE_EQ(caption->font_pt, 7);
  EXPECT_DOUBLE_EQ(small_line->font_pt, 12);  // any other short line joins the body
}

TEST_F(FlowUnify, WhichPagesTakePart) {
  // Band layout on: every page, text-layer pages included, unify together.
  {
    ExportContext ctx;
    auto layer = uniform_page(3, 11);
    layer.text_layer = true;
    std::vector<LayoutPage> pages{layer, uniform_page(3, 12.4)};
    para_at(pages[0], 0)->text = chars(100);
    _unify_flow_fonts(ctx, pages);
    EXPECT_EQ(sizes_of(pages[1]), (std::vector<double>(3, 11)));
  }
  // Band layout off: only flow pages and pages without width.
  ScopedEnv nobands("ORVANTA_NOBANDS", "1");
  ExportContext ctx;
  auto positioned = uniform_page(6, 13.4);
  auto no_width = uniform_page(3, 11.6);
  no_width.width_px = 0;
  auto flow = uniform_page(3, 12.4);
  flow.flow = true;
  std::vector<LayoutPage> pages{positioned, no_width, flow};
  _unify_flow_fonts(ctx, pages);
  EXPECT_EQ(sizes_of(pages[0]), (std::vector<double>(6, 13.4)));
  EXPECT_FALSE(para_at(pages[0], 0)->font_unified);
  EXPECT_EQ(ctx.flow_prepared.count(para_at(pages[0], 0)), 0u);
  EXPECT_EQ(sizes_of(pages[1]), (std::vector<double>(3, 12)));
  EXPECT_EQ(sizes_of(pages[2]), (std::vector<double>(3, 12)));
}

TEST_F(FlowUnify, SwitchAndMinimum) {
  {
    ScopedEnv off("ORVANTA_NOFONTUNIFY", "1");
    std::vector<LayoutPage> pages{tall_scan(), uniform_page(6, 13.4)};
    _unify_flow_fonts(ctx_, pages);
    EXPECT_EQ(sizes_of(pages[0]), (std::vector<double>{48, 48, 48, 48, 72}));  // not even prepared
    EXPECT_EQ(sizes_of(pages[1]), (std::vector<double>(6, 13.4)));
  }
  // Five text paragraphs in all: prepared, nothing unified.
  std::vector<LayoutPage> pages{tall_scan()};
  _unify_flow_fonts(ctx_, pages);
  EXPECT_EQ(sizes_of(pages[0]), (std::vector<double>{12, 12, 12, 12, 18}));
  EXPECT_FALSE(para_at(pages[0], 0)->font_unified);
  EXPECT_FALSE(para_at(pages[0], 0)->font_pt0);
}

TEST_F(FlowUnify, AfterBandStandardisationSizesBeforeItStay) {
  std::vector<LayoutPage> pages{unsized(sized_page({{21, words(12)},
                                                    {21, words(12)},
                                                    {30, words(3)},
                                                    {21, words(12)},
                                                    {10, words(2)},
                                                    {21, words(12)}}))};
  _bands_standardize_fonts(ctx_, pages);
  _unify_flow_fonts(ctx_, pages);
  // Body 12 (band 6..15); 17.14 alone in its group rounds to 17.
  EXPECT_EQ(sizes_of(pages[0]), (std::vector<double>{12, 12, 17, 12, 12, 12}));
  EXPECT_EQ(para_at(pages[0], 2)->font_pt0, 30.0);
  EXPECT_EQ(para_at(pages[0], 4)->font_pt0, 10.0);
}

TEST_F(FlowUnify, NoSizeBelowOnePointIsWritten) {
  std::vector<LayoutPage> pages{uniform_page(6, 0.4)};
  _unify_flow_fonts(ctx_, pages);
  EXPECT_EQ(sizes_of(pages[0]), (std::vector<double>(6, 1.0)));
}

}  // namespace
}  // namespace orvanta::pagemind
