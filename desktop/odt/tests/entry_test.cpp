#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "odt_doc.hpp"
#include "odt_test_util.hpp"
#include "orvanta/docbase/process.hpp"
#include "orvanta/layout/library_loader.hpp"
#include "orvanta/layout/text.hpp"
#include "orvanta/odt/odt.hpp"

using namespace orvanta;
using namespace orvanta::odt;
using odt_test::count;
namespace fs = std::filesystem;

namespace {

// One folder for the whole run, removed when the tests end.
fs::path out_dir() {
  static const docbase::TempDir dir("odt_entry");
  return dir.path();
}

const pagemind::PagemindApi& real_api() {
  const char* bin = std::getenv("ORVANTA_BIN_DIR");
  return load_api<pagemind::PagemindApi>("pagemind", bin ? fs::path(bin) : fs::path());
}

ParagraphPtr para(const std::string& text, int top, int bottom, int left = 200, int right = 2200,
                  double font_pt = 12.0) {
  auto p = std::make_shared<Paragraph>();
  p->text = text;
  p->top = top;
  p->bottom = bottom;
  p->left = left;
  p->right = right;
  p->font_pt = font_pt;
  return p;
}

LayoutPage page_of(int w, int h, std::vector<Element> els) {
  LayoutPage p;
  p.width_px = w;
  p.height_px = h;
  p.elements = std::move(els);
  return p;
}

// Only the geometry the entry asks for: every page one flow band.
pagemind::PagemindApi bare_api() {
  pagemind::PagemindApi api{};
  api._copy_pages = real_api()._copy_pages;
  api._page_is_landscape = [](const LayoutPage& p) {
    return p.width_px > 0 && p.height_px > 0 && p.width_px / static_cast<double>(p.height_px) >= 1.05;
  };
  return api;
}

std::string content_of(const std::string& path) { return odt_test::read_member(path, "content.xml"); }

// The style element of the n-th body paragraph (0-based) of a content part.
std::string nth_para_style(const std::string& content, int n) {
  size_t pos = content.find("<office:text>");
  for (int i = 0; i <= n; ++i) pos = content.find("<text:p text:style-name=\"", pos + 1);
  const auto a = pos + 25;
  const std::string name = content.substr(a, content.find('"', a) - a);
  const auto s = content.find("style:name=\"" + name + "\"");
  return content.substr(s, content.find("</style:style>", s) - s);
}

// The widths in cm of the columns of the first table of `table_xml`, its
// column styles looked up in the content part `content`.
std::vector<double> column_widths_cm(const std::string& content, const std::string& table_xml) {
  std::vector<double> out;
  const std::string col = "<table:table-column table:style-name=\"";
  const size_t end = table_xml.find("<table:table-row");
  for (size_t at = table_xml.find(col); at != std::string::npos && at < end; at = table_xml.find(col, at + 1)) {
    const size_t a = at + col.size();
    const std::string name = table_xml.substr(a, table_xml.find('"', a) - a);
    const size_t def = content.find("style:name=\"" + name + "\"");
    const size_t w = def == std::string::npos ? def : content.find("style:column-width=\"", def);
    out.push_back(w == std::string::npos ? 0.0 : std::atof(content.c_str() + w + 20));
  }
  return out;
}

// The sizes (half points, 0 for none) of the runs in the tables of a DOCX.
std::vector<int> table_run_half_pts(const std::string& docx) {
  pugi::xml_document d;
  const std::string doc = odt_test::read_member(docx, "word/document.xml");
  std::vector<int> out;
  if (!d.load_string(doc.c_str())) return out;
  for (const auto& r : d.select_nodes("//w:tbl//w:r"))
    out.push_back(r.node().child("w:rPr").child("w:sz").attribute("w:val").as_int());
  return out;
}

// Where the style of the body paragraph holding `text` is defined in a
// content part; npos where the text or its style is missing.
size_t para_style_def(const std::string& content, const std::string& text) {
  const size_t at = content.find(">" + text);
  const size_t name_at = at == std::string::npos ? at : content.rfind("text:style-name=\"", at);
  if (name_at == std::string::npos) return name_at;
  const size_t a = name_at + 17;
  return content.find("style:name=\"" + content.substr(a, content.find('"', a) - a) + "\"");
}

}  // namespace

TEST(OdtEntry, EmptyDocumentIsAValidPackage) {
  const auto api = bare_api();
  const auto path = (out_dir() / "empty.odt").string();
  layout_to_odt({}, path, api);
  const auto c = content_of(path);
  EXPECT_TRUE(odt_test::well_formed(c));
  EXPECT_NE(c.find("<office:text></office:text>"), std::string::npos);
  EXPECT_EQ(odt_test::read_member(path, "styles.xml").find("<style:header>"), std::string::npos);
}

TEST(OdtEntry, PageBreaksAndMastersFollowOrientation) {
  const auto api = bare_api();
  const auto path = (out_dir() / "orient.odt").string();
  std::vector<LayoutPage> pages{page_of(2480, 3508, {}), page_of(3508, 2480, {}), page_of(3508, 2480, {}),
                                page_of(2480, 2400, {})};
  layout_to_odt(pages, path, api);
  const auto c = content_of(path);
  EXPECT_EQ(count(c, "<text:p "), 4u);
  const auto s0 = nth_para_style(c, 0), s1 = nth_para_style(c, 1), s2 = nth_para_style(c, 2),
             s3 = nth_para_style(c, 3);
  EXPECT_NE(s0.find("master-page-name=\"Standard\""), std::string::npos);
  EXPECT_EQ(s0.find("break-before"), std::string::npos);
  EXPECT_NE(s1.find("master-page-name=\"Landscape\""), std::string::npos);
  EXPECT_NE(s1.find("break-before=\"page\""), std::string::npos);
  EXPECT_EQ(s2.find("master-page-name"), std::string::npos);
  EXPECT_NE(s2.find("break-before=\"page\""), std::string::npos);
  EXPECT_NE(s3.find("master-page-name=\"Standard\""), std::string::npos);  // 2480 x 2400 is portrait
}

