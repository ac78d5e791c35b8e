// What LibreOffice shows of the OpenDocument text written from a document of
// line records (two text columns, a label/value grid, first-line indents, a
// list, merged cells with spans out of range, a table among many lines, a
// form's box of codes), measured on the PDF it makes, as the Word writer's tests measure theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../../../engine/pagemind/tests/positioned/page_fixtures.hpp"
#include "../../../engine/pagemind/tests/support/dense_page.hpp"
#include "../../../engine/pagemind/tests/support/office_pdf.hpp"
#include "../../../engine/pagemind/tests/support/pdf_rules.hpp"
#include "../../../engine/pagemind/tests/support/writers_check.hpp"
#include "odt_test_util.hpp"
#include "orvanta/docbase/pdf.hpp"
#include "orvanta/docbase/process.hpp"
#include "orvanta/layout/library_loader.hpp"
#include "orvanta/odt/odt.hpp"

using namespace orvanta;
namespace fs = std::filesystem;

namespace {

const pagemind::PagemindApi& real_api() {
  const char* bin = std::getenv("ORVANTA_BIN_DIR");
  return load_api<pagemind::PagemindApi>("pagemind", bin ? fs::path(bin) : fs::path());
}

// An empty first page of a scan at 300 dpi.
LayoutPage scan_page(int width_px, int height_px) {
  LayoutPage p;
  p.page_number = 1;
  p.width_px = width_px;
  p.height_px = height_px;
  p.dpi = 300;
  return p;
}

// A line of text read on the page at `top`, `height` px tall.
void add_line(LayoutPage& page, const std::string& text, int left, int right, int top, int height, double pt) {
  page.elements.push_back(pagemind::sizetest::line(text, left, top, right, top + height, pt));
}

}  // namespace

TEST(OdtOffice, RecordsDocumentAsLibreOfficeShowsIt) {
  using namespace pagemind::testing;
  const auto doc = make_writers_document();
  const std::vector<LayoutPage> pages(doc.pages.begin(), doc.pages.end() - 1);  // no over-long cell
  docbase::TempDir tmp("odt-layout");
  const auto odt = tmp.path() / "records.odt";
  odt::layout_to_odt(pages, odt.string(), real_api());

  // The three list items stand in lists; no span reaches past its table.
  const auto c = odt_test::read_member(odt.string(), "content.xml");
  EXPECT_EQ(odt_test::count(c, "<text:list "), 3u);
  EXPECT_EQ(odt_test::count(c, "number-rows-spanned"), 0u);
  EXPECT_EQ(odt_test::count(c, "number-columns-spanned=\"2\""), 1u);

  ASSERT_FALSE(office_to_pdf_in(tmp.path(), {}, {"records.odt"}));
  ASSERT_TRUE(fs::exists(tmp.path() / "records.pdf")) << "LibreOffice did not convert the document";
  EXPECT_TRUE(band_figures_hold(measure_pdf(real_api(), pages, truth_of(doc), tmp.path() / "records.pdf", tmp.path())));
}

// A one-page scan set densely (9.5-pt type, half-inch margins, a Letter
// sheet) is one page in LibreOffice: the sheet, its margins and the type come
// from the page.
TEST(OdtOffice, ADenseScanStaysOnePage) {
  using namespace pagemind::testing;
  docbase::TempDir tmp("odt-dense");
  odt::layout_to_odt({dense_letter_page()}, (tmp.path() / "dense.odt").string(), real_api());
  ASSERT_FALSE(office_to_pdf_in(tmp.path(), {}, {"dense.odt"}));
  ASSERT_TRUE(fs::exists(tmp.path() / "dense.pdf"));
  EXPECT_EQ(read_pdf_words(tmp.path() / "dense.pdf", tmp.path()).pages.size(), 1u);
}

