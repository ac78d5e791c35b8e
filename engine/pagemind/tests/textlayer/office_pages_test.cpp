// Digital pages made by an office suite (flat ODT and HTML turned into PDF by
// LibreOffice with a private profile), rebuilt from their text layer: a
// one-column page with headings in real fonts, a two-column Russian article,
// an invoice with a ruled table, and a page whose Cyrillic words carry Latin
// look-alike letters, which the trust gates refuse.
#include <gtest/gtest.h>

#include <fstream>

#include "../support/office_pdf.hpp"
#include "../support/env_guard.hpp"
#include "orvanta/docbase/process.hpp"
#include "tables/tesseract_ocr.hpp"
#include "textlayer/page_assembly.hpp"
#include "textlayer/paragraphs.hpp"

using namespace orvanta;
using namespace orvanta::pagemind;
using Guard = orvanta::pagemind::testing::EnvGuard;

namespace {

const char* FODT_HEAD = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:font-face-decls>
  <style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'" style:font-family-generic="roman"/>
  <style:font-face style:name="Liberation Sans" svg:font-family="'Liberation Sans'" style:font-family-generic="swiss"/>
 </office:font-face-decls>
 <office:styles>
  <style:default-style style:family="paragraph"><style:text-properties style:font-name="Liberation Serif" fo:font-size="11pt" fo:language="ru" fo:country="RU"/></style:default-style>
 </office:styles>
 <office:automatic-styles>
  <style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2cm" fo:margin-right="2cm"/></style:page-layout>
  <style:style style:name="H1" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.4cm"/><style:text-properties style:font-name="Liberation Sans" fo:font-size="18pt" fo:font-weight="bold"/></style:style>
  <style:style style:name="H2" style:family="paragraph"><style:paragraph-properties fo:margin-top="0.4cm" fo:margin-bottom="0.2cm"/><style:text-properties style:font-name="Liberation Sans" fo:font-size="14pt" fo:font-weight="bold"/></style:style>
  <style:style style:name="PI" style:family="paragraph"><style:text-properties fo:font-style="italic"/></style:style>
  <style:style style:name="PB" style:family="paragraph"><style:text-properties fo:font-weight="bold"/></style:style>
  <style:style style:name="PJ" style:family="paragraph"><style:paragraph-properties fo:text-align="justify"/></style:style>
  <style:style style:name="Sect2" style:family="section"><style:section-properties><style:columns fo:column-count="2" fo:column-gap="1cm"/></style:section-properties></style:style>
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/></office:master-styles>
 <office:body><office:text>
)";
const char* FODT_TAIL = "</office:text></office:body></office:document>\n";

const char* ONE_COLUMN = R"(
  <text:p text:style-name="H1">Отчёт о работе отдела</text:p>
  <text:p>Отдел выполнил все задачи первого квартала.</text:p>
  <text:p>Новые заказы поступили от трёх клиентов.</text:p>
  <text:p text:style-name="H2">Планы на второй квартал</text:p>
  <text:p text:style-name="PI">Подготовить каталог к выставке в мае.</text:p>
  <text:p text:style-name="PB">Срок сдачи отчёта — 15 июня.</text:p>
  <text:p>Ответственный: Иванов П. С.</text:p>
)";

std::string article_body() {
  const std::string para =
      "Городская библиотека открыла после ремонта новый читальный зал, в котором разместились справочные издания, "
      "периодика и компьютеры для посетителей. Зал работает ежедневно, кроме понедельника, с десяти утра до восьми "
      "вечера. ";
  std::string out = R"(<text:p text:style-name="H1">Новости района</text:p><text:section text:style-name="Sect2" text:name="S1">)";
  for (int i = 0; i < 7; ++i) out += "<text:p text:style-name=\"PJ\">" + para + para + "</text:p>";
  out += "</text:section>";
  return out;
}

const char* LOOKALIKE = R"(
  <text:p>Настоящим сooбщаем, чтo пoставка тoваров пo дoговору будет выпoлнена в пoлном oбъёме в согласoванные стoронами срoки.</text:p>
  <text:p>Все сoпроводительные дoкументы будут переданы пoкупателю вместе с грузoм, а счёт oплачен в течение пяти дней.</text:p>
  <text:p>Прoсим пoдтвердить пoлучение настoящего письма и сooбщить oтветственное лицo.</text:p>
)";