TEST(OdtEntry, VerticalGapsGiveOneEmptyParagraph) {
  const auto api = bare_api();
  struct Case {
    int gap;
    size_t paras;
  };
  for (const auto& c : {Case{59, 2}, Case{60, 3}, Case{600, 3}, Case{-10, 2}}) {
    const auto path = (out_dir() / "gap.odt").string();
    std::vector<LayoutPage> pages{page_of(2480, 3508, {para("один", 100, 140), para("два", 140 + c.gap, 180 + c.gap)})};
    layout_to_odt(pages, path, api);
    EXPECT_EQ(count(content_of(path), "<text:p "), c.paras) << c.gap;
  }
}

namespace {

// Four pages: portrait and landscape, a running header, headings, a list, a
// ruled table with a merged cell, a form table and a floating picture.
std::vector<LayoutPage> sample_document() {
  const std::string head = "ООО «Северный ветер» — годовой отчёт";
  std::vector<LayoutPage> pages;

  auto p1 = page_of(2480, 3508, {});
  p1.page_number = 1;
  p1.elements = {para(head, 120, 170, 600, 1880, 10.0), para("ГОДОВОЙ ОТЧЁТ ЗА 2025 ГОД", 400, 480, 500, 1980, 20.0)};
  int y = 560;
  const char* body[] = {"Компания завершила год с ростом выручки на двенадцать процентов.",
                        "Основные направления работы перечислены ниже.",
                        "— поставки оборудования", "— сервисное обслуживание", "— обучение персонала",
                        "Подробности приведены в следующих разделах отчёта."};
  for (const char* t : body) {
    p1.elements.emplace_back(para(t, y, y + 50));
    y += 70;
  }
  auto pic = std::make_shared<Picture>();
  pic->image = cv::Mat(500, 700, CV_8UC3, cv::Scalar(30, 90, 200));
  cv::circle(pic->image, {350, 250}, 200, cv::Scalar(220, 40, 40), 25);
  pic->left = 900;
  pic->top = 1400;
  pic->dpi = 300;
  p1.elements.emplace_back(pic);
  p1.elements.emplace_back(para("Рисунок 1. Печать организации.", 2000, 2050, 800, 1700));
  pages.push_back(p1);

  auto p2 = page_of(3508, 2480, {});
  p2.page_number = 2;
  p2.elements = {para(head, 110, 160, 1100, 2400, 10.0), para("1. Финансовые показатели", 350, 420, 200, 1500, 16.0)};
  auto t = std::make_shared<Table>();
  t->rows = {{"Показатель", "2024", "2025"}, {"Выручка", "120", "134"}, {"Прибыль", "15", "19"},
             {"Итого за два года", "", "288"}};
  t->top = 500;
  t->bbox = BoxI{200, 500, 3300, 900};
  t->col_edges = std::vector<double>{200, 1800, 2550, 3300};
  t->row_edges = std::vector<double>{500, 600, 700, 800, 900};
  t->h_spans = std::vector<Span>{{3, 0, 1}};
  p2.elements.emplace_back(t);
  p2.elements.emplace_back(para("Таблица 1. Выручка и прибыль, млн руб.", 950, 1000, 200, 1800));
  pages.push_back(p2);

  auto p3 = page_of(3508, 2480, {});
  p3.page_number = 3;
  p3.elements = {para(head, 110, 160, 1100, 2400, 10.0), para("2. Реквизиты", 350, 420, 200, 1500, 16.0)};
  auto ft = std::make_shared<FormTable>();
  ft->xs = {200, 1200, 3300};
  ft->ys = {500, 600, 700, 800};
  FormCell c0;
  c0.r0 = 0, c0.r1 = 0, c0.c0 = 0, c0.c1 = 1, c0.text = "Банковские реквизиты", c0.bold = true, c0.align = "center";
  FormCell c1;
  c1.r0 = 1, c1.r1 = 1, c1.c0 = 0, c1.c1 = 0, c1.text = "ИНН";
  FormCell c2;
  c2.r0 = 1, c2.r1 = 1, c2.c0 = 1, c2.c1 = 1, c2.text = "7701234567";
  FormCell c3;
  c3.r0 = 2, c3.r1 = 2, c3.c0 = 0, c3.c1 = 0, c3.text = "Банк";
  FormCell c4;
  c4.r0 = 2, c4.r1 = 2, c4.c0 = 1, c4.c1 = 1;
  c4.lines = {FormLine{"АО «Банк»", 10, false, false, "", "left", 0}, FormLine{"г. Москва", 10, false, true, "", "left", 2}};
  ft->cells = {c0, c1, c2, c3, c4};
  p3.elements.emplace_back(ft);
  p3.elements.emplace_back(para("Реквизиты действительны на конец года.", 900, 950, 200, 2000));
  pages.push_back(p3);

  auto p4 = page_of(2480, 3508, {});
  p4.page_number = 4;
  p4.elements = {para(head, 120, 170, 600, 1880, 10.0), para("3. Заключение", 400, 470, 200, 1200, 16.0),
                 para("Совет директоров одобрил отчёт и планы на следующий год.", 560, 610),
                 para("Генеральный директор подписал отчёт.", 700, 750)};
  pages.push_back(p4);
  return pages;
}

}  // namespace