// A form's goods table (fifteen narrow columns under headers of several
// lines, printed in small type down a landscape page) is one page in
// LibreOffice: set at the body size its header cells wrap word by word and
// its rows run onto a second page, so its cells are set smaller, as tight as
// they were printed.
TEST(OdtOffice, ADenseGoodsTableStaysOnItsPage) {
  using namespace pagemind::testing;
  LayoutPage p = scan_page(3508, 2480);
  auto t = std::make_shared<Table>();
  t->rows.push_back({"№ п/п", "Код товара/ работ, услуг", "Наименование товара (описание выполненных работ, оказанных услуг)",
                     "Единица измерения код", "условное обозначение", "Количество (объем)", "Цена (тариф) за единицу",
                     "Стоимость без налога", "В том числе сумма акциза", "Налоговая ставка",
                     "Сумма налога, предъявляемая покупателю", "Стоимость с налогом", "Страна происхождения код",
                     "краткое наименование", "Регистрационный номер декларации"});
  std::vector<double> row_edges{200, 406};
  for (int r = 1; r <= 12; ++r) {
    t->rows.push_back({std::to_string(r), "Т-0" + std::to_string(10 + r), "Папка-регистратор 75 мм", "796", "шт", "12",
                       "150,00", "1800,00", "без акциза", "20%", "360,00", "2160,00", "643", "Россия", "-"});
    row_edges.push_back(row_edges.back() + 100);
  }
  t->col_edges = std::vector<double>{118, 213, 363, 750, 951, 1181, 1391, 1552, 1756, 1899, 2092, 2328, 2532, 2809, 3067, 3390};
  t->row_edges = row_edges;
  t->bbox = BoxI{118, 200, 3390, static_cast<int>(row_edges.back())};
  p.elements.push_back(t);

  docbase::TempDir tmp("odt-goods");
  odt::layout_to_odt({p}, (tmp.path() / "goods.odt").string(), real_api());
  ASSERT_FALSE(office_to_pdf_in(tmp.path(), {}, {"goods.odt"}));
  ASSERT_TRUE(fs::exists(tmp.path() / "goods.pdf"));
  const auto info = docbase::run_process({"pdfinfo", (tmp.path() / "goods.pdf").string()});
  EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
}

// A list of dashes as the scan sets it (the mark, a space, the text; the
// item's next line under its text) keeps the white between each mark and its
// word in LibreOffice, and the item's next line starts where its text does.
TEST(OdtOffice, AListMarkStandsApartFromItsText) {
  using namespace pagemind::testing;
  LayoutPage p = scan_page(2480, 3508);
  auto line = [&](const char* text, int left, int right, int top) { add_line(p, text, left, right, top, 46, 11.0); };
  line("2.2. Заказчик обязан:", 298, 794, 1764);
  line("– Предоставить Исполнителю ключи от ворот и помещения охраны;", 449, 1934, 1836);
  line("– Оплачивать услуги в порядке и в сроки, указанные в разделе 3 настоящего", 449, 2300, 1893);
  line("договора;", 520, 721, 1960);
  line("– Не допускать на объект посторонних лиц без уведомления Исполнителя.", 449, 2069, 2006);

  docbase::TempDir tmp("odt-dashes");
  odt::layout_to_odt({p}, (tmp.path() / "dashes.odt").string(), real_api());
  ASSERT_FALSE(office_to_pdf_in(tmp.path(), {}, {"dashes.odt"}));
  ASSERT_TRUE(fs::exists(tmp.path() / "dashes.pdf"));
  const auto words = read_pdf_words(tmp.path() / "dashes.pdf", tmp.path()).words;
  auto word = [&](const std::string& t) {
    const auto w = std::find_if(words.begin(), words.end(), [&](const PdfWord& x) { return x.text == t; });
    EXPECT_NE(w, words.end()) << "no word " << t;
    return w == words.end() ? PdfWord{} : *w;
  };
  int dashes = 0;
  for (const char* first : {"Предоставить", "Оплачивать", "Не"}) {
    const PdfWord text = word(first);
    for (const PdfWord& w : words)
      if (w.text == "\u2013" && std::abs(w.y0 - text.y0) < 2) {
        ++dashes;
        EXPECT_GE(text.x0 - w.x1, 6.0) << first;  // points: two spaces or more
      }
  }
  EXPECT_EQ(dashes, 3);
  EXPECT_NEAR(word("договора;").x0, word("Оплачивать").x0, 1.5);
}