const char* INVOICE_HTML = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Счёт</title>
<style>body{font-family:'Liberation Sans';font-size:11pt}</style></head>
<body>
<p><b>Счёт № 17 от 01.02.2025</b></p>
<p>Поставщик: ООО «Север», г. Тверь</p>
<p>Покупатель: АО «Восток», г. Москва</p>
<table width="100%" border="1" cellspacing="0" cellpadding="4">
<tr><td>№</td><td>Товар</td><td>Количество</td><td>Цена</td><td>Сумма</td></tr>
<tr><td>1</td><td>Болт стальной</td><td>100</td><td>5,00</td><td>500,00</td></tr>
<tr><td>2</td><td>Гайка латунная</td><td>200</td><td>3,00</td><td>600,00</td></tr>
<tr><td>3</td><td>Шайба медная</td><td>300</td><td>2,00</td><td>600,00</td></tr>
</table>
<p>Итого к оплате: 1700,00 руб.</p>
</body></html>
)";

// A TORG-12-like waybill: a ruled form with merged header cells.
const char* WAYBILL_HTML = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>ТОРГ-12</title>
<style>body{font-family:'Liberation Sans';font-size:9pt}</style></head>
<body>
<p>Грузоотправитель: ООО «Север», г. Тверь, ул. Советская, д. 1</p>
<p align="center"><b>ТОВАРНАЯ НАКЛАДНАЯ</b></p>
<table width="100%" border="1" cellspacing="0" cellpadding="3">
<colgroup><col width="6%"><col width="20%"><col width="8%"><col width="14%"><col width="10%"><col width="12%"><col width="14%"><col width="16%"></colgroup>
<tr><td rowspan="2" align="center"><b>Номер по порядку</b></td><td colspan="2" align="center"><b>Товар</b></td><td colspan="2" align="center"><b>Единица измерения</b></td><td rowspan="2" align="center"><b>Количество</b></td><td rowspan="2" align="center"><b>Цена</b></td><td rowspan="2" align="center"><b>Сумма</b></td></tr>
<tr><td align="center"><b>наименование</b></td><td align="center"><b>код</b></td><td align="center"><b>наименование</b></td><td align="center"><b>код по ОКЕИ</b></td></tr>
<tr><td>1</td><td>Труба стальная</td><td>1001</td><td>шт</td><td>796</td><td align="right">10</td><td align="right">1200,00</td><td align="right">12000,00</td></tr>
<tr><td>2</td><td>Провод медный</td><td>1002</td><td>м</td><td>006</td><td align="right">150</td><td align="right">35,50</td><td align="right">5325,00</td></tr>
<tr><td colspan="5" align="right"><b>Итого</b></td><td align="right">160</td><td></td><td align="right">17325,00</td></tr>
</table>
<p>Отпуск груза разрешил ____________</p>
</body></html>
)";

// Counts the pages the table detector asks Tesseract to read.
struct CountingOcr : TableOcrSource {
  TesseractTableOcr inner{"rus"};
  int calls = 0;
  std::optional<OcrData> of(const cv::Mat& document) override {
    ++calls;
    return inner.of(document);
  }
};