TEST(OdtEntry, SampleDocumentThroughPagemind) {
  const auto& api = real_api();
  auto pages = sample_document();
  const auto dir = std::getenv("ORVANTA_ODT_SAMPLE_DIR") ? fs::path(std::getenv("ORVANTA_ODT_SAMPLE_DIR")) : out_dir();
  const auto path = (dir / "sample.odt").string();
  layout_to_odt(pages, path, api);
  // For the end-to-end comparison with the DOCX export of the same pages.
  if (std::getenv("ORVANTA_ODT_SAMPLE_DIR") && api.layout_to_docx)
    api.layout_to_docx(pages, (dir / "sample.docx").string());

  for (const char* part : {"META-INF/manifest.xml", "meta.xml", "styles.xml", "content.xml"})
    EXPECT_TRUE(odt_test::well_formed(odt_test::read_member(path, part))) << part;
  const auto c = content_of(path);
  const auto s = odt_test::read_member(path, "styles.xml");
  // The running header stands in every master and nowhere in the body.
  EXPECT_EQ(count(s, "Северный ветер"), count(s, "<style:master-page "));
  EXPECT_EQ(count(c, "Северный ветер"), 0u);
  EXPECT_NE(c.find("number-columns-spanned=\"2\""), std::string::npos);
  EXPECT_NE(c.find("Итого за два года"), std::string::npos);
  EXPECT_NE(c.find("7701234567"), std::string::npos);
  EXPECT_NE(c.find("text:anchor-type=\"paragraph\""), std::string::npos);  // the floating picture
  EXPECT_NE(c.find("Heading_20_"), std::string::npos);
  EXPECT_NE(c.find("List_20_Em_20_Dash"), std::string::npos);  // its list of long dashes
  EXPECT_EQ(odt_test::member_names(path).back(), "Pictures/image1.png");
  // The landscape page is written on a landscape sheet of its own.
  EXPECT_NE(s.find("style:print-orientation=\"landscape\""), std::string::npos);
  EXPECT_GE(count(c, "master-page-name="), 3u);

  // The caller's records are not changed: a second export, also after a DOCX
  // export of the same pages, gives the same document.
  EXPECT_EQ(pages[0].elements.size(), sample_document()[0].elements.size());
  if (api.layout_to_docx) api.layout_to_docx(pages, (out_dir() / "between.docx").string());
  const auto path2 = (out_dir() / "sample2.odt").string();
  layout_to_odt(pages, path2, api);
  EXPECT_EQ(content_of(path2), c);
  EXPECT_EQ(odt_test::read_member(path2, "styles.xml"), s);
}

namespace {

// The number of empty paragraphs with a pooled style (the ones a gap or an
// empty page writes).
size_t empty_paras(const std::string& content) { return count(content, "\"></text:p>"); }

}  // namespace

TEST(OdtEntry, GapsAfterOtherElementsInAFlowBand) {
  auto api = bare_api();
  api._band_keep_picture = [](const Picture& p, const LayoutPage&) { return p.image.cols > 50; };
  auto t = std::make_shared<Table>();
  t->rows = {{"a", "b"}};
  auto ft = std::make_shared<FormTable>();
  ft->xs = {100, 500};
  ft->ys = {300, 400};
  ft->cells = {FormCell{0, 0, 0, 0, "f", 10, false, false, "", "left", {}, true, true, true, true}};
  auto rejected = std::make_shared<Picture>();
  rejected->image = cv::Mat(100, 10, CV_8UC3);  // bottom 1100 + 100
  rejected->top = 1100;
  struct Case {
    const char* name;
    Element before;
    int next_top;
    size_t empties;
  };
  const Case cases[] = {
      {"table", t, 3000, 0},          // a table has no bottom
      {"form near", ft, 420, 0},      // 20 px below the form's last row
      {"form far", ft, 900, 1},       //
      {"rejected picture", rejected, 1210, 0},
      {"rejected picture far", rejected, 1400, 1},
  };
  for (const auto& c : cases) {
    const auto path = (out_dir() / "flowgap.odt").string();
    auto page = page_of(0, 0, {c.before, para("после", c.next_top, c.next_top + 40)});
    layout_to_odt({page}, path, api);
    const auto content = content_of(path);
    EXPECT_EQ(empty_paras(content), c.empties) << c.name;
    EXPECT_NE(content.find("после"), std::string::npos) << c.name;
  }
}

TEST(OdtEntry, PictureBandOnAPageOfUnknownSizeIsInline) {
  auto api = bare_api();
  api._page_bands = [](const LayoutPage& p) {
    std::vector<pagemind::Band> out{{"picture", {}}};
    for (const auto& el : p.elements) out[0].rows.push_back({pagemind::BandItem{{}, el}});
    return out;
  };
  auto pic = std::make_shared<Picture>();
  pic->image = cv::Mat(100, 3000, CV_8UC3);
  pic->align = "center";
  const auto path = (out_dir() / "picband.odt").string();
  layout_to_odt({page_of(0, 0, {pic})}, path, api);
  const auto c = content_of(path);
  EXPECT_NE(c.find("text:anchor-type=\"as-char\" svg:width=\"16.9926cm\""), std::string::npos);
}

TEST(OdtEntry, BodySizeOfTheExportReachesTheStyles) {
  const auto& api = real_api();
  std::vector<LayoutPage> pages{page_of(2480, 3508, {})};
  for (int i = 0; i < 3; ++i) pages[0].elements.emplace_back(para("строка текста номер " + std::to_string(i), 200 + 80 * i, 250 + 80 * i, 200, 2200, 10.0));
  pages[0].text_layer = true;  // sizes stay as recognised
  const auto path = (out_dir() / "body10.odt").string();
  layout_to_odt(pages, path, api);
  const auto s = odt_test::read_member(path, "styles.xml");
  EXPECT_NE(s.find("style:name=\"Standard\" style:family=\"paragraph\" style:class=\"text\">"
                   "<style:paragraph-properties fo:margin-top=\"0cm\" fo:margin-bottom=\"0cm\" fo:line-height=\"100%\""
                   " fo:text-align=\"start\"/><style:text-properties style:font-name=\"Times New Roman\" fo:font-size=\"10pt\""),
            std::string::npos);
  EXPECT_NE(s.find("fo:font-size=\"15pt\""), std::string::npos);  // Heading 1 at 1.5 x 10
}