// A picture's caption framed under it as printed: LibreOffice rules no box
// round the frame (a text box takes its outline from its stroke, not from
// the frame's border, and a frame without one was printed boxed).
TEST(OdtOffice, APictureCaptionIsPrintedWithoutABox) {
  using namespace pagemind::testing;
  LayoutPage p = scan_page(1600, 1962);
  auto pic = std::make_shared<Picture>();
  pic->image = cv::Mat(1500, 700, CV_8UC3, cv::Scalar(200, 200, 200));
  pic->left = 80;
  pic->top = 60;
  p.elements.push_back(pic);
  auto line = [&](const std::string& text, int left, int right, int top, double pt) {
    add_line(p, text, left, right, top, static_cast<int>(pt * 4), pt);
  };
  // Running text beside the picture floats it; the caption stands under it.
  for (int k = 0; k < 24; ++k) line("the trees back towards the end of the garden", 830, 1540, 80 + 60 * k, 10);
  line("THEY TIP-TOED ALONG,", 285, 579, 1575, 6);
  for (int k = 0; k < 4; ++k) line("dasn't scratch it; and then my ear begun to itch; and next my back", 80, 1540, 1700 + 60 * k, 10);

  docbase::TempDir tmp("odt-caption");
  odt::layout_to_odt({p}, (tmp.path() / "caption.odt").string(), real_api());
  ASSERT_FALSE(office_to_pdf_in(tmp.path(), {}, {"caption.odt"}));
  ASSERT_TRUE(fs::exists(tmp.path() / "caption.pdf"));
  const auto words = read_pdf_words(tmp.path() / "caption.pdf", tmp.path()).words;
  const auto they = std::find_if(words.begin(), words.end(), [](const PdfWord& w) { return w.text == "THEY"; });
  ASSERT_NE(they, words.end());
  ASSERT_EQ(they->page, 0);
  // The page at 72 dpi, a pixel to a point, as grey levels.
  ASSERT_EQ(docbase::run_process({"pdftoppm", "-r", "72", "-gray", "-f", "1", "-l", "1", "-singlefile",
                                  (tmp.path() / "caption.pdf").string(), (tmp.path() / "page").string()})
                .exit_code,
            0);
  std::ifstream in(tmp.path() / "page.pgm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  std::vector<unsigned char> px(static_cast<size_t>(w) * h);
  in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
  ASSERT_EQ(magic, "P5");
  // Left of the centred caption, along its line, the frame's left edge would
  // stand: nothing is printed there.
  int dark = 0;
  for (int y = static_cast<int>(they->y0) - 1; y <= static_cast<int>(they->y1) + 1; ++y)
    for (int x = 0; x < static_cast<int>(they->x0) - 2; ++x)
      if (y >= 0 && y < h && x < w && px[static_cast<size_t>(y) * w + x] < 128) ++dark;
  EXPECT_EQ(dark, 0);
}

// A form's goods table whose cells were measured centred or set to the
// right stands so in LibreOffice, written by either writer: in one column a
// figure left, one centred and one at the right, and the total's caption at
// the right of its cell across two columns, left of the next column (the
// caption read into the span's second slot: the span's alignment is its
// first's).
TEST(OdtOffice, ATablesCellsStandWhereThePageSetsThem) {
  using namespace pagemind::testing;
  LayoutPage p = scan_page(2480, 3508);
  auto t = std::make_shared<Table>();
  t->rows = {{"Товар", "Код", "Количество"}, {"Бумага", "00101", "12"}, {"Папка", "00102", "34"},
             {"Скрепки", "00103", "56"}, {"", "Итого", "102"}};
  t->col_edges = std::vector<double>{200, 1000, 1500, 2200};
  t->row_edges = std::vector<double>{400, 460, 520, 580, 640, 700};
  t->bbox = BoxI{200, 400, 2200, 700};
  t->top = 400;
  t->h_spans = std::vector<Span>{{4, 0, 1}};
  t->cell_align = std::map<CellKey, std::string>{{{1, 2}, "center"}, {{3, 2}, "right"}, {{4, 0}, "right"}};
  p.elements.push_back(t);

  docbase::TempDir tmp("odt-cell-align");
  odt::layout_to_odt({p}, (tmp.path() / "cells-odt.odt").string(), real_api());
  real_api().layout_to_docx({p}, (tmp.path() / "cells-docx.docx").string());
  ASSERT_FALSE(office_to_pdf_in(tmp.path(), {}, {"cells-odt.odt", "cells-docx.docx"}));
  for (const char* name : {"cells-odt", "cells-docx"}) {
    const fs::path pdf = tmp.path() / (std::string(name) + ".pdf");
    ASSERT_TRUE(fs::exists(pdf)) << name;
    const auto words = read_pdf_words(pdf, tmp.path()).words;
    auto word = [&](const std::string& t) {
      const auto w = std::find_if(words.begin(), words.end(), [&](const PdfWord& x) { return x.text == t; });
      EXPECT_NE(w, words.end()) << name << ": no word " << t;
      return w == words.end() ? PdfWord{} : *w;
    };
    // The last column is about 2 in wide: a figure centred in it stands
    // some 70 pt right of one at its left, one at its right as far again.
    const PdfWord left = word("34"), centred = word("12"), right = word("56"), head = word("Количество");
    EXPECT_NEAR(left.x0, head.x0, 2.0) << name;
    EXPECT_GT(centred.x0 - left.x0, 40.0) << name;
    EXPECT_GT(right.x0 - centred.x0, 40.0) << name;
    // "Итого" ends near the right edge of its two columns: right of the
    // second column's text, just short of the third column's.
    const PdfWord total = word("Итого");
    EXPECT_GT(total.x0, word("00102").x0) << name;
    EXPECT_LT(total.x1, head.x0) << name;
    EXPECT_GT(total.x1, head.x0 - 20.0) << name;
  }
}

// A form's box of codes as recognised (a table of the labels and their
// codes, the labels' column unruled) at the right of its parties' lines
// stands so in LibreOffice, written by either writer: each code centred in
// a ruled cell, the cells stacked down the right of the page in the page's
// order, each label on its code's line, ending at the box's left rule and
// with no rule of its own; the parties' lines at the left, level with it.
TEST(OdtOffice, AFormsBoxOfCodesStandsAsPrinted) {
  using namespace pagemind::testing;
  LayoutPage p = scan_page(3508, 2481);
  const char* parties[] = {"Грузоотправитель ООО «Альфа», 123456, г. Москва, ул. Ленина, д. 1",
                           "Грузополучатель АО «Бета», 190000, г. Санкт-Петербург, Невский пр., д. 2",
                           "Поставщик ООО «Альфа», 123456, г. Москва, ул. Ленина, д. 1",
                           "Плательщик АО «Бета», 190000, г. Санкт-Петербург, Невский пр., д. 2"};
  for (int i = 0; i < 4; ++i) add_line(p, parties[i], 127, 1200, 333 + 52 * i, 31, 8.0);
  const std::vector<std::string> codes{"0330212", "12345678", "87654321", "11223344", "55667788"};
  auto t = std::make_shared<Table>();
  t->rows = {{"Форма по ОКУД", codes[0]}, {"по ОКПО", codes[1]}, {"по ОКПО", codes[2]},
             {"по ОКПО", codes[3]},       {"по ОКПО", codes[4]}, {"", ""}};
  t->col_edges = std::vector<double>{2766, 3063, 3389};
  t->row_edges = std::vector<double>{265, 318, 371, 424, 477, 530, 583};
  t->bbox = BoxI{2766, 265, 3389, 583};
  t->top = 265;
  t->font_pt = 8.0;
  t->unruled_cols = std::vector<int>{0};
  t->cell_align = std::map<CellKey, std::string>{};
  for (int r = 0; r < 5; ++r) (*t->cell_align)[{r, 0}] = "right", (*t->cell_align)[{r, 1}] = "center";
  p.elements.push_back(t);
  add_line(p, "ИНН/КПП грузополучателя 7802345678/780201001", 121, 907, 664, 31, 8.0);

  docbase::TempDir tmp("odt-codes");
  odt::layout_to_odt({p}, (tmp.path() / "codes-odt.odt").string(), real_api());
  real_api().layout_to_docx({p}, (tmp.path() / "codes-docx.docx").string());
  ASSERT_FALSE(office_to_pdf_in(tmp.path(), {}, {"codes-odt.odt", "codes-docx.docx"}));
  for (const char* name : {"codes-odt", "codes-docx"}) {
    SCOPED_TRACE(name);
    const fs::path pdf = tmp.path() / (std::string(name) + ".pdf");
    ASSERT_TRUE(fs::exists(pdf));
    const auto words = read_pdf_words(pdf, tmp.path()).words;
    auto doc = docbase::open_pdf(pdf);
    ASSERT_EQ(doc->page_count(), 1);
    docbase::Page& page = (*doc)[0];
    const double page_w = page.rect().width();
    const auto rules = vertical_rules(page);
    const auto drawings = page.get_drawings();
    auto all = [&](const std::string& text) {
      std::vector<PdfWord> out;
      for (const PdfWord& w : words)
        if (w.text == text) out.push_back(w);
      std::sort(out.begin(), out.end(), [](const PdfWord& a, const PdfWord& b) { return a.y0 < b.y0; });
      return out;
    };
    // The last word of each row's label.
    std::vector<PdfWord> labels = all("ОКУД");
    for (const PdfWord& w : all("ОКПО")) labels.push_back(w);
    ASSERT_EQ(labels.size(), codes.size());
    double last_y = -1;
    for (size_t r = 0; r < codes.size(); ++r) {
      const auto found = all(codes[r]);
      ASSERT_EQ(found.size(), 1u) << codes[r];
      const PdfWord& code = found[0];
      EXPECT_GT(code.y0, last_y) << codes[r];
      last_y = code.y0;
      const auto place = ruled_place(rules, code.x0, code.x1, (code.y0 + code.y1) / 2);
      ASSERT_TRUE(place.cell) << codes[r];
      const auto [left_rule, right_rule] = *place.cell;
      EXPECT_NEAR((code.x0 + code.x1) / 2, (left_rule + right_rule) / 2, 2.0) << codes[r];
      EXPECT_GT(right_rule, 0.8 * page_w) << codes[r];
      const PdfWord& label = labels[r];
      EXPECT_NEAR(label.y0, code.y0, 2.0) << codes[r];
      EXPECT_LE(label.x1, left_rule) << codes[r];
      EXPECT_GT(label.x1, left_rule - 8.0) << codes[r];
      const auto beside = ruled_place(rules, label.x0, label.x1, (label.y0 + label.y1) / 2);
      EXPECT_FALSE(beside.left) << codes[r];
      // Nothing drawn across the labels' column: no rule over or under a label.
      for (const auto& d : drawings) {
        const auto& b = d.rect;
        const double x0 = std::min(b.x0, b.x1), x1 = std::max(b.x0, b.x1);
        EXPECT_FALSE(x1 < left_rule - 1.0 && x1 > label.x0 && std::max(b.y0, b.y1) - std::min(b.y0, b.y1) <= 2.0)
            << codes[r] << ": a rule at x " << x0 << ".." << x1;
      }
    }
    const auto shipper = all("Грузоотправитель");
    ASSERT_EQ(shipper.size(), 1u);
    EXPECT_LT(shipper[0].x1, 0.5 * page_w);
    EXPECT_GT(shipper[0].y0, labels.front().y0 - 30.0);
    EXPECT_LT(shipper[0].y0, labels.back().y1);
  }
}
