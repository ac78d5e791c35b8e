// Whole documents through layout_to_docx, checked from outside: every XML
// part through xmllint, LibreOffice opens the file, pdftotext shows the text
// in order, pdfinfo the sheet sizes.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "../../../docx/tests/office_check.hpp"
#include "../bands/support.hpp"
#include "../docx/test_support.hpp"
#include "orvanta/docbase/process.hpp"
#include "writer/writer.hpp"

namespace orvanta::pagemind {
namespace {

namespace fs = std::filesystem;
namespace check = orvanta::docx::testing;
using namespace testing;

const char* HEADER = "ООО «Северный ветер» — годовой отчёт";
const char* FOOTER = "Для служебного пользования";

// The box is 50 px high whatever the pt, which at 300 dpi is 12 pt.
ParagraphPtr text_line(int top, std::string text, double pt = 12, int left = 300, int right = 2100) {
  return para_at(left, top, right, top + 50, std::move(text), pt);
}

// Works on its own copy of the page. The footer is measured from the bottom edge, so it sits
// equally far from it on portrait and landscape pages. The tests rely on the header being the
// first element and the footer the last.
LayoutPage with_header(LayoutPage p) {
  p.elements.insert(p.elements.begin(), text_line(100, HEADER, 11, 600, 1800));
  p.elements.push_back(text_line(p.height_px - 150, FOOTER, 10, 600, 1800));
  return p;
}

// Four pages: portrait, portrait, landscape, portrait, a running header on
// every page, headings, a bulleted list, a ruled table with a merged cell, a
// grid band and a floating picture.
std::vector<LayoutPage> four_pages() {
  std::vector<LayoutPage> pages;
  auto p1 = page_of(2480, 3508, {text_line(400, "1. Общие положения", 18, 700, 1700),
                                 text_line(500, "Настоящий отчёт составлен по итогам года."),
                                 text_line(560, "Он описывает работу всех отделов."),
                                 text_line(700, "• первый пункт списка"), text_line(760, "• второй пункт списка"),
                                 text_line(820, "• третий пункт списка"), text_line(960, "Конец раздела.")});
  p1.page_number = 1;
  pages.push_back(with_header(p1));

  auto t = table_at(300, 400, 2100, 700, 3, 3);
  t->rows = {{"Показатель", "2023", "2024"}, {"Выручка", "120", "140"}, {"Итоговая строка", "", ""}};
  // Row 2 is merged from column 0 through column 2, both included, which the document must show as
  // a gridSpan of 3.
  t->h_spans = std::vector<Span>{{2, 0, 2}};
  // The two pairs of lines share their tops, 900 and 960, with a wide gap between left and right
  // parts; these are the rows of the grid band. The last text line ends at 1300, left of the
  // picture.
  auto p2 = page_of(2480, 3508,
                    {t, text_line(900, "Поставщик", 12, 300, 700), text_line(900, "ООО Ромашка", 12, 1300, 1900),
                     text_line(960, "Покупатель", 12, 300, 700), text_line(960, "ООО Лютик", 12, 1300, 1900),
                     pic_at(1500, 1400, 500, 400), text_line(1500, "Текст рядом с картинкой.", 12, 300, 1300)});
  p2.page_number = 2;
  pages.push_back(with_header(p2));

  auto p3 = page_of(3508, 2480, {text_line(400, "2. Альбомная страница", 12),
                                 text_line(500, "Широкая таблица помещается на альбомный лист.")});
  p3.page_number = 3;
  pages.push_back(with_header(p3));

  auto p4 = page_of(2480, 3508, {text_line(400, "Заключение отчёта.")});
  p4.page_number = 4;
  pages.push_back(with_header(p4));
  return pages;
}

std::vector<std::pair<double, double>> pdf_page_sizes(const fs::path& pdf) {
  // With a page range pdfinfo prints one size line per page; without it, only a single "Page size"
  // line that the pattern below would not match. The range also caps the result at 99 pages.
  const auto r = docbase::run_process({"pdfinfo", "-f", "1", "-l", "99", pdf.string()});
  std::vector<std::pair<double, double>> out;
  std::regex re(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), re), end; it != end; ++it)
    out.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  return out;
}

// Pages count from 1. The final "-" sends the text to standard output, and -layout keeps words
// that stand on one line together.
std::string page_text(const fs::path& pdf, int page) {
  return docbase::run_process({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), "-layout",
                               pdf.string(), "-"})
      .out;
}