// A table page whose short title is read larger than its one longer line:
// the line sets the body, and both writers give the cells that size.
TEST(OdtEntry, ATablePagesTitleIsNotItsBody) {
  const auto& api = real_api();
  ASSERT_TRUE(api.layout_to_docx);
  auto t = std::make_shared<Table>();
  t->rows = {{"№", "Тема занятия", "Часы"}, {"1.1", "Устройство компьютера", "2"}, {"1.2", "Файлы и папки", "4"}};
  t->bbox = BoxI{200, 400, 2200, 700};
  t->top = 400;
  std::vector<LayoutPage> pages{page_of(2480, 3508, {para("План занятий по информатике", 150, 205, 700, 1780, 13.0),
                                                     para("Группа первого курса, осенний семестр", 250, 295, 200, 1100, 11.0),
                                                     t})};
  const auto odt = (out_dir() / "title_table.odt").string();
  const auto docx = (out_dir() / "title_table.docx").string();
  layout_to_odt(pages, odt, api);
  api.layout_to_docx(pages, docx);
  EXPECT_NE(odt_test::read_member(odt, "styles.xml").find("fo:font-size=\"11pt\""), std::string::npos);
  const std::string c = content_of(odt);
  const std::string cells = c.substr(c.find("<table:table "));
  EXPECT_EQ(cells.find("fo:font-size=\"13pt\""), std::string::npos);
  const auto pts = table_run_half_pts(docx);
  ASSERT_FALSE(pts.empty());
  for (int v : pts) EXPECT_EQ(v, 22);
}

// An opening list set larger than the text under it (14-pt items over a
// 12-pt body, the letters read 13 and 11) keeps its type through the font
// passes, and both writers write its items at it, though the list style
// gives the body's size.
TEST(OdtEntry, AListInATypeOfItsOwnKeepsItInBothWriters) {
  const auto& api = real_api();
  ASSERT_TRUE(api.layout_to_docx);
  std::vector<Element> els;
  const std::vector<std::string> items{"Запись до тридцати двух дорожек", "Сто последовательностей в памяти",
                                       "Быстрая перемотка к любому такту"};
  for (size_t k = 0; k < items.size(); ++k)
    els.emplace_back(para("• " + items[k], 300 + 62 * int(k), 352 + 62 * int(k), 236, 1600, 13.0));
  for (int k = 0; k < 8; ++k)
    els.emplace_back(para("Обычная строка основного текста страницы, набранная мелким шрифтом целиком", 520 + 58 * k,
                          566 + 58 * k, 236, 2244, 11.0));
  std::vector<LayoutPage> pages{page_of(2480, 3508, els)};
  pages[0].dpi = 300;
  const auto odt = (out_dir() / "own_list.odt").string();
  const auto docx = (out_dir() / "own_list.docx").string();
  layout_to_odt(pages, odt, api);
  api.layout_to_docx(pages, docx);
  // The ODT: each item's paragraph style sets the item's size.
  const std::string c = content_of(odt);
  for (const auto& item : items) {
    const size_t def = para_style_def(c, item);
    ASSERT_NE(def, std::string::npos) << item;
    const std::string style = c.substr(def, c.find("</style:style>", def) - def);
    EXPECT_NE(style.find("List_20_Bullet"), std::string::npos) << style;
    const size_t at = style.find("fo:font-size=\"");
    ASSERT_NE(at, std::string::npos) << style;
    EXPECT_NEAR(std::stod(style.substr(at + 14)), 14.0, 0.5) << style;
  }
  // The DOCX: its list paragraphs' runs and marks.
  pugi::xml_document d;
  ASSERT_TRUE(d.load_string(odt_test::read_member(docx, "word/document.xml").c_str()));
  int list_paras = 0;
  for (const auto& x : d.select_nodes("//w:p[w:pPr/w:pStyle[@w:val='ListBullet']]")) {
    ++list_paras;
    const auto p = x.node();
    EXPECT_EQ(p.child("w:r").child("w:rPr").child("w:sz").attribute("w:val").as_int(), 28);
    EXPECT_EQ(p.child("w:pPr").child("w:rPr").child("w:sz").attribute("w:val").as_int(), 28);
  }
  EXPECT_EQ(list_paras, 3);
}

// A table whose cells were measured in a type of their own (an invoice's
// 10-pt rows under 12-pt text, a plan's 14-pt rows) is written in that type
// by both writers, its columns still inside the text width.
TEST(OdtEntry, ATablesCellsKeepTheTypeTheyWereMeasuredIn) {
  const auto& api = real_api();
  ASSERT_TRUE(api.layout_to_docx);
  for (double cell_pt : {10.0, 14.0}) {
    auto t = std::make_shared<Table>();
    t->rows = {{"№", "Тема занятия", "Часы"}, {"1.1", "Устройство компьютера", "2"}, {"1.2", "Файлы и папки", "4"}};
    t->bbox = BoxI{200, 400, 2200, 700};
    t->top = 400;
    t->font_pt = cell_pt;
    std::vector<LayoutPage> pages{page_of(2480, 3508, {para("План занятий по информатике", 150, 205, 700, 1780, 12.0),
                                                       para("Группа первого курса, осенний семестр", 250, 295, 200, 1100),
                                                       t})};
    const auto odt = (out_dir() / "measured_table.odt").string();
    const auto docx = (out_dir() / "measured_table.docx").string();
    layout_to_odt(pages, odt, api);
    api.layout_to_docx(pages, docx);
    const std::string c = content_of(odt);
    const std::string cells = c.substr(c.find("<table:table "));
    const std::string want = "fo:font-size=\"" + std::to_string(static_cast<int>(cell_pt)) + "pt\"";
    const size_t first = cells.find("<text:p text:style-name=\"") + 25;
    const std::string cell_style = cells.substr(first, cells.find('"', first) - first);
    const size_t def = c.find("style:name=\"" + cell_style + "\"");
    ASSERT_NE(def, std::string::npos);
    EXPECT_NE(c.substr(def, c.find("</style:style>", def) - def).find(want), std::string::npos) << cell_pt;
    double odt_w = 0;
    for (double w : column_widths_cm(c, cells)) odt_w += w;
    EXPECT_LE(odt_w, api._band_text_width_in(pages[0]) * 2.54 + 0.01) << cell_pt;
    const auto pts = table_run_half_pts(docx);
    ASSERT_FALSE(pts.empty());
    for (int v : pts) EXPECT_EQ(v, static_cast<int>(2 * cell_pt)) << cell_pt;
  }
}

