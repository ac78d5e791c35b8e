// Forms made by an office suite: a TORG-12-like waybill (HTML with merged
// header cells) and a questionnaire inside a page frame (flat ODT), turned
// into PDF by LibreOffice when the suite first runs.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "../support/office_pdf.hpp"
#include "forms/form_table.hpp"
#include "orvanta/docbase/process.hpp"

using namespace orvanta;
using namespace orvanta::pagemind;

namespace {

// The tests check how page geometry and text become a form table. SetUpTestSuite writes the three
// sources below into one shared folder and converts them; each test then opens one PDF by name,
// asks detect_form_grid for the bare grid of page 0, and passes the same page to
// _form_table_from_page for cells with text, fonts and borders. Expectations mostly compare cells
// with one another, looked up by their text, instead of fixing row and column numbers. Two
// documents must yield a form, while the framed letter must yield a grid but no form. When the
// conversion reports a problem, SetUp skips the tests.
const char* WAYBILL_HTML = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>ТОРГ-12</title>
<style>body{font-family:'Liberation Sans';font-size:9pt}</style></head>
<body>
<p>Грузоотправитель: ООО «Север», г. Тверь, ул. Советская, д. 1</p>
<p>Грузополучатель: АО «Восток», г. Москва, ул. Ленина, д. 5</p>
<table width="50%" align="center" border="1" cellspacing="0" cellpadding="2">
<tr><td align="center">Номер документа</td><td align="center">Дата составления</td></tr>
<tr><td align="center">17</td><td align="center">01.02.2025</td></tr>
</table>
<p align="center"><b>ТОВАРНАЯ НАКЛАДНАЯ</b></p>
<table width="100%" border="1" cellspacing="0" cellpadding="3">
<colgroup><col width="6%"><col width="20%"><col width="8%"><col width="14%"><col width="10%"><col width="12%"><col width="14%"><col width="16%"></colgroup>
<tr><td rowspan="2" align="center"><b>Номер по порядку</b></td><td colspan="2" align="center"><b>Товар</b></td><td colspan="2" align="center"><b>Единица измерения</b></td><td rowspan="2" align="center"><b>Количество</b></td><td rowspan="2" align="center"><b>Цена</b></td><td rowspan="2" align="center"><b>Сумма</b></td></tr>
<tr><td align="center"><b>наименование</b></td><td align="center"><b>код</b></td><td align="center"><b>наименование</b></td><td align="center"><b>код по ОКЕИ</b></td></tr>
<tr><td>1</td><td>Труба стальная</td><td>1001</td><td>шт</td><td>796</td><td align="right">10</td><td align="right">1200,00</td><td align="right">12000,00</td></tr>
<tr><td>2</td><td>Провод медный</td><td>1002</td><td>м</td><td>006</td><td align="right">150</td><td align="right">35,50</td><td align="right">5325,00</td></tr>
<tr><td>3</td><td><i>Кабель силовой</i></td><td>1003</td><td>м</td><td>006</td><td align="right">40</td><td align="right">80,00</td><td align="right">3200,00</td></tr>
<tr><td colspan="5" align="right"><b>Итого</b></td><td align="right">200</td><td></td><td align="right">20525,00</td></tr>
</table>
<p>Отпуск груза разрешил ____________ Главный бухгалтер ____________</p>
</body></html>
)";

