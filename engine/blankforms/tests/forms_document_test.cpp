// The two forms as real documents: laid out by LibreOffice from HTML written
// here, printed to PDF, read through the PDF text layer and, rasterised at
// 300 dpi, through Tesseract. The goods table and the header fields must come
// back as typed (on the scans, up to Tesseract's misreadings, which are
// counted and printed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "orvanta/blankforms/blankforms.hpp"
#include "orvanta/docbase/pdf.hpp"
#include "orvanta/docbase/process.hpp"

namespace fs = std::filesystem;
namespace bf = orvanta::blankforms;
using orvanta::PageWord;
using Row = std::vector<std::string>;
using Entries = std::vector<std::pair<std::string, std::string>>;

namespace {

struct FormData {
  std::string key;
  std::vector<std::string> labels;  // printed in the column-number row
  std::vector<std::string> titles;
  std::vector<Row> goods;           // a cell may hold "<br>" for a forced line break
  Row totals;                       // as the extraction gives it back
  Entries fields;                   // what header_fields_from_words must give
  std::string html;
};

std::string cell_text(const std::string& c) {
  std::string out;
  for (size_t i = 0; i < c.size();) {
    if (c.compare(i, 4, "<br>") == 0) {
      out += ' ';
      i += 4;
    } else {
      out += c[i++];
    }
  }
  return out;
}

const char* STYLE = R"(<style>
@page { size: 29.7cm 21cm; margin: 1cm; }
body { font-family: 'Liberation Sans'; font-size: 8pt; }
p { margin: 0; }
table.g { border-collapse: collapse; }
table.g td { border: 1px solid black; vertical-align: top; padding: 1px 2px; font-size: 7pt; }
</style>)";

std::string goods_table(const FormData& f, const std::string& totals_html) {
  std::string h = "<table class=\"g\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\"><tr>";
  // The name column (the one labelled "1" on the UPD, "2" on the TORG-12) is
  // wide enough for every goods name on one line.
  const std::string name_label = f.key == "upd" ? "1" : "2";
  for (size_t i = 0; i < f.titles.size(); ++i)
    h += std::string("<td valign=\"top\"") + (f.labels[i] == name_label ? " width=\"20%\"" : "") + ">" +
         f.titles[i] + "</td>";
  h += "</tr><tr>";
  for (const auto& l : f.labels) h += "<td align=\"center\" valign=\"top\">" + l + "</td>";
  h += "</tr>";
  for (const auto& r : f.goods) {
    h += "<tr>";
    for (const auto& c : r) h += "<td align=\"center\" valign=\"top\">" + c + "</td>";
    h += "</tr>";
  }
  return h + totals_html + "</table>";
}