// A waybill's number-and-date box, a fifth of the page across above the
// goods table: both writers keep it at its share of the text width, the goods
// table across the whole of it.
TEST(OdtEntry, ASmallBoxOfThePageKeepsItsShareOfTheWidth) {
  const auto& api = real_api();
  ASSERT_TRUE(api.layout_to_docx);
  ASSERT_TRUE(api._band_table_width_in);
  auto box = std::make_shared<Table>();
  box->rows = {{"Номер документа", "Дата составления"}, {"0457", "12.03.2024"}};
  box->bbox = BoxI{123, 850, 733, 950};
  box->col_edges = std::vector<double>{123, 400, 733};
  box->top = 850;
  auto goods = std::make_shared<Table>();
  goods->rows = {{"№", "Товар", "Кол-во", "Цена", "Сумма"}, {"1", "Бумага офисная А4", "5", "300,00", "1500,00"}};
  goods->bbox = BoxI{115, 1000, 3395, 1200};
  goods->top = 1000;
  std::vector<LayoutPage> pages{
      page_of(3508, 2480, {para("Грузоотправитель ООО «Альфа», 123456, г. Москва, ул. Ленина, д. 1", 330, 365, 120, 1200, 8.0),
                           para("ТОВАРНАЯ НАКЛАДНАЯ", 800, 835, 125, 530, 8.0), box, goods,
                           para("Товарная накладная имеет приложение на 1 листе", 1300, 1335, 120, 1650, 8.0)})};
  const auto odt = (out_dir() / "number_box.odt").string();
  const auto docx = (out_dir() / "number_box.docx").string();
  layout_to_odt(pages, odt, api);
  api.layout_to_docx(pages, docx);
  // Each table's width (cm) as the ODT and the DOCX write it, in page order.
  const std::string c = content_of(odt);
  std::vector<double> odt_w;
  for (size_t at = c.find("<table:table ", c.find("<office:text")); at != std::string::npos;
       at = c.find("<table:table ", at + 1)) {
    double sum = 0;
    for (double w : column_widths_cm(c, c.substr(at))) sum += w;
    odt_w.push_back(sum);
  }
  pugi::xml_document d;
  ASSERT_TRUE(d.load_string(odt_test::read_member(docx, "word/document.xml").c_str()));
  std::vector<double> docx_w;
  for (const auto& t : d.select_nodes("//w:body/w:tbl")) {
    double sum = 0;
    for (const auto& g : t.node().select_nodes("w:tblGrid/w:gridCol")) sum += g.node().attribute("w:w").as_double();
    docx_w.push_back(sum / 1440 * 2.54);
  }
  ASSERT_EQ(odt_w.size(), 2u);
  ASSERT_EQ(docx_w.size(), 2u);
  const double text_w = api._band_text_width_in(pages[0]) * 2.54;
  EXPECT_LT(docx_w[0], 0.3 * text_w);
  EXPECT_NEAR(odt_w[0], docx_w[0], 0.1);
  EXPECT_NEAR(odt_w[1], docx_w[1], 0.1);
  EXPECT_GT(odt_w[1], 0.9 * text_w);
}

TEST(OdtEntry, SwitchesForFontsAndFlowParagraphs) {
  const auto& api = real_api();
  auto scanned = [] {
    std::vector<LayoutPage> pages{page_of(2480, 3508, {})};
    const char* lines[] = {"Первая строка длинного абзаца текста, который продолжается",
                           "на второй строке того же самого абзаца и продолжается далее",
                           "на третьей строке этого абзаца, пока не будет закончен",
                           "на четвёртой строке.", "Второй абзац начинается здесь и идёт до правого",
                           "края страницы и заканчивается тут."};
    // Lines of 12-pt type (46 px at 300 dpi) across an A4 sheet's text
    // width, read at 20 pt.
    int y = 300;
    for (const char* t : lines) {
      pages[0].elements.emplace_back(para(t, y, y + 46, 236, 2244, 20.0));
      y += 60;
    }
    return pages;
  };
  const auto path = (out_dir() / "switch.odt").string();
  layout_to_odt(scanned(), path, api);
  const auto merged = content_of(path);
  EXPECT_NE(merged.find("fo:font-size=\"12pt\""), std::string::npos);
  EXPECT_LT(count(merged, "<text:p "), 6u);

  ::setenv("ORVANTA_NOBANDS", "1", 1);
  ::setenv("ORVANTA_NOFLOWPARA", "1", 1);
  layout_to_odt(scanned(), path, api);
  ::unsetenv("ORVANTA_NOBANDS");
  ::unsetenv("ORVANTA_NOFLOWPARA");
  const auto kept = content_of(path);
  EXPECT_EQ(kept.find("fo:font-size=\"12pt\""), std::string::npos);
  EXPECT_EQ(count(kept, "<text:p "), 6u);
}