// The page border comes from the page layout, so it encloses the body text as well as both tables.
// Inside it the text area is 16.5 cm wide (21 minus margins of 2 and 1.5 and padding of 0.5 on
// each side), and the centred 15 cm tables leave a strip on either side that joins the text areas
// above and below. The 8 cm margin above the last paragraph sets the signature line well apart
// from the second table.
const char* QUESTIONNAIRE_FODT = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:font-face-decls>
  <style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'" style:font-family-generic="roman"/>
 </office:font-face-decls>
 <office:styles>
  <style:default-style style:family="paragraph"><style:text-properties style:font-name="Liberation Serif" fo:font-size="11pt" fo:language="ru" fo:country="RU"/></style:default-style>
 </office:styles>
 <office:automatic-styles>
  <style:page-layout style:name="pm1">
   <style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="1.5cm" fo:margin-bottom="1.5cm" fo:margin-left="2cm" fo:margin-right="1.5cm" fo:border="0.5pt solid #000000" fo:padding="0.5cm"/>
  </style:page-layout>
  <style:style style:name="Tbl" style:family="table"><style:table-properties style:width="15cm" table:align="center" fo:margin-top="0.2cm" fo:margin-bottom="0.4cm"/></style:style>
  <style:style style:name="Cell" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #000000" fo:padding="0.1cm"/></style:style>
  <style:style style:name="PBold" style:family="paragraph"><style:text-properties fo:font-weight="bold"/></style:style>
  <style:style style:name="PTitle" style:family="paragraph"><style:paragraph-properties fo:text-align="center" fo:margin-top="1cm" fo:margin-bottom="1cm"/><style:text-properties fo:font-size="16pt" fo:font-weight="bold"/></style:style>
  <style:style style:name="PQ" style:family="paragraph"><style:paragraph-properties fo:margin-top="0.6cm"/></style:style>
  <style:style style:name="PSign" style:family="paragraph"><style:paragraph-properties fo:margin-top="8cm"/><style:text-properties fo:font-style="italic"/></style:style>
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/></office:master-styles>
 <office:body><office:text>
  <text:p text:style-name="PTitle">АНКЕТА УЧАСТНИКА</text:p>
  <text:p text:style-name="PQ">1. Укажите ваши данные:</text:p>
  <table:table table:name="T1" table:style-name="Tbl"><table:table-column table:number-columns-repeated="3"/>
   <table:table-row><table:table-cell table:style-name="Cell"><text:p text:style-name="PBold">Фамилия</text:p></table:table-cell><table:table-cell table:style-name="Cell"><text:p text:style-name="PBold">Имя</text:p></table:table-cell><table:table-cell table:style-name="Cell"><text:p text:style-name="PBold">Отчество</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell table:style-name="Cell"><text:p>Иванов</text:p></table:table-cell><table:table-cell table:style-name="Cell"><text:p>Пётр</text:p></table:table-cell><table:table-cell table:style-name="Cell"><text:p>Сергеевич</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell table:style-name="Cell"><text:p>Дата рождения</text:p></table:table-cell><table:table-cell table:style-name="Cell" table:number-columns-spanned="2"><text:p>12.03.1985</text:p></table:table-cell><table:covered-table-cell/></table:table-row>
  </table:table>
  <text:p text:style-name="PQ">2. Контактная информация:</text:p>
  <table:table table:name="T2" table:style-name="Tbl"><table:table-column table:number-columns-repeated="3"/>
   <table:table-row><table:table-cell table:style-name="Cell"><text:p>Телефон</text:p></table:table-cell><table:table-cell table:style-name="Cell"><text:p>+7 900 123-45-67</text:p></table:table-cell><table:table-cell table:style-name="Cell"><text:p>мобильный</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell table:style-name="Cell"><text:p>Город</text:p></table:table-cell><table:table-cell table:style-name="Cell"><text:p>Тверь</text:p></table:table-cell><table:table-cell table:style-name="Cell"><text:p>—</text:p></table:table-cell></table:table-row>
  </table:table>
  <text:p text:style-name="PSign">Подпись участника и дата заполнения</text:p>
 </office:text></office:body>
</office:document>
)";