FormData upd_form() {
  FormData f;
  f.key = "upd";
  f.labels = {"А", "Б", "1", "2", "2а", "3", "4", "5", "6", "7", "8", "9", "10", "10а", "11"};
  f.titles = {"№ п/п", "Код товара/ работ, услуг", "Наименование товара (описание выполненных работ, оказанных услуг)",
              "Единица измерения код", "условное обозначение", "Количество (объем)", "Цена (тариф) за единицу",
              "Стоимость без налога", "В том числе сумма акциза", "Налоговая ставка",
              "Сумма налога, предъявляемая покупателю", "Стоимость с налогом", "Страна происхождения код",
              "краткое наименование", "Регистрационный номер декларации"};
  f.goods = {
      {"1", "Т-001", "Бумага<br>офисная А4 80 г/м2", "796", "шт", "10", "300,00", "3000,00", "без акциза", "20%",
       "600,00", "3600,00", "643", "Россия", "-"},
      {"2", "Т-002", "Ручка шариковая синяя", "796", "шт", "50", "25,00", "1250,00", "без акциза", "20%", "250,00",
       "1500,00", "156", "Китай", "10702010/1"},
      {"3", "Т-003", "Папка-регистратор 75 мм", "796", "шт", "12", "150,00", "1800,00", "без акциза", "20%",
       "360,00", "2160,00", "643", "Россия", "-"},
      {"4", "Т-004", "Степлер металлический", "796", "шт", "4", "420,00", "1680,00", "без акциза", "20%", "336,00",
       "2016,00", "643", "Россия", "-"},
      {"5", "Т-005", "Скрепки 28 мм", "778", "упак", "20", "35,00", "700,00", "без акциза", "20%", "140,00",
       "840,00", "643", "Россия", "-"},
  };
  f.totals = {"Всего к оплате", "", "", "", "", "", "", "8430,00", "", "", "1686,00", "10116,00", "", "", ""};
  f.fields = {{"number", "45"},
              {"date", "12.03.2024"},
              {"status", "1"},
              {"seller", "ООО «Альфа»"},
              {"seller_inn", "7701234567/770101001"},
              {"buyer", "АО «Бета»"},
              {"buyer_inn", "7802345678/780201001"},
              {"currency", "Российский рубль, 643"}};
  const std::string totals =
      "<tr><td colspan=\"7\">Всего к оплате</td><td align=\"center\">8430,00</td><td colspan=\"2\" align=\"center\">Х</td>"
      "<td align=\"center\">1686,00</td><td align=\"center\">10116,00</td><td colspan=\"3\"></td></tr>";
  f.html = std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\">") + STYLE + "</head><body>" +
           "<p><b>Универсальный передаточный документ</b></p>"
           "<p>Счет-фактура № 45 от 12.03.2024</p>"
           "<p>Исправление № -- от --</p>"
           "<p>Статус: 1</p>"
           "<p>Продавец: ООО «Альфа»</p>"
           "<p>Адрес: 123456, г. Москва, ул. Ленина, д. 1</p>"
           "<p>ИНН/КПП продавца: 7701234567/770101001</p>"
           "<p>Грузоотправитель и его адрес: он же</p>"
           "<p>Грузополучатель и его адрес: АО «Бета», г. Санкт-Петербург, Невский пр., д. 2</p>"
           "<p>Покупатель: АО «Бета»</p>"
           "<p>Адрес: 190000, г. Санкт-Петербург, Невский пр., д. 2</p>"
           "<p>ИНН/КПП покупателя: 7802345678/780201001</p>"
           "<p>Валюта: наименование, код Российский рубль, 643</p>"
           "<p>&nbsp;</p>" +
           goods_table(f, totals) +
           "<p>&nbsp;</p><p>Товар (груз) передал ____________ Товар (груз) получил ____________</p>"
           "</body></html>";
  return f;
}