class OfficePages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new docbase::TempDir("textlayer-office");
    const auto& d = dir_->path();
    std::ofstream(d / "onecol.fodt") << FODT_HEAD << ONE_COLUMN << FODT_TAIL;
    std::ofstream(d / "article.fodt") << FODT_HEAD << article_body() << FODT_TAIL;
    std::ofstream(d / "lookalike.fodt") << FODT_HEAD << LOOKALIKE << FODT_TAIL;
    std::ofstream(d / "invoice.html") << INVOICE_HTML;
    std::ofstream(d / "waybill.html") << WAYBILL_HTML;
    auto convert = [&](const std::vector<std::string>& extra, const std::vector<std::string>& files) {
      if (auto why = ::orvanta::pagemind::testing::office_to_pdf_in(d, extra, files)) skip_reason_ = *why;
    };
    convert({}, {"onecol.fodt", "article.fodt", "lookalike.fodt"});
    convert({"--infilter=HTML (StarWriter)"}, {"invoice.html", "waybill.html"});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << "LibreOffice is not available: " << skip_reason_;
  }
  static std::unique_ptr<docbase::Doc> open(const std::string& name) {
    const auto path = dir_->path() / name;
    if (!std::filesystem::exists(path)) throw std::runtime_error("LibreOffice made no " + name);
    return docbase::open_pdf(path);
  }
  // The elements of a page the gates let through.
  static std::vector<Element> rebuild(docbase::Page& page, int* ocr_calls = nullptr) {
    EXPECT_TRUE(detail::textlayer_page_trusted(page, page.get_text(), false));
    CountingOcr ocr;
    auto out = _process_pdf_page_textlayer(page, &ocr);
    if (ocr_calls) *ocr_calls = ocr.calls;
    return out;
  }
  static std::vector<ParagraphPtr> paragraphs(const std::vector<Element>& els) {
    std::vector<ParagraphPtr> out;
    for (const auto& e : els)
      if (auto p = element_as<Paragraph>(e)) out.push_back(p);
    return out;
  }

  static docbase::TempDir* dir_;
  static std::string skip_reason_;
};

docbase::TempDir* OfficePages::dir_ = nullptr;
std::string OfficePages::skip_reason_;

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

}  // namespace

TEST_F(OfficePages, OneColumnHeadingsAndStyles) {
  auto doc = open("onecol.pdf");
  const auto paras = paragraphs(rebuild(doc->page(0)));
  ASSERT_EQ(paras.size(), 7u);
  struct Want {
    const char* text;
    double pt;
    bool bold, italic, heading;
    const char* font;
  };
  const Want want[] = {
      {"Отчёт о работе отдела", 18, true, false, true, "LiberationSans-Bold"},
      {"Отдел выполнил все задачи первого квартала.", 11, false, false, false, "LiberationSerif"},
      {"Новые заказы поступили от трёх клиентов.", 11, false, false, false, "LiberationSerif"},
      {"Планы на второй квартал", 14, true, false, false, "LiberationSans-Bold"},  // 14 < 1.3 x 11,
      {"Подготовить каталог к выставке в мае.", 11, false, true, false, "LiberationSerif-Italic"},
      {"Срок сдачи отчёта — 15 июня.", 11, true, false, false, "LiberationSerif-Bold"},
      {"Ответственный: Иванов П. С.", 11, false, false, false, "LiberationSerif"},
  };
  for (size_t i = 0; i < paras.size(); ++i) {
    const auto& p = *paras[i];
    EXPECT_EQ(p.text, want[i].text);
    EXPECT_EQ(p.font_pt, want[i].pt) << p.text;
    EXPECT_EQ(p.bold, want[i].bold) << p.text;
    EXPECT_EQ(p.italic, want[i].italic) << p.text;
    EXPECT_EQ(p.is_heading, want[i].heading) << p.text;
    EXPECT_EQ(p.font_name, want[i].font) << p.text;
    EXPECT_NEAR(p.left, 2 / 2.54 * 300, 3) << p.text;  // the 2 cm margin
    EXPECT_EQ(p.align, "left");
  }
}

TEST_F(OfficePages, TwoColumnsComeBackAsSeparateParagraphs) {
  auto doc = open("article.pdf");
  auto& page = doc->page(0);
  const auto els = rebuild(page);
  const auto paras = paragraphs(els);
  const int mid = static_cast<int>(page.rect().width() * 300 / 72 / 2);
  int left = 0, right = 0;
  ASSERT_FALSE(paras.empty());
  EXPECT_EQ(paras[0]->text, "Новости района");
  EXPECT_TRUE(paras[0]->is_heading);
  for (size_t i = 1; i < paras.size(); ++i) {
    const auto& p = *paras[i];
    EXPECT_FALSE(p.left < mid && p.right > mid) << "runs across the gutter: " << p.text;
    (p.right <= mid ? left : right) += 1;
    EXPECT_EQ(p.font_pt, 11.0);
    EXPECT_EQ(p.font_name, "LiberationSerif");
  }
  EXPECT_GT(left, 20);
  EXPECT_GT(right, 20);
  // The source text, line by line, in each column.
  std::string all;
  for (const auto& p : paras) all += p->text + "\n";
  EXPECT_TRUE(has(all, "Городская библиотека"));
  EXPECT_TRUE(has(all, "периодика"));
}