// Uses the same page frame and cell style as the questionnaire, so the ruled lines alone look like
// a form. The difference is the content: a single three-cell row followed by four long paragraphs
// of running text. Shortening those paragraphs would weaken the contrast that the refusal test
// depends on.
const char* FRAMED_LETTER_FODT = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:font-face-decls>
  <style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'" style:font-family-generic="roman"/>
 </office:font-face-decls>
 <office:styles>
  <style:default-style style:family="paragraph"><style:text-properties style:font-name="Liberation Serif" fo:font-size="11pt" fo:language="ru" fo:country="RU"/></style:default-style>
 </office:styles>
 <office:automatic-styles>
  <style:page-layout style:name="pm1">
   <style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="1.5cm" fo:margin-bottom="1.5cm" fo:margin-left="2cm" fo:margin-right="1.5cm" fo:border="0.5pt solid #000000" fo:padding="0.5cm"/>
  </style:page-layout>
  <style:style style:name="Tbl" style:family="table"><style:table-properties style:width="15cm" table:align="center" fo:margin-top="0.2cm" fo:margin-bottom="0.4cm"/></style:style>
  <style:style style:name="Cell" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #000000" fo:padding="0.1cm"/></style:style>
  <style:style style:name="PBold" style:family="paragraph"><style:text-properties fo:font-weight="bold"/></style:style>
  <style:style style:name="PTitle" style:family="paragraph"><style:paragraph-properties fo:text-align="center" fo:margin-top="1cm" fo:margin-bottom="1cm"/><style:text-properties fo:font-size="16pt" fo:font-weight="bold"/></style:style>
  <style:style style:name="PQ" style:family="paragraph"><style:paragraph-properties fo:margin-top="0.6cm"/></style:style>
  <style:style style:name="PSign" style:family="paragraph"><style:paragraph-properties fo:margin-top="1cm"/><style:text-properties fo:font-style="italic"/></style:style>
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/></office:master-styles>
 <office:body><office:text>
  <text:p text:style-name="PTitle">ПИСЬМО</text:p>
  <table:table table:name="T1" table:style-name="Tbl"><table:table-column table:number-columns-repeated="3"/>
   <table:table-row><table:table-cell table:style-name="Cell"><text:p>Исх. № 17</text:p></table:table-cell><table:table-cell table:style-name="Cell"><text:p>01.02.2025</text:p></table:table-cell><table:table-cell table:style-name="Cell"><text:p>г. Тверь</text:p></table:table-cell></table:table-row>
  </table:table>
  <text:p>Настоящим письмом сообщаем, что поставка товаров по договору будет выполнена в полном объёме в согласованные сторонами сроки, а все сопроводительные документы будут переданы покупателю вместе с грузом. Настоящим письмом сообщаем, что поставка товаров по договору будет выполнена в полном объёме в согласованные сторонами сроки, а все сопроводительные документы будут переданы покупателю вместе с грузом. Настоящим письмом сообщаем, что поставка товаров по договору будет выполнена в полном объёме в согласованные сторонами сроки, а все сопроводительные документы будут переданы покупателю вместе с грузом. </text:p>
  <text:p>Настоящим письмом сообщаем, что поставка товаров по договору будет выполнена в полном объёме в согласованные сторонами сроки, а все сопроводительные документы будут переданы покупателю вместе с грузом. Настоящим письмом сообщаем, что поставка товаров по договору будет выполнена в полном объёме в согласованные сторонами сроки, а все сопроводительные документы будут переданы покупателю вместе с грузом. Настоящим письмом сообщаем, что поставка товаров по договору будет выполнена в полном объёме в согласованные сторонами сроки, а все сопроводительные документы будут переданы покупателю вместе с грузом. </text:p>
  <text:p>Настоящим письмом сообщаем, что поставка товаров по договору будет выполнена в полном объёме в согласованные сторонами сроки, а все сопроводительные документы будут переданы покупателю вместе с грузом. Настоящим письмом сообщаем, что поставка товаров по договору будет выполнена в полном объёме в согласованные сторонами сроки, а все сопроводительные документы будут переданы покупателю вместе с грузом. Настоящим письмом сообщаем, что поставка товаров по договору будет выполнена в полном объёме в согласованные сторонами сроки, а все сопроводительные документы будут переданы покупателю вместе с грузом. </text:p>
  <text:p>Настоящим письмом сообщаем, что поставка товаров по договору будет выполнена в полном объёме в согласованные сторонами сроки, а все сопроводительные документы будут переданы покупателю вместе с грузом. Настоящим письмом сообщаем, что поставка товаров по договору будет выполнена в полном объёме в согласованные сторонами сроки, а все сопроводительные документы будут переданы покупателю вместе с грузом. Настоящим письмом сообщаем, что поставка товаров по договору будет выполнена в полном объёме в согласованные сторонами сроки, а все сопроводительные документы будут переданы покупателю вместе с грузом. </text:p>
  <text:p text:style-name="PSign">Директор</text:p>
</office:text></office:body>
</office:document>
)";