FormData torg_form() {
  FormData f;
  f.key = "torg12";
  for (int i = 1; i <= 15; ++i) f.labels.push_back(std::to_string(i));
  f.titles = {"Номер по порядку", "Товар наименование, характеристика", "Товар код", "Единица измерения наименование",
              "Единица измерения код по ОКЕИ", "Вид упаковки", "Количество в одном месте", "Количество мест, штук",
              "Масса брутто", "Количество (масса нетто)", "Цена, руб. коп.", "Сумма без учета НДС, руб. коп.",
              "НДС ставка, %", "НДС сумма, руб. коп.", "Сумма с учетом НДС, руб. коп."};
  f.goods = {
      {"1", "Бумага<br>офисная А4 80 г/м2", "00101", "шт", "796", "коробка", "5", "2", "26,0", "10", "300,00",
       "3000,00", "20", "600,00", "3600,00"},
      {"2", "Ручка шариковая синяя", "00102", "шт", "796", "пачка", "25", "2", "1,5", "50", "25,00", "1250,00", "20",
       "250,00", "1500,00"},
      {"3", "Папка-регистратор 75 мм", "00103", "шт", "796", "коробка", "6", "2", "7,4", "12", "150,00", "1800,00",
       "20", "360,00", "2160,00"},
      {"4", "Степлер металлический", "00104", "шт", "796", "коробка", "4", "1", "1,2", "4", "420,00", "1680,00",
       "20", "336,00", "2016,00"},
      {"5", "Скрепки 28 мм", "00105", "упак", "778", "коробка", "10", "2", "2,1", "20", "35,00", "700,00", "20",
       "140,00", "840,00"},
  };
  f.totals = {"Всего по накладной", "", "", "", "", "", "", "9", "38,2", "96", "", "8430,00", "", "1686,00",
              "10116,00"};
  f.fields = {{"shipper", "ООО «Альфа», 123456, г. Москва, ул. Ленина, д. 1"},
              {"seller_inn", "7701234567/770101001"},
              {"consignee", "АО «Бета», 190000, г. Санкт-Петербург, Невский пр., д. 2"},
              {"buyer_inn", "7802345678/780201001"},
              {"supplier", "ООО «Альфа», 123456, г. Москва, ул. Ленина, д. 1"},
              {"payer", "АО «Бета», 190000, г. Санкт-Петербург, Невский пр., д. 2"},
              {"basis", "Договор поставки № 17"},
              {"number", "0457"},
              {"date", "12.03.2024"}};
  auto sum_row = [](const std::string& caption) {
    return "<tr><td colspan=\"7\" align=\"right\">" + caption +
           "</td><td align=\"center\">9</td><td align=\"center\">38,2</td><td align=\"center\">96</td>"
           "<td align=\"center\">Х</td><td align=\"center\">8430,00</td><td align=\"center\">Х</td>"
           "<td align=\"center\">1686,00</td><td align=\"center\">10116,00</td></tr>";
  };
  auto party = [](const std::string& caption, const std::string& value, const std::string& code_caption,
                  const std::string& code) {
    return "<tr><td width=\"80%\">" + caption + " " + value + "</td><td align=\"right\">" + code_caption +
           "</td><td>" + code + "</td></tr>";
  };
  f.html = std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\">") + STYLE + "</head><body>" +
           "<p align=\"right\">Унифицированная форма № ТОРГ-12</p>"
           "<p align=\"right\">Утверждена постановлением Госкомстата России от 25.12.98 № 132</p>"
           "<table width=\"100%\" cellspacing=\"0\">" +
           party("", "", "Форма по ОКУД", "0330212") +
           party("Грузоотправитель", "ООО «Альфа», 123456, г. Москва, ул. Ленина, д. 1", "по ОКПО", "12345678") +
           party("Грузополучатель", "АО «Бета», 190000, г. Санкт-Петербург, Невский пр., д. 2", "по ОКПО",
                 "87654321") +
           party("Поставщик", "ООО «Альфа», 123456, г. Москва, ул. Ленина, д. 1", "по ОКПО", "12345678") +
           party("Плательщик", "АО «Бета», 190000, г. Санкт-Петербург, Невский пр., д. 2", "по ОКПО", "87654321") +
           party("Основание", "Договор поставки № 17", "", "") + "</table>" +
           "<p>ИНН/КПП грузоотправителя 7701234567/770101001</p>"
           "<p>ИНН/КПП грузополучателя 7802345678/780201001</p>"
           "<p>&nbsp;</p>"
           "<table cellspacing=\"0\"><tr><td><b>ТОВАРНАЯ НАКЛАДНАЯ</b></td><td>"
           "<table class=\"g\" border=\"1\" cellspacing=\"0\"><tr><td>Номер документа</td><td>Дата составления</td></tr>"
           "<tr><td align=\"center\">0457</td><td align=\"center\">12.03.2024</td></tr></table></td></tr></table>"
           "<p>&nbsp;</p>" +
           goods_table(f, sum_row("Итого") + sum_row("Всего по накладной")) +
           "<p>&nbsp;</p><p>Отпуск груза разрешил ____________ Груз принял ____________</p>"
           "</body></html>";
  return f;
}

struct Scanned {
  std::vector<PageWord> digital;
  std::vector<bf::VRule> rules;
  std::vector<PageWord> scan;
};

// The vertical rules drawn on the page: straight vertical segments and thin
// tall rectangles.
std::vector<bf::VRule> vertical_rules(orvanta::docbase::Page& page) {
  std::vector<bf::VRule> out;
  for (const auto& d : page.get_drawings()) {
    const auto& it = d.items.front();
    if (it.kind == "l" && std::abs(it.p1.x - it.p2.x) < 0.5 && std::abs(it.p1.y - it.p2.y) > 3)
      out.push_back({it.p1.x, std::min(it.p1.y, it.p2.y), std::max(it.p1.y, it.p2.y)});
    else if (it.kind == "re" && it.rect.width() < 2 && it.rect.height() > 3)
      out.push_back({(it.rect.x0 + it.rect.x1) / 2, it.rect.y0, it.rect.y1});
  }
  return out;
}