// The invoice's table is found on the rendering and read by Tesseract; it
// keeps its drawn borders, and the text-layer lines inside it are left to it.
TEST_F(OfficePages, InvoiceTable) {
  auto doc = open("invoice.pdf");
  int ocr_calls = 0;
  const auto els = rebuild(doc->page(0), &ocr_calls);
  EXPECT_EQ(ocr_calls, 1);
  TablePtr table;
  for (const auto& e : els)
    if (auto t = element_as<Table>(e)) table = t;
  ASSERT_TRUE(table);
  EXPECT_FALSE(table->borderless);
  EXPECT_GE(table->n_rows(), 4);
  EXPECT_GE(table->n_cols(), 4);
  std::string cells;
  for (const auto& r : table->rows)
    for (const auto& c : r) cells += c + "|";
  EXPECT_TRUE(has(cells, "Болт")) << cells;
  const auto paras = paragraphs(els);
  for (const auto& p : paras) EXPECT_FALSE(has(p->text, "Болт")) << p->text;
  ASSERT_EQ(paras.size(), 4u);
  EXPECT_EQ(paras[0]->text, "Счёт № 17 от 01.02.2025");
  EXPECT_TRUE(paras[0]->bold);
  EXPECT_EQ(paras[0]->font_name, "LiberationSans-Bold");
  EXPECT_EQ(paras[1]->text, "Поставщик: ООО «Север», г. Тверь");
  EXPECT_EQ(paras[3]->text, "Итого к оплате: 1700,00 руб.");
  // Reading order puts the table between the buyer line and the total.
  EXPECT_EQ(kind_of(els[3]), "table");
  // The same lines in pixels, ready for the cell filling: the goods line lies
  // inside the table's box.
  const auto items = _textlayer_lines_px(doc->page(0), 300 / 72.0);
  const auto box = *table->bbox;
  bool found = false;
  for (const auto& it : items) {
    if (it.text != "Болт стальной") continue;
    found = true;
    const double cx = (it.box[0] + it.box[2]) / 2, cy = (it.box[1] + it.box[3]) / 2;
    EXPECT_TRUE(box[0] <= cx && cx <= box[2] && box[1] <= cy && cy <= box[3]);
  }
  EXPECT_TRUE(found);
}

// A ruled form is rebuilt as one exact form table without a rendering or OCR;
// with the form builder switched off the same page takes the table road.
TEST_F(OfficePages, RuledFormTakesTheFormRoad) {
  auto doc = open("waybill.pdf");
  int ocr_calls = 0;
  auto els = rebuild(doc->page(0), &ocr_calls);
  int forms = 0, tables = 0;
  for (const auto& e : els) forms += kind_of(e) == "form_table", tables += kind_of(e) == "table";
  EXPECT_EQ(forms, 1);
  EXPECT_EQ(tables, 0);
  EXPECT_EQ(ocr_calls, 0);
  const auto paras = paragraphs(els);
  ASSERT_FALSE(paras.empty());
  EXPECT_EQ(paras[0]->text, "Грузоотправитель: ООО «Север», г. Тверь, ул. Советская, д. 1");

  Guard g("ORVANTA_NOFORMTABLE", "1");
  els = rebuild(doc->page(0), &ocr_calls);
  forms = 0;
  for (const auto& e : els) forms += kind_of(e) == "form_table";
  EXPECT_EQ(forms, 0);
  EXPECT_EQ(ocr_calls, 1);
}

TEST_F(OfficePages, LatinLookalikesAreRefused) {
  auto doc = open("lookalike.pdf");
  auto& page = doc->page(0);
  EXPECT_FALSE(detail::textlayer_page_trusted(page, page.get_text(), false));
}