// A place at the left and a date at the right of one scanned row: one
// paragraph, the two parted by a tab that a right tab stop at the text's
// right edge sets off.
TEST(OdtEntry, APlaceAndADateOnOneRowAreTheEndsOfOneLine) {
  const auto& api = real_api();
  std::vector<LayoutPage> pages{page_of(2480, 3508, {})};
  auto& els = pages[0].elements;
  els.emplace_back(para("Общество с ограниченной ответственностью, именуемое в дальнейшем", 300, 346, 236, 2244));
  els.emplace_back(para("«Заказчик», в лице директора, действующей на основании устава.", 360, 406, 236, 2000));
  els.emplace_back(para("г. Тверь", 480, 526, 236, 440));
  auto date = para("«12» марта 2026 г.", 478, 524, 1800, 2244);
  date->align = "right";
  els.emplace_back(date);
  for (int k = 0; k < 3; ++k)
    els.emplace_back(para("Общество с ограниченной ответственностью, именуемое в дальнейшем", 560 + 60 * k,
                          606 + 60 * k, 236, 2244));
  const auto path = (out_dir() / "tab.odt").string();
  layout_to_odt(pages, path, api);
  const auto c = content_of(path);
  EXPECT_NE(c.find("г. Тверь<text:tab/>«12» марта 2026 г."), std::string::npos) << c;
  const std::string stop = "<style:tab-stop style:position=\"" +
                           _num(api._band_text_width_in(pages[0]) * 2.54) + "cm\" style:type=\"right\"/>";
  EXPECT_EQ(count(c, stop), 1u) << c;
  // The lines stand at least the page's pitch apart.
  EXPECT_NE(c.find("style:line-height-at-least=\"" + _num(api._page_sheet(pages[0]).line_pitch_pt()) + "pt\""),
            std::string::npos);
}

// Two labelled fields read as two lines of one row: one paragraph, the
// second field after a tab that a left tab stop sets where it stands, not
// at the text's right edge.
TEST(OdtEntry, TwoFieldsOfARowAreOneLineTheSecondWhereItStands) {
  const auto& api = real_api();
  std::vector<LayoutPage> pages{page_of(2480, 3508, {})};
  pages[0].dpi = 300;
  auto& els = pages[0].elements;
  els.emplace_back(para("Общество с ограниченной ответственностью, именуемое в дальнейшем", 300, 346, 236, 2244));
  els.emplace_back(para("«Заказчик», в лице директора, действующей на основании устава.", 360, 406, 236, 2000));
  els.emplace_back(para("Руководитель ____________ Петров А. В.", 480, 526, 236, 1200));
  auto second = para("Главный бухгалтер ____________ Сидорова Е. Н.", 478, 524, 1300, 2100);
  second->align = "center";
  els.emplace_back(second);
  for (int k = 0; k < 3; ++k)
    els.emplace_back(para("Общество с ограниченной ответственностью, именуемое в дальнейшем", 600 + 60 * k,
                          646 + 60 * k, 236, 2244));
  const auto path = (out_dir() / "fields.odt").string();
  layout_to_odt(pages, path, api);
  const auto c = content_of(path);
  EXPECT_NE(c.find("Петров А. В.<text:tab/>Главный бухгалтер"), std::string::npos) << c;
  const std::string stop =
      "<style:tab-stop style:position=\"" + _num((1300 - 236) / 300.0 * 2.54) + "cm\" style:type=\"left\"/>";
  EXPECT_EQ(count(c, stop), 1u) << c;
  EXPECT_EQ(c.find("style:type=\"right\""), std::string::npos) << c;
}

// An A4 page of `els` scanned at 300 dpi, written as `name`: the file, its
// content and the sheet the page is written on.
struct WrittenPage {
  std::string path, content;
  pagemind::PageSheet sheet;
};
WrittenPage written_a4(const std::vector<Element>& els, const std::string& name) {
  std::vector<LayoutPage> pages{page_of(2480, 3508, els)};
  pages[0].dpi = 300;
  WrittenPage w{(out_dir() / name).string(), {}, real_api()._page_sheet(pages[0])};
  layout_to_odt(pages, w.path, real_api());
  w.content = content_of(w.path);
  return w;
}

// Paragraphs stand as far apart as on the page: the room the page leaves
// between them over their lines is space before the lower one, a large gap's
// blank paragraph is exactly as high as its room, and a paragraph of several
// lines keeps its own pitch.
TEST(OdtEntry, ParagraphsKeepThePagesRoomBetweenThem) {
  std::vector<Element> els;
  auto add = [&](int top, int count, int step) {
    for (int k = 0; k < count; ++k)
      els.emplace_back(para(k + 1 < count ? "Общество с ограниченной ответственностью, именуемое" : "в дальнейшем.",
                            top + k * step, top + k * step + 46, 236, k + 1 < count ? 2244 : 1200));
  };
  add(300, 3, 66);                  // its last line's middle at 455
  add(300 + 132 + 96, 3, 60);       // a third of a line more: its first line's middle at 551
  add(528 + 120 + 46 + 100, 2, 66);  // 100 px under the last one's bottom: a large gap
  const auto [path, c, s] = written_a4(els, "room.odt");
  ASSERT_DOUBLE_EQ(s.line_pitch_px, 66);
  auto has = [&](const std::string& attr) { return c.find(attr) != std::string::npos; };
  EXPECT_TRUE(has("fo:margin-top=\"" + _num((s.down_pt(96) - s.down_pt(66 + 60) / 2) / detail::PT_PER_CM) + "cm\""))
      << c;
  EXPECT_TRUE(has("style:line-height-at-least=\"" + _num(s.down_pt(60)) + "pt\""));
  EXPECT_TRUE(has("fo:line-height=\"" + _num(s.down_pt(100 + 46) - s.down_pt(60 + 66) / 2) + "pt\""));
  EXPECT_EQ(count(c, "<text:p "), 4u);
}