class FormDocuments : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new orvanta::docbase::TempDir("blankforms");
    const FormData forms[] = {upd_form(), torg_form()};
    std::vector<std::string> argv{"soffice",
                                  "-env:UserInstallation=file://" + (dir_->path() / "profile").string(),
                                  "--headless",
                                  "--norestore",
                                  "--infilter=HTML (StarWriter)",
                                  "--convert-to",
                                  "pdf",
                                  "--outdir",
                                  dir_->path().string()};
    for (const auto& f : forms) {
      const fs::path html = dir_->path() / (f.key + ".html");
      std::ofstream(html) << f.html;
      argv.push_back(html.string());
    }
    orvanta::docbase::RunOptions opt;
    opt.timeout = std::chrono::seconds(240);
    opt.env.emplace_back("HOME", dir_->path().string());
    orvanta::docbase::run_process(argv, opt);
    for (const auto& f : forms) {
      const fs::path pdf = dir_->path() / (f.key + ".pdf");
      if (!fs::exists(pdf)) continue;
      auto doc = orvanta::docbase::open_pdf(pdf);
      auto& page = doc->page(0);
      Scanned s;
      s.digital = page.get_words();
      s.rules = vertical_rules(page);
      const cv::Mat rgb = page.render_image(300);
      cv::Mat bgr;
      cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
      const fs::path png = dir_->path() / (f.key + ".png");
      cv::imwrite(png.string(), bgr);
      orvanta::docbase::RunOptions one_thread;
      one_thread.env.emplace_back("OMP_THREAD_LIMIT", "1");
      const auto r = orvanta::docbase::run_process(
          {orvanta::docbase::tesseract_cmd(), png.string(), "stdout", "-l", "rus", "--psm", "6", "tsv"}, one_thread);
      if (r.exit_code == 0) s.scan = bf::page_words_from_tess(bf::tess_words_from_tsv(r.out));
      pages_[f.key] = std::move(s);
    }
  }
  static void TearDownTestSuite() {
    pages_.clear();
    delete dir_;
  }

  static const Scanned& page(const std::string& key) {
    const auto it = pages_.find(key);
    if (it == pages_.end()) throw std::runtime_error("LibreOffice did not print " + key);
    return it->second;
  }

  static inline orvanta::docbase::TempDir* dir_ = nullptr;
  static inline std::map<std::string, Scanned> pages_;
};

void dump(const std::vector<PageWord>& words) {
  if (!std::getenv("BLANKFORMS_DUMP")) return;
  for (const auto& [line, ws] : bf::detail::_rows_by_line(words)) {
    std::cout << line << ":";
    for (const auto* w : ws) std::cout << " [" << w->text << " " << w->x0 << "," << w->y0 << "]";
    std::cout << "\n";
  }
}

std::string joined(const std::vector<PageWord>& words) {
  std::string t;
  for (const auto& w : words) t += (t.empty() ? "" : " ") + w.text;
  return t;
}

std::string show(const std::vector<Row>& rows) {
  std::string out;
  for (const auto& r : rows) {
    out += "\n ";
    for (const auto& c : r) out += c + " | ";
  }
  return out;
}

// Text layer with the page's drawn rules: the grid gives the true column
// widths, so every cell comes back exactly as typed.
void expect_digital(const FormData& f, const Scanned& s) {
  dump(s.digital);
  EXPECT_EQ(bf::classify(joined(s.digital)).first, f.key);
  const auto r = bf::extract(s.digital, std::nullopt, s.rules);
  ASSERT_TRUE(r) << f.key;
  EXPECT_EQ(r->form, f.key);
  std::vector<std::string> labels;
  for (const auto& c : r->columns) labels.push_back(c.first);
  EXPECT_EQ(labels, f.labels);
  ASSERT_EQ(r->rows.size(), f.goods.size()) << show(r->rows);
  for (size_t i = 0; i < f.goods.size(); ++i) {
    Row want;
    for (const auto& c : f.goods[i]) want.push_back(cell_text(c));
    EXPECT_EQ(r->rows[i], want) << "goods row " << i;
  }
  ASSERT_TRUE(r->totals);
  EXPECT_EQ(*r->totals, f.totals);
  const auto header = bf::header_fields_from_words(s.digital);
  for (const auto& [k, v] : f.fields) {
    ASSERT_TRUE(header.find(k)) << k;
    EXPECT_EQ(*header.find(k), v) << k;
  }
  // The extraction's own fields agree with the header reader's.
  for (const auto& [k, v] : r->fields.entries()) {
    ASSERT_TRUE(header.find(k)) << k;
    EXPECT_EQ(*header.find(k), v) << k;
  }
}

// How many goods cells of the extraction equal the typed ones.
std::pair<int, int> cells_exact(const FormData& f, const bf::ExtractResult& r) {
  int cells = 0, same = 0;
  for (size_t i = 0; i < std::min(r.rows.size(), f.goods.size()); ++i)
    for (size_t c = 0; c < r.columns.size(); ++c) {
      const auto at = std::find(f.labels.begin(), f.labels.end(), r.columns[c].first) - f.labels.begin();
      ++cells;
      same += r.rows[i][c] == cell_text(f.goods[i][static_cast<size_t>(at)]);
    }
  return {same, cells};
}