// Positions of the needles in the haystack, in order; npos when one is missing.
bool in_order(const std::string& hay, const std::vector<std::string>& needles) {
  // Each search starts where the last match ended, so a needle found only earlier in the text
  // fails just like a missing one. An empty list gives true.
  size_t at = 0;
  for (const auto& n : needles) {
    const size_t f = hay.find(n, at);
    if (f == std::string::npos) return false;
    at = f + n.size();
  }
  return true;
}

TEST(DocxWriter, FourPageDocumentSectionsHeaderStylesTables) {
  ScopedEnv bands("ORVANTA_NOBANDS", nullptr);
  docbase::TempDir tmp;
  const auto pages = four_pages();
  const fs::path out = tmp.path() / "report.docx";
  layout_to_docx(pages, out.string());

  // The records given are not changed: the header is still on every page.
  for (const auto& p : pages) {
    EXPECT_EQ(element_as<Paragraph>(p.elements.front())->text, HEADER);
    EXPECT_EQ(element_as<Paragraph>(p.elements.back())->text, FOOTER);
  }
  // The table is element 1 because with_header put the header line before it.
  EXPECT_FALSE(element_as<Table>(pages[1].elements[1])->cell_pics);

  EXPECT_EQ(check::xmllint_package(out, tmp.path()), "");
  const std::string body = check::package_entry(out, "word/document.xml");
  // Header and footer lines only in their own parts.
  EXPECT_EQ(body.find("Северный ветер"), std::string::npos);
  EXPECT_EQ(body.find(FOOTER), std::string::npos);
  EXPECT_NE(check::package_entry(out, "word/header1.xml").find("Северный ветер"), std::string::npos);
  EXPECT_NE(check::package_entry(out, "word/footer1.xml").find(FOOTER), std::string::npos);
  pugi::xml_document d;
  d.load_string(body.c_str());
  auto secs = d.select_nodes("//w:sectPr");
  // Pages 1 and 2 share a section, the landscape page has its own, and the portrait page after it
  // needs a third.
  ASSERT_EQ(secs.size(), 3u);
  // The sheet is A4 itself, not the scan's pixel size: 2480 px at 300 dpi is 11904 twips, while
  // 8.27 in is about 11909, outside the tolerance of 2.
  const long A4W_TW = docx::in_to_twips(8.27), A4H_TW = docx::in_to_twips(11.69);
  const long want[3][2] = {{A4W_TW, A4H_TW}, {A4H_TW, A4W_TW}, {A4W_TW, A4H_TW}};
  for (size_t i = 0; i < 3; ++i) {
    auto pg = secs[i].node().child("w:pgSz");
    EXPECT_NEAR(pg.attribute("w:w").as_int(), want[i][0], 2) << i;
    EXPECT_NEAR(pg.attribute("w:h").as_int(), want[i][1], 2) << i;
  }
  // The orientation mark does not turn the sheet by itself; the swapped width and height checked
  // above are needed too.
  EXPECT_STREQ(secs[1].node().child("w:pgSz").attribute("w:orient").value(), "landscape");
  // A landscape sheet's top margin is that of its page, at most 0.59 in.
  const int top = secs[1].node().child("w:pgMar").attribute("w:top").as_int();
  EXPECT_LE(top, docx::in_to_twips(0.59));
  // The header on that page starts at 100 px, which is 0.33 in or 480 twips, between the bounds of
  // 432 and about 850.
  EXPECT_GE(top, docx::in_to_twips(0.3));
  std::set<std::string> styles;
  for (auto n : d.select_nodes("//w:pStyle")) styles.insert(n.node().attribute("w:val").value());
  // Paragraphs refer to styles by id, not by display name, so a blank document is used to
  // translate the names.
  docx::Document blank;
  EXPECT_TRUE(styles.count(blank.style_id("Heading 1")));
  EXPECT_TRUE(styles.count(blank.style_id("List Bullet")));
  EXPECT_TRUE(d.select_node("//w:tc/w:tcPr/w:gridSpan[@w:val='3']"));
  // wp:anchor marks a floating drawing; one set in the line of text would be wp:inline.
  EXPECT_TRUE(d.select_node("//wp:anchor"));

  // Exported twice, the same records give the same parts.
  const fs::path again = tmp.path() / "again.docx";
  // Compared part by part, since the zip container can hold entry times of its own. A part that
  // differed would mean that the first export left a trace in the records or that something varies
  // from run to run.
  layout_to_docx(pages, again.string());
  for (const auto& name : check::package_entries(out))
    EXPECT_EQ(check::package_entry(out, name), check::package_entry(again, name)) << name;

  const auto pdfs = check::office_to_pdf({out}, tmp.path());
  ASSERT_TRUE(fs::exists(pdfs[0]));
  const auto sizes = pdf_page_sizes(pdfs[0]);
  // Three sections but four sheets: text running over the end of any page would add a fifth.
  ASSERT_EQ(sizes.size(), 4u);
  const double A4W = 8.27 * 72, A4H = 11.69 * 72;
  const std::pair<double, double> expect[] = {{A4W, A4H}, {A4W, A4H}, {A4H, A4W}, {A4W, A4H}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(sizes[i].first, expect[i].first, 1.5) << i;
    EXPECT_NEAR(sizes[i].second, expect[i].second, 1.5) << i;
  }
  for (int i = 1; i <= 4; ++i) {
    const std::string txt = check::squeeze(page_text(pdfs[0], i));
    EXPECT_NE(txt.find(check::squeeze(HEADER)), std::string::npos) << "page " << i;
    // The first and last match being the same place means the header is printed once, so it was
    // not also left in the body.
    EXPECT_EQ(txt.find(check::squeeze(HEADER)), txt.rfind(check::squeeze(HEADER))) << "page " << i;
    EXPECT_NE(txt.find(check::squeeze(FOOTER)), std::string::npos) << "page " << i;
    EXPECT_LT(txt.find(check::squeeze(HEADER)), txt.find(check::squeeze(FOOTER))) << "page " << i;
  }
  EXPECT_TRUE(in_order(check::squeeze(page_text(pdfs[0], 1)),
                       {"1.Общиеположения", "Настоящийотчёт", "первыйпункт", "второйпункт", "третийпункт",
                        "Конецраздела"}));
  // Label, value, next label: this order holds only if each pair stays on one line. Columns
  // printed one below the other would put Покупатель before ООО Ромашка.
  EXPECT_TRUE(in_order(check::squeeze(page_text(pdfs[0], 2)),
                       {"Показатель", "Выручка", "Итоговаястрока", "Поставщик", "ОООРомашка", "Покупатель"}));
  EXPECT_TRUE(in_order(check::squeeze(page_text(pdfs[0], 3)), {"Альбомнаястраница", "Широкаятаблица"}));
  EXPECT_NE(check::squeeze(page_text(pdfs[0], 4)).find("Заключениеотчёта"), std::string::npos);
  EXPECT_EQ(check::pdf_images(pdfs[0]).size(), 1u);
}