// An A4 sheet photographed in A4's pixels, the sheet 0.915 of the picture:
// an indented line is set in as far as on the sheet, at the scale its text
// is written at, not in the picture's dots.
TEST(OdtEntry, APhotographedSheetsIndentsAreWrittenAtItsTextScale) {
  std::vector<Element> els;
  for (int k = 0; k < 6; ++k) els.emplace_back(para("Обычная строка текста.", 300 + 66 * k, 346 + 66 * k, 370, 2204));
  auto indented = para("Отступленная строка.", 300 + 66 * 6, 346 + 66 * 6, 520, 2204);
  indented->indent_px = 150;
  els.emplace_back(indented);
  std::vector<LayoutPage> pages{page_of(2480, 3508, els)};
  pages[0].dpi = 300;
  pages[0].sheet = BoxI{100, 150, 2369, 3360};
  const pagemind::PageSheet s = real_api()._page_sheet(pages[0]);
  ASSERT_GT(s.text_scale, 1.05 / 300);  // the sheet's inch takes fewer of the picture's dots
  const std::string path = (out_dir() / "photo_indent.odt").string();
  layout_to_odt(pages, path, real_api());
  const std::string c = content_of(path);
  const size_t def = para_style_def(c, "Отступленная");
  ASSERT_NE(def, std::string::npos);
  const std::string style = c.substr(def, c.find("</style:style>", def) - def);
  EXPECT_NE(style.find("fo:margin-left=\"" + _num(150 * s.text_scale * 2.54) + "cm\""), std::string::npos) << style;
}

// Text under a table stands as far below the table's last ink as on the
// page: the room over its first line and the empty paragraph after the
// table is space before it; text over it keeps its room above the table as
// space after it.
TEST(OdtEntry, TextUnderATableKeepsItsDistanceFromIt) {
  std::vector<Element> els;
  auto add = [&](int top, const char* text) {
    for (int k = 0; k < 3; ++k) els.emplace_back(para(text, top + 66 * k, top + 66 * k + 46, 236, 2244));
  };
  add(300, "Общество с ограниченной ответственностью, именуемое");
  auto t = std::make_shared<Table>();
  t->rows = {{"Показатель", "2025"}, {"Выручка", "134"}};
  t->top = 600;
  t->bbox = BoxI{236, 600, 2244, 900};
  t->col_edges = std::vector<double>{236, 1500, 2244};
  t->row_edges = std::vector<double>{600, 750, 900};
  els.emplace_back(t);
  add(1100, "Арендатор обязуется вносить плату ежемесячно");  // its first line's middle 223 px under the table
  const auto [path, c, s] = written_a4(els, "under_table.odt");
  ASSERT_DOUBLE_EQ(s.line_pitch_px, 66);
  auto attr = [](const std::string& x, size_t from, const std::string& name) {
    const size_t at = x.find(name + "=\"", from);
    return at == std::string::npos ? std::string() : x.substr(at + name.size() + 2, x.find('"', at + name.size() + 2) - at - name.size() - 2);
  };
  // The empty paragraph after the table is a line of the body type.
  const std::string styles = odt_test::read_member(path, "styles.xml");
  const double body_pt = std::atof(attr(styles, styles.find("style:name=\"Standard\" style:family=\"paragraph\""),
                                        "fo:font-size").c_str());
  ASSERT_GT(body_pt, 0.0);
  const size_t def = para_style_def(c, "Арендатор");
  ASSERT_NE(def, std::string::npos);
  const double room = s.down_pt(223) - s.down_pt(66) / 2 - pagemind::PageSheet::LINE_HEIGHT_EM * body_pt;
  ASSERT_GT(room, 20.0);
  EXPECT_EQ(attr(c, def, "fo:margin-top"), _num(room / detail::PT_PER_CM) + "cm") << c;
  // The text over the table stands as far above its top as on the page: the
  // table's top 145 px under its last line's middle, less half its pitch.
  const size_t over = para_style_def(c, "Общество");
  ASSERT_NE(over, std::string::npos);
  const double room_over = s.down_pt(145) - s.down_pt(66) / 2;
  ASSERT_GT(room_over, 20.0);
  EXPECT_EQ(attr(c, over, "fo:margin-bottom"), _num(room_over / detail::PT_PER_CM) + "cm") << c;
}