// The PDFs, made once for the suite in a private folder.
class OfficeForms : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the slow conversion is shared by the tests.
  // Its results have to live in static members, because gtest builds a fresh fixture object for
  // each test.
  static void SetUpTestSuite() {
    dir_ = new docbase::TempDir("forms-office");
    const auto& d = dir_->path();
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete on disk before the converter starts. The base names matter too: waybill.html is
    // later opened as waybill.pdf.
    std::ofstream(d / "waybill.html") << WAYBILL_HTML;
    std::ofstream(d / "questionnaire.fodt") << QUESTIONNAIRE_FODT;
    std::ofstream(d / "letter.fodt") << FRAMED_LETTER_FODT;
    auto convert = [&](const std::vector<std::string>& extra, const std::vector<std::string>& files) {
      // A returned value is a reason for failure and an empty result leaves skip_reason_ alone, so
      // a later success does not erase an earlier failure. If both calls fail, the second reason
      // replaces the first. Either one skips the whole suite, including tests whose own PDF was
      // made.
      if (auto why = ::orvanta::pagemind::testing::office_to_pdf_in(d, extra, files)) skip_reason_ = *why;
    };
    // The HTML file is converted in a call of its own because the import filter applies to that
    // call's files. This filter loads HTML as a Writer text document; the flat ODT files are
    // passed without an extra option.
    convert({"--infilter=HTML (StarWriter)"}, {"waybill.html"});
    convert({}, {"questionnaire.fodt", "letter.fodt"});
  }
  // Runs after the last test, when the documents held in the tests' local variables are already
  // gone. The suite owns the raw pointer, so this is its one release.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Skipping here keeps the test body from running, so a machine without LibreOffice reports
  // skipped tests instead of failures.
  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << "LibreOffice is not available: " << skip_reason_;
  }

  // The caller owns the document and keeps it in a local variable while it uses the page reference
  // taken from it. The existence check covers a conversion that gave no reason yet left no file:
  // the exception fails the test and names the missing PDF.
  static std::unique_ptr<docbase::Doc> open(const std::string& name) {
    const auto path = dir_->path() / name;
    if (!std::filesystem::exists(path)) throw std::runtime_error("LibreOffice made no " + name);
    return docbase::open_pdf(path);
  }

  static docbase::TempDir* dir_;
  // Empty means that no conversion has reported a problem; SetUp relies on that.
  static std::string skip_reason_;
};

docbase::TempDir* OfficeForms::dir_ = nullptr;
std::string OfficeForms::skip_reason_;

// Compares the whole cell text, with wrapped lines joined by a newline, and returns the first
// match in cell order or null. The pointer refers into f.cells, so it is valid only while the form
// lives and its cells are not changed. Exact comparison keeps "1200,00" apart from "12000,00".
const FormCell* with_text(const FormTable& f, const std::string& t) {
  for (const auto& c : f.cells)
    if (c.text == t) return &c;
  return nullptr;
}

// The cell whose lines include this text.
const FormCell* with_line(const FormTable& f, const std::string& t) {
  // Looks at single lines, so a cell is found even when it holds more text. "Номер по" finds the
  // cell whose full text is "Номер по\nпорядку", which with_text would miss. Each line must still
  // match completely.
  for (const auto& c : f.cells)
    for (const auto& l : c.lines)
      if (l.text == t) return &c;
  return nullptr;
}

// True only for a fully ruled cell. A false result does not mean borderless, since one missing
// side is enough, so the tests check the separate flags where they expect no borders.
bool all_sides(const FormCell& c) { return c.top && c.right && c.bottom && c.left; }

}  // namespace