TEST(DocxWriter, SectionsWithoutBandsFollowPixelSizes) {
  ScopedEnv bands("ORVANTA_NOBANDS", "1");
  docbase::TempDir tmp;
  // A dpi of 0 must be read as 300 here, since the page given 0 shares a section with its twin at
  // 300.
  auto one = [](int w, int h, bool flow = false, int dpi = 300) {
    auto p = page_of(w, h, {text_line(400, "Строка на странице.")}, dpi);
    p.flow = flow;
    return p;
  };
  // Two equal positioned pages share a section; one pixel wider starts a new
  // one; flow pages share one section whatever their orientation.
  const std::vector<LayoutPage> pages{one(2480, 3508), one(2480, 3508, false, 0), one(2481, 3508),
                                      one(3508, 2480, true), one(0, 0)};
  const fs::path out = tmp.path() / "nobands.docx";
  layout_to_docx(pages, out.string());
  EXPECT_EQ(check::xmllint_package(out, tmp.path()), "");
  pugi::xml_document d;
  const std::string body = check::package_entry(out, "word/document.xml");
  d.load_string(body.c_str());
  auto secs = d.select_nodes("//w:sectPr");
  // Pages 1 and 2, then page 3, then pages 4 and 5. The last page is not marked as flow, but
  // having no pixel size it joins the flow section.
  ASSERT_EQ(secs.size(), 3u);
  auto pg0 = secs[0].node().child("w:pgSz");
  EXPECT_EQ(pg0.attribute("w:w").as_int(), docx::in_to_twips(2480.0 / 300));
  EXPECT_EQ(pg0.attribute("w:h").as_int(), docx::in_to_twips(3508.0 / 300));
  // Positioned lines carry their own distance from the sheet's edge, so the margin is zero.
  EXPECT_EQ(secs[0].node().child("w:pgMar").attribute("w:left").as_int(), 0);
  EXPECT_EQ(secs[1].node().child("w:pgSz").attribute("w:w").as_int(), docx::in_to_twips(2481.0 / 300));
  // The flow section takes the geometry of its first page: landscape A4.
  EXPECT_EQ(secs[2].node().child("w:pgSz").attribute("w:w").as_int(), docx::in_to_twips(11.69));
  // Five pages in three sections: a new section turns the page itself, so breaks are needed only
  // between pages 1 and 2 and between 4 and 5.
  EXPECT_EQ(d.select_nodes("//w:br[@w:type='page']").size(), 2u);
  // With a positioned page, "Normal" keeps the blank document's spacing.
  const std::string styles = check::package_entry(out, "word/styles.xml");
  pugi::xml_document sd;
  sd.load_string(styles.c_str());
  EXPECT_FALSE(sd.select_node("//w:style[@w:styleId='Normal']/w:pPr/w:spacing"));
}