// The halves of a signature block, side by side under a goods table: one
// table row, a cell per half, each line of a half a paragraph of its own.
TEST(OdtEntry, SideBySideBlocksKeepTheirLines) {
  const char* left[] = {"Товар (груз) передал / услуги, результаты работ сдал",
                        "Генеральный директор ____________ Петров А. В.",
                        "Дата отгрузки, передачи (сдачи) «12» марта 2024 г.", "Составитель документа: ООО «Альфа»"};
  const char* right[] = {"Товар (груз) получил / услуги, результаты работ принял",
                         "Директор ____________ Смирнов И. П.", "Дата получения (приемки) «12» марта 2024 г.",
                         "Получатель документа: АО «Бета»"};
  auto chars = [](const char* t) { return static_cast<int>(text::length(t)); };
  auto table = std::make_shared<Table>();
  table->rows.assign(3, std::vector<std::string>(4, "ячейка"));
  table->bbox = BoxI{118, 730, 3390, 1490};
  table->top = 730;
  std::vector<Element> els{table};
  for (int i = 0; i < 4; ++i) {
    const int y = 1730 + 38 * i;
    els.push_back(para(left[i], y, y + 32, 130, 130 + 17 * chars(left[i]), 8.0));
    els.push_back(para(right[i], y, y + 32, 1760, 1760 + 17 * chars(right[i]), 8.0));
  }
  const auto path = (out_dir() / "halves.odt").string();
  layout_to_odt({page_of(3508, 2481, els)}, path, real_api());
  const std::string c = content_of(path);
  const auto last_table = c.rfind("<table:table ");
  ASSERT_NE(last_table, std::string::npos);
  const std::string t = c.substr(last_table, c.find("</table:table>", last_table) - last_table);
  // Two cells of four paragraphs each, each paragraph one line of its half.
  const auto second = t.find("<table:table-cell", t.find("<table:table-cell") + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(count(t.substr(0, second), "<text:p "), 4u);
  EXPECT_EQ(count(t.substr(second), "<text:p "), 4u);
  EXPECT_NE(t.find("Смирнов"), std::string::npos);
  // The right half starts where it starts on the page, about halfway across
  // the goods table (118..3390), not pushed to the page's right edge.
  const auto w = column_widths_cm(c, t);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_NEAR(w[0] / (w[0] + w[1]), (1760.0 - 118) / 3272, 0.02);
}

// Two tables side by side, each under its title: one row of two cells, each
// holding its title and then its table, no wider than the cell.
TEST(OdtEntry, TablesSideBySideStandSideBySide) {
  auto table = [](int left, int right, int cols) {
    auto t = std::make_shared<Table>();
    t->rows.assign(7, std::vector<std::string>(static_cast<size_t>(cols), "ячейка"));
    t->bbox = BoxI{left, 359, right, 732};
    t->top = 359;
    return t;
  };
  std::vector<Element> els{para("Склад № 2: остатки и поступления на 12.03.2024", 126, 157, 841, 1640, 8.0),
                           para("Остатки товаров", 272, 303, 120, 396, 8.0), table(114, 1109, 5),
                           para("Поступления за неделю", 273, 303, 1197, 1593, 8.0), table(1191, 2367, 6),
                           para("Остатки сверены с карточками учета.", 804, 845, 120, 1496, 8.0)};
  const auto path = (out_dir() / "side_tables.odt").string();
  layout_to_odt({page_of(2481, 3508, els)}, path, real_api());
  const std::string c = content_of(path);
  pugi::xml_document d;
  ASSERT_TRUE(d.load_string(c.c_str()));
  const auto text = d.select_node("//office:text").node();
  std::vector<pugi::xml_node> outer;
  for (auto n = text.first_child(); n; n = n.next_sibling())
    if (std::string(n.name()) == "table:table") outer.push_back(n);
  ASSERT_EQ(outer.size(), 1u);
  const auto cells = outer[0].select_nodes("table:table-row/table:table-cell");
  ASSERT_EQ(cells.size(), 2u);
  const std::pair<const char*, size_t> want[] = {{"Остатки товаров", 5}, {"Поступления за неделю", 6}};
  const auto cell_w = column_widths_cm(c, c.substr(c.find("<table:table ", c.find("<office:text"))));
  ASSERT_EQ(cell_w.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const auto cell = cells[k].node();
    const auto first = cell.first_child();
    EXPECT_EQ(std::string(first.name()), "text:p");
    EXPECT_EQ(std::string(first.child_value()), want[k].first);
    const auto inner = cell.child("table:table");
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner.select_nodes("table:table-row").size(), 7u);
    EXPECT_EQ(inner.select_nodes("table:table-column").size(), want[k].second);
    std::ostringstream xml;
    inner.print(xml, "", pugi::format_raw);
    double sum = 0;
    for (double v : column_widths_cm(c, xml.str())) sum += v;
    EXPECT_LE(sum, cell_w[k] + 1e-6);
  }
}

// A title, a drawing across the page under it, a paragraph under the drawing:
// the drawing floats at its place, so the paragraph must be held down under
// it, not written right after the title (above the drawing).
TEST(OdtEntry, TextUnderAFloatingPictureStartsUnderIt) {
  const auto& api = real_api();
  auto pic = std::make_shared<Picture>();
  pic->image = cv::Mat(1090, 1320, CV_8UC3, cv::Scalar(0, 200, 0));
  pic->left = 786;
  pic->top = 580;
  pic->dpi = 300;
  std::vector<Element> els{para("Sample Vector PDF for Testing", 170, 290, 300, 2180, 30), pic};
  const char* under[] = {"This is text that should be used", "for OCR processing. There could",
                         "be more or less text. Anyway,"};
  for (int k = 0; k < 3; ++k) els.push_back(para(under[k], 2295 + 156 * k, 2392 + 156 * k, 240, 2240, 30));
  auto page = page_of(2481, 3508, els);
  page.dpi = 300;
  const auto path = (out_dir() / "underpic.odt").string();
  layout_to_odt({page}, path, api);
  const auto c = content_of(path);
  auto attr_cm = [](const std::string& s, size_t from, const std::string& name) {
    const size_t at = s.find(name + "=\"", from);
    return at == std::string::npos ? -1.0 : std::atof(s.c_str() + at + name.size() + 2);
  };
  const size_t frame = c.find("<draw:frame");
  ASSERT_NE(frame, std::string::npos);
  const double pic_bottom_cm = attr_cm(c, frame, "svg:y") + attr_cm(c, frame, "svg:height");
  const size_t def = para_style_def(c, "This is text");
  ASSERT_NE(def, std::string::npos);
  const double before_cm = attr_cm(c, def, "fo:margin-top");
  const auto sheet = api._page_sheet(page);
  // The paragraph's top on the sheet: the content's top, the title's line
  // and the space before it; under the picture, where the page has it.
  const double top_cm = (sheet.top_in + sheet.h_in(120)) * 2.54 + before_cm;
  EXPECT_GT(top_cm, pic_bottom_cm);
  EXPECT_NEAR(top_cm, sheet.y_in(2295) * 2.54, 0.6);
}