// Checks the raw geometry first and the filled table second, so a failure shows whether the lines
// or the text assignment went wrong.
TEST_F(OfficeForms, WaybillGridWithMergedHeaderCells) {
  auto doc = open("waybill.pdf");
  docbase::Page& page = doc->page(0);
  const auto geo = ruleframe::detect_form_grid(page);
  ASSERT_TRUE(geo);
  // The goods table has eight columns. This is a lower bound because the centred half-width table
  // above shares the grid, and its edges need not fall on the goods columns.
  EXPECT_GE(geo->ncol(), 8);
  // Cells spanning two rows (the rowspan headers) and several columns exist.
  size_t tall = 0, wide = 0;
  for (const auto& c : geo->cells) {
    // Row and column ranges include both ends, so a cell covers more than one row exactly when r1
    // is greater than r0. Each comparison adds 0 or 1 to the count.
    tall += c.r1 > c.r0;
    wide += c.c1 > c.c0;
  }
  // Four headers have a rowspan of 2: the ordinal number, quantity, price and sum. Three cells
  // have a colspan: the two group headers and the total label. Lower bounds leave room for merged
  // cells elsewhere in the grid.
  EXPECT_GE(tall, 4u);
  EXPECT_GE(wide, 3u);

  // The scale is about 4.17, the ratio of 300 dots per inch to the 72 points per inch of PDF. Font
  // sizes are still expected in points, as the check for 9.0 below shows.
  auto [form, free] = _form_table_from_page(page, 300.0 / 72);
  ASSERT_TRUE(form);
  EXPECT_TRUE(free.empty());

  // "Товар" spans the columns of its two sub-headers, one row above them.
  const FormCell* goods = with_text(*form, "Товар");
  // This text occurs twice in the header, under the goods group and under the unit group. The
  // lookup returns the first match, so the checks below depend on the goods header coming earlier
  // in cell order.
  const FormCell* name = with_text(*form, "наименование");
  const FormCell* code = with_text(*form, "код");
  // A fatal assertion, because the next lines dereference all three pointers.
  ASSERT_TRUE(goods && name && code);
  EXPECT_EQ(goods->c0, name->c0);
  EXPECT_EQ(goods->c1, code->c1);
  // As r1 is the last row covered, the next row is r1 + 1: a group header on row 5 puts its
  // sub-headers on row 6.
  EXPECT_EQ(name->r0, goods->r1 + 1);
  EXPECT_TRUE(goods->bold);
  EXPECT_TRUE(all_sides(*goods));

  // A two-row header keeps its two visual lines.
  const FormCell* number = with_line(*form, "Номер по");
  // The source has no line break here. The text wraps because its column is only 6% wide, so
  // changing the width, font or size in the HTML can move the break and make this lookup return
  // null.
  ASSERT_TRUE(number);
  EXPECT_EQ(number->r1, number->r0 + 1);
  // Must be fatal, since the next line indexes the second element.
  ASSERT_EQ(number->lines.size(), 2u);
  EXPECT_EQ(number->lines[1].text, "порядку");
  EXPECT_EQ(number->text, "Номер по\nпорядку");
  EXPECT_EQ(number->lines[0].align, "center");

  // Goods rows: text, fonts, alignment.
  const FormCell* pipe = with_text(*form, "Труба стальная");
  const FormCell* cable = with_text(*form, "Кабель силовой");
  ASSERT_TRUE(pipe && cable);
  EXPECT_EQ(pipe->font_pt, 9.0);
  // Searches for part of the name because fonts embedded in a PDF may carry a subset prefix and a
  // style suffix around the family name.
  EXPECT_NE(pipe->font_name.find("Liberation"), std::string::npos) << pipe->font_name;
  EXPECT_FALSE(pipe->bold || pipe->italic);
  EXPECT_TRUE(cable->italic);
  EXPECT_EQ(pipe->c0, name->c0);
  const FormCell* sum = with_text(*form, "12000,00");
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->align, "right");
  // Sharing a row with the pipe's name shows that the amount was assigned to the right goods line.
  EXPECT_EQ(sum->r0, pipe->r0);

  // "Итого" spans the five columns from the first to the unit code.
  const FormCell* total = with_text(*form, "Итого");
  // Whole-text comparison makes this the ordinal of the first goods row; "17" and "1001" do not
  // match.
  const FormCell* first = with_text(*form, "1");
  const FormCell* okei = with_text(*form, "796");
  ASSERT_TRUE(total && first && okei);
  EXPECT_EQ(total->c0, first->c0);
  // The unit code 796 stands in the fifth goods column, so a colspan of 5 starting at the first
  // column must end where that cell ends.
  EXPECT_EQ(total->c1, okei->c1);
  EXPECT_TRUE(total->bold);
  EXPECT_EQ(total->align, "right");

  // The document-number table folds into the same grid; the title between
  // the tables is a cell of its own; the lines above the grid are not in it.
  EXPECT_TRUE(with_text(*form, "Номер документа"));
  EXPECT_TRUE(with_text(*form, "01.02.2025"));
  const FormCell* title = with_text(*form, "ТОВАРНАЯ НАКЛАДНАЯ");
  // The title is a paragraph outside both tables, yet it must come back as a cell because it lies
  // between two ruled areas of one grid.
  ASSERT_TRUE(title);
  EXPECT_TRUE(title->bold);
  // Searches inside each text instead of comparing it whole, so the sender line would be noticed
  // even if it were merged into a longer cell.
  for (const auto& c : form->cells) EXPECT_EQ(c.text.find("Грузоотправитель"), std::string::npos);
}