TEST(DocxWriter, EmptyDocumentAndNoRunningLines) {
  docbase::TempDir tmp;
  const fs::path out = tmp.path() / "empty.docx";
  layout_to_docx({}, out.string());
  EXPECT_EQ(check::xmllint_package(out, tmp.path()), "");
  EXPECT_TRUE(check::package_entry(out, "word/header1.xml").empty());
  EXPECT_TRUE(check::package_entry(out, "word/footer1.xml").empty());
  // No positioned page: "Normal" gets no space around paragraphs, single lines.
  pugi::xml_document sd;
  const std::string styles = check::package_entry(out, "word/styles.xml");
  sd.load_string(styles.c_str());
  auto sp = sd.select_node("//w:style[@w:styleId='Normal']/w:pPr/w:spacing").node();
  EXPECT_STREQ(sp.attribute("w:before").value(), "0");
  EXPECT_STREQ(sp.attribute("w:after").value(), "0");
  // Line spacing is counted in 240ths of a line, so 240 is single.
  EXPECT_STREQ(sp.attribute("w:line").value(), "240");
  const auto pdfs = check::office_to_pdf({out}, tmp.path());
  EXPECT_TRUE(fs::exists(pdfs[0]));
}

TEST(DocxWriter, PositionedPageLinesStayAtTheirScanPositions) {
  ScopedEnv bands("ORVANTA_NOBANDS", "1");
  docbase::TempDir tmp;
  std::vector<Element> els;
  const char* words[] = {"Первая", "Вторая", "Третья", "Четвёртая", "Пятая", "Шестая", "Седьмая"};
  // Each line moves 100 px right and 200 px down, so no two share a left edge or a top, and each
  // opens with a different word by which it is found in the PDF.
  for (int i = 0; i < 7; ++i)
    els.push_back(para_at(300 + 100 * i, 400 + 200 * i, 1300 + 100 * i, 450 + 200 * i,
                          std::string(words[i]) + " строка документа", 12));
  auto page = page_of(2480, 3508, els);
  const fs::path out = tmp.path() / "positioned.docx";
  layout_to_docx({page}, out.string());
  EXPECT_EQ(check::xmllint_package(out, tmp.path()), "");
  const std::string body = check::package_entry(out, "word/document.xml");
  // w:framePr is what holds a paragraph at a fixed place on the sheet, independent of the lines
  // before it.
  EXPECT_NE(body.find("w:framePr"), std::string::npos);
  const auto pdfs = check::office_to_pdf({out}, tmp.path());
  ASSERT_TRUE(fs::exists(pdfs[0]));
  const auto sizes = pdf_page_sizes(pdfs[0]);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_NEAR(sizes[0].first, 2480 * 72.0 / 300, 1.0);
  // Each line's first word where the scan had it: left edge and top within 2 pt.
  const auto r = docbase::run_process({"pdftotext", "-bbox", pdfs[0].string(), "-"});
  pugi::xml_document d;
  d.load_string(r.out.c_str());
  for (int i = 0; i < 7; ++i) {
    pugi::xml_node w;
    for (auto n : d.select_nodes("//word"))
      if (std::string(n.node().text().get()) == words[i]) w = n.node();
    // Stops here when the word is missing, as an empty node would read as position 0 and blame the
    // placement instead.
    ASSERT_TRUE(w) << words[i];
    EXPECT_NEAR(w.attribute("xMin").as_double(), (300 + 100 * i) * 72.0 / 300, 2.0) << words[i];
    EXPECT_NEAR(w.attribute("yMin").as_double(), (400 + 200 * i) * 72.0 / 300, 2.0) << words[i];
  }
}

}  // namespace
}  // namespace orvanta::pagemind