// Text layer without rules: columns from the midpoints of the column
// numbers, which cut a wide left column's long names; every row and the
// totals are still there, and most cells are exact.
void expect_digital_midpoints(const FormData& f, const Scanned& s) {
  const auto r = bf::extract(s.digital);
  ASSERT_TRUE(r) << f.key;
  EXPECT_EQ(r->rows.size(), f.goods.size()) << show(r->rows);
  EXPECT_TRUE(r->totals);
  const auto [same, cells] = cells_exact(f, *r);
  std::cout << f.key << " text layer without rules: " << same << " of " << cells << " goods cells exact\n";
  EXPECT_GE(same * 10, cells * 9);
}

// Scans: the form is named, every goods row and the totals are there with
// the columns in order; cells and fields are counted against what was typed.
void expect_scan(const FormData& f, const Scanned& s) {
  dump(s.scan);
  ASSERT_FALSE(s.scan.empty()) << "Tesseract gave no words";
  EXPECT_EQ(bf::classify(joined(s.scan)).first, f.key);
  const auto r = bf::extract(s.scan);
  ASSERT_TRUE(r) << f.key;
  std::vector<std::string> labels;
  for (const auto& c : r->columns) labels.push_back(c.first);
  EXPECT_TRUE(bf::detail::_is_subsequence(labels, f.labels));
  EXPECT_EQ(r->rows.size(), f.goods.size()) << show(r->rows);
  EXPECT_TRUE(r->totals);
  const auto [same, cells] = cells_exact(f, *r);
  const auto header = bf::header_fields_from_words(s.scan);
  int fields = 0;
  for (const auto& [k, v] : f.fields)
    if (header.find(k) && *header.find(k) == v) ++fields;
    else
      std::cout << "  " << f.key << " scan field " << k << ": "
                << (header.find(k) ? "\"" + *header.find(k) + "\"" : std::string("missing")) << ", typed \"" << v
                << "\"\n";
  int totals = 0;
  if (r->totals)
    for (size_t c = 0; c < r->columns.size(); ++c) {
      const auto at = std::find(f.labels.begin(), f.labels.end(), r->columns[c].first) - f.labels.begin();
      totals += (*r->totals)[c] == f.totals[static_cast<size_t>(at)];
    }
  std::cout << f.key << " scan: " << r->columns.size() << " of " << f.labels.size() << " columns, " << same << " of "
            << cells << " goods cells, " << totals << " of " << f.totals.size() << " totals cells and " << fields
            << " of " << f.fields.size() << " header fields exact\n";
  ::testing::Test::RecordProperty(f.key + "_scan_cells_exact", same);
  ::testing::Test::RecordProperty(f.key + "_scan_fields_exact", fields);
  EXPECT_GE(same * 10, cells * 7) << "fewer than 70% of the goods cells read exactly";
  EXPECT_GE(fields * 2, int(f.fields.size())) << "fewer than half of the header fields read exactly";
}

}  // namespace

TEST_F(FormDocuments, UpdFromTextLayer) {
  expect_digital(upd_form(), page("upd"));
  expect_digital_midpoints(upd_form(), page("upd"));
}

TEST_F(FormDocuments, TorgFromTextLayer) {
  expect_digital(torg_form(), page("torg12"));
  expect_digital_midpoints(torg_form(), page("torg12"));
}

TEST_F(FormDocuments, RulesOfTheGridGiveTheColumns) {
  // The drawn grid crosses the goods rows, so the columns come from it.
  const auto& s = page("torg12");
  const auto rows = bf::detail::_rows_by_line(s.digital);
  const auto spec = bf::detail::working_spec("torg12", *bf::detail::find_form("torg12"));
  const auto numrow = bf::detail::_find_number_row(rows, spec);
  ASSERT_TRUE(numrow);
  const auto cb = bf::detail::_column_bounds(*numrow, s.rules, (*numrow)[0]->y0 + 15);
  EXPECT_EQ(cb.bounds.size(), 17u);
  EXPECT_EQ(cb.bounds.back(), 1000000);
}

TEST_F(FormDocuments, UpdFromScan) { expect_scan(upd_form(), page("upd")); }

TEST_F(FormDocuments, TorgFromScan) { expect_scan(torg_form(), page("torg12")); }