TEST_F(OfficeForms, QuestionnaireInAPageFrame) {
  auto doc = open("questionnaire.pdf");
  docbase::Page& page = doc->page(0);
  const auto geo = ruleframe::detect_form_grid(page);
  ASSERT_TRUE(geo);
  // The frame is the grid's outline: it spans most of the sheet.
  const auto box = geo->bbox();
  // The box holds left, top, right and bottom. The frame follows the page margins: 17.5 of 21 cm
  // is about 0.83 of the width, and 26.7 of 29.7 cm is about 0.90 of the height. The width has
  // little room to spare; side margins adding up to 4.2 cm or more would fail.
  EXPECT_GT(box[2] - box[0], 0.8 * page.rect().width());
  EXPECT_GT(box[3] - box[1], 0.8 * page.rect().height());
  // The ring between the frame and the tables is one group of several cells.
  std::map<int, int> per_gid;
  // Cells with the same gid belong to one region. An area that surrounds tables is not a
  // rectangle, so it takes several rectangular cells to cover it. A new key starts at zero, so the
  // increment counts from one.
  for (const auto& c : geo->cells) ++per_gid[c.gid];
  int most = 0;
  for (const auto& [gid, n] : per_gid) most = std::max(most, n);
  // If no cells were grouped, the largest count would be 1.
  EXPECT_GE(most, 3);

  auto [form, free] = _form_table_from_page(page, 300.0 / 72);
  ASSERT_TRUE(form);
  EXPECT_TRUE(free.empty());

  // The text of the frame comes back as borderless cells, line by line with
  // its own format.
  const FormCell* heading = with_line(*form, "АНКЕТА УЧАСТНИКА");
  // Found by line, because the heading may share its cell with the first question.
  ASSERT_TRUE(heading);
  EXPECT_FALSE(heading->top || heading->right || heading->bottom || heading->left);
  // The heading stands above the first question in the same grid row and
  // comes first.
  EXPECT_EQ(heading->lines.front().text, "АНКЕТА УЧАСТНИКА");
  for (const auto& l : heading->lines) {
    // Formats are checked per line because neighbours in the same cell may differ: the title is 16
    // pt bold, while the question uses the default 11 pt. The lookup above already proved that at
    // least one line passes this filter, so the loop cannot succeed by checking nothing.
    if (l.text != "АНКЕТА УЧАСТНИКА") continue;
    EXPECT_TRUE(l.bold);
    EXPECT_EQ(l.font_pt, 16.0);
    EXPECT_NE(l.font_name.find("LiberationSerif"), std::string::npos) << l.font_name;
  }
  EXPECT_TRUE(with_line(*form, "1. Укажите ваши данные:"));
  EXPECT_TRUE(with_line(*form, "2. Контактная информация:"));
  const FormCell* sign = with_text(*form, "Подпись участника и дата заполнения");
  // Found by whole text, which also proves that the signature line shares its cell with no other
  // text.
  ASSERT_TRUE(sign);
  EXPECT_TRUE(sign->italic);
  EXPECT_FALSE(sign->top || sign->left);

  // The answer tables are ruled cells.
  const FormCell* surname = with_text(*form, "Фамилия");
  const FormCell* ivanov = with_text(*form, "Иванов");
  const FormCell* born = with_text(*form, "12.03.1985");
  const FormCell* patronymic = with_text(*form, "Отчество");
  ASSERT_TRUE(surname && ivanov && born && patronymic);
  EXPECT_TRUE(surname->bold);
  EXPECT_FALSE(ivanov->bold);
  EXPECT_TRUE(all_sides(*surname) && all_sides(*born));
  // The surname value must sit directly below its header, with no grid row in between.
  EXPECT_EQ(ivanov->r0, surname->r0 + 1);
  // The birth date spans two columns, so it must end under the patronymic header, the third
  // column, and start at least one column earlier.
  EXPECT_EQ(born->c1, patronymic->c1);
  EXPECT_GT(born->c1, born->c0);
  EXPECT_TRUE(with_text(*form, "+7 900 123-45-67"));
}

// A grid alone must not be enough to make a form; the amount and kind of text inside the frame
// count as well.
TEST_F(OfficeForms, ProseInsideAPageFrameIsRefused) {
  auto doc = open("letter.pdf");
  docbase::Page& page = doc->page(0);
  // The frame and the small table make a grid, but the frame holds a letter.
  ASSERT_TRUE(ruleframe::detect_form_grid(page));
  // The grid was asserted just before, so an empty form here cannot be explained by missing lines.
  // The second result must be empty too, so a refused page hands nothing back through either
  // value.
  auto [form, free] = _form_table_from_page(page, 300.0 / 72);
  EXPECT_FALSE(form);
  EXPECT_TRUE(free.empty());
}
