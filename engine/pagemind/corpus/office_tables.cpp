// The table corpus: invoices and lesson tables as an office or a school lays
// them out in an HTML editor and prints them through LibreOffice, one drawn
// at random per seed. An invoice has a title with its number and date, the
// supplier and the buyer, sometimes the bank details in a ruled table of
// their own, the goods table (№, a Russian goods name of real length, the
// unit, sometimes its code under a merged head, quantity, price, sum, the
// VAT rate and sum, often under a merged head, sometimes a row of column
// numbers under the head), its totals inside the table or below it, and the
// signatures. A lesson table ("Урок" 1.1, 1.2, 2.1 ...) has a topic, hours,
// dates (planned and held under a merged head), homework and a room column.
// Drawn per seed: the face, the size (8 to 12 pt), the cell padding (1 to 8
// px), how the rules are drawn, the margins, the column widths, which
// columns there are, decimal commas and digit groups parted by blanks that
// never break ("1 234,50"). Every page is kept clean, scanned (skew up to
// 1.5 degrees, blur, noise, JPEG of a random quality) and photographed
// (perspective, light falling off across the sheet, soft grey shadows, no
// vignette, JPEG).
//
// Seeds 1 to 40; the odd ones are the set to tune on, the even ones the set
// only to measure; every fifth is a lesson table.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "corpus_kit.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::corpus {

namespace {

constexpr int SEEDS = 40;
const std::string NBSP = "\u00A0";  // keeps a number's digit groups on one line

bool measure_only(int seed) { return seed % 2 == 0; }
bool lesson_page(int seed) { return seed % 5 == 0; }

// The random draws of one seed. Neighbouring seeds would give the generator
// neighbouring states, whose first draws run alike: the seed is mixed first
// (splitmix64).
class Draw {
 public:
  explicit Draw(unsigned seed) : rng_(mixed(seed)) {}
  int in(int lo, int hi) { return rng_.uniform(lo, hi + 1); }  // lo..hi, both ends
  double real(double lo, double hi) { return rng_.uniform(lo, hi); }
  bool chance(double p) { return rng_.uniform(0.0, 1.0) < p; }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[static_cast<size_t>(in(0, static_cast<int>(v.size()) - 1))];
  }

 private:
  static std::uint64_t mixed(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
  }
  cv::RNG rng_;
};

// ---------------------------------------------------------------- the page

struct PageStyle {
  std::string face;
  int font_pt = 10;
  int padding_px = 2;
  std::string rules;  // "single", "spaced", "hairline", "heavy"
  double margin_cm = 2.0;
};

PageStyle draw_style(Draw& d) {
  static const std::vector<std::string> faces = {
      "Liberation Serif", "Liberation Sans", "DejaVu Serif", "DejaVu Sans", "Carlito",
      "Liberation Sans Narrow", "DejaVu Sans Condensed", "Nimbus Roman", "Nimbus Sans", "P052"};
  static const std::vector<std::string> rules = {"single", "single", "spaced", "hairline", "heavy"};
  PageStyle s;
  s.face = d.pick(faces);
  s.font_pt = d.in(8, 12);
  s.padding_px = d.in(1, 8);
  s.rules = d.pick(rules);
  s.margin_cm = d.in(12, 25) / 10.0;
  return s;
}

// What the page's reader sees of a text: the blanks that never break are
// blanks.
std::string plain(std::string s) {
  for (size_t at; (at = s.find(NBSP)) != std::string::npos;) s.replace(at, NBSP.size(), " ");
  return s;
}

std::string page_html(const PageStyle& s, const std::string& body) {
  char margin[16];
  std::snprintf(margin, sizeof margin, "%.1fcm", s.margin_cm);
  const std::string font = "font-family: '" + s.face + "'; font-size: " + std::to_string(s.font_pt) + "pt;";
  const std::string cells = "td { " + font + " vertical-align: middle; }\n";
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>\n@page { size: 21cm 29.7cm; margin: " +
         std::string(margin) + "; }\nbody { " + font + " }\np { margin: 0 0 " + std::to_string(s.font_pt / 2) +
         "pt 0; }\n" + cells + "</style></head><body>\n" + body + "</body></html>\n";
}

std::string paragraph(const std::string& text, const std::string& align = "left", bool bold = false,
                      int size_pt = 0) {
  std::string t = xml_escape(text);
  if (bold) t = "<b>" + t + "</b>";
  if (size_pt) t = "<span style=\"font-size: " + std::to_string(size_pt) + "pt\">" + t + "</span>";
  return "<p align=\"" + align + "\">" + t + "</p>\n";
}

// ---------------------------------------------------------------- tables

struct HtmlCell {
  std::string text;
  std::string align = "left";
  bool bold = false;
  int rows = 1, cols = 1;
};

// A ruled table as HTML gives it: its rows of cells (a merged cell once, at
// its top left), its column widths in % of the text width, its head rows.
struct HtmlTable {
  std::vector<int> widths_pct;
  std::vector<std::vector<HtmlCell>> rows;
  int head_rows = 1;
};

std::string table_html(const HtmlTable& t, const PageStyle& s) {
  std::string attrs = "width=\"100%\" cellpadding=\"" + std::to_string(s.padding_px) + "\"";
  if (s.rules == "single") attrs += " border=\"1\" cellspacing=\"0\"";
  else if (s.rules == "spaced") attrs += " border=\"1\"";
  else attrs += " cellspacing=\"0\" style=\"border-collapse: collapse\"";
  // The import takes neither class rules nor widths in % of a column group:
  // the rules go on every cell, the widths as pixels of a 1000 px table,
  // which it scales to the text width.
  const std::string rule = s.rules == "hairline" ? " style=\"border: 0.5pt solid #000000\""
                           : s.rules == "heavy"  ? " style=\"border: 1.5pt solid #000000\""
                                                 : "";
  std::string h = "<table " + attrs + ">\n<colgroup>";
  for (int w : t.widths_pct) h += "<col width=\"" + std::to_string(10 * w) + "\">";
  h += "</colgroup>\n";
  for (const auto& row : t.rows) {
    h += "<tr>";
    for (const auto& c : row) {
      h += "<td" + rule + " align=\"" + c.align + "\"";
      if (c.cols > 1) h += " colspan=\"" + std::to_string(c.cols) + "\"";
      if (c.rows > 1) h += " rowspan=\"" + std::to_string(c.rows) + "\"";
      std::string text = c.text.empty() ? "&nbsp;" : xml_escape(c.text);
      if (c.bold && !c.text.empty()) text = "<b>" + text + "</b>";
      h += ">" + text + "</td>";
    }
    h += "</tr>\n";
  }
  return h + "</table>\n";
}

// The table's cells by row and column, as HTML places them.
TruthTable truth_of(const HtmlTable& t) {
  const int ncol = static_cast<int>(t.widths_pct.size());
  const int nrow = static_cast<int>(t.rows.size());
  TruthTable out;
  out.head_rows = t.head_rows;
  out.cells.assign(static_cast<size_t>(nrow), std::vector<std::string>(static_cast<size_t>(ncol)));
  std::vector<std::vector<bool>> taken(static_cast<size_t>(nrow), std::vector<bool>(static_cast<size_t>(ncol), false));
  for (int r = 0; r < nrow; ++r) {
    int c = 0;
    for (const HtmlCell& cell : t.rows[static_cast<size_t>(r)]) {
      while (c < ncol && taken[static_cast<size_t>(r)][static_cast<size_t>(c)]) ++c;
      if (c + cell.cols > ncol || r + cell.rows > nrow) throw std::logic_error("table corpus: a cell beyond its table");
      out.cells[static_cast<size_t>(r)][static_cast<size_t>(c)] = plain(cell.text);
      for (int i = r; i < r + cell.rows; ++i)
        for (int k = c; k < c + cell.cols; ++k) taken[static_cast<size_t>(i)][static_cast<size_t>(k)] = true;
      if (cell.rows > 1 || cell.cols > 1) out.merges.push_back({r, c, cell.rows, cell.cols});
      c += cell.cols;
    }
  }
  for (const auto& row : taken)
    if (std::find(row.begin(), row.end(), false) != row.end()) throw std::logic_error("table corpus: a row left short");
  return out;
}

// Widths in % that add up to 100: the fixed ones as given, the rest of the
// width to the column marked 0.
std::vector<int> fill_widths(std::vector<int> w) {
  int sum = 0;
  for (int x : w) sum += x;
  for (int& x : w)
    if (x == 0) x = 100 - sum;
  return w;
}

// ---------------------------------------------------------------- invoices

struct Goods {
  std::string name;
  std::string unit;
  bool food = false;
};

const std::vector<Goods>& goods_stock() {
  static const std::vector<Goods> g = {
      {"Бумага офисная А4, 80 г/м², 500 листов", "упак"},
      {"Картридж лазерный для принтера, чёрный, ресурс 1600 страниц", "шт"},
      {"Папка-регистратор с арочным механизмом, 75 мм, синяя", "шт"},
      {"Ручка шариковая автоматическая, синяя", "шт"},
      {"Степлер металлический на 25 листов", "шт"},
      {"Скрепки никелированные 28 мм, 100 штук в коробке", "упак"},
      {"Кофе натуральный жареный в зёрнах", "кг", true},
      {"Сахар-песок", "кг", true},
      {"Вода питьевая негазированная, бутыль 19 л", "шт", true},
      {"Доставка товара по городу", "усл. ед."},
      {"Монтаж и пусконаладка системы видеонаблюдения", "усл. ед."},
      {"Кабель медный силовой ВВГнг-LS 3х2,5", "м"},
      {"Краска водоэмульсионная для стен и потолков, белая", "кг"},
      {"Перчатки хлопчатобумажные с ПВХ-покрытием", "пар"},
      {"Техническое обслуживание кондиционеров за март 2026 г.", "усл. ед."},
      {"Лампа светодиодная 12 Вт, цоколь Е27", "шт"},
      {"Мыло жидкое антибактериальное, канистра 5 л", "шт"},
      {"Полотенца бумажные листовые", "упак"},
      {"Стол письменный однотумбовый, 1200х600 мм", "шт"},
      {"Кресло офисное с подлокотниками", "шт"},
      {"Бензин автомобильный АИ-95", "л"},
      {"Масло моторное синтетическое, канистра 4 л", "шт"},
      {"Вывоз твёрдых коммунальных отходов", "усл. ед."},
      {"Цемент ПЦ 500, мешок 50 кг", "шт"},
      {"Песок строительный мытый", "т"},
      {"Плитка керамическая напольная 30х30 см", "м²"},
      {"Обучение персонала по охране труда", "усл. ед."},
      {"Молоко пастеризованное 3,2 %, пакет 0,9 л", "шт", true},
      {"Хлеб пшеничный формовой", "шт", true},
      {"Масло сливочное 82,5 %", "кг", true},
      {"Яблоки свежие", "кг", true},
      {"Консультационные услуги по бухгалтерскому учёту", "усл. ед."},
      {"Аренда автокрана грузоподъёмностью 25 т", "ч"},
      {"Знак дорожный «Дети», типоразмер II", "шт"},
      {"Набор инструментов слесарных в кейсе", "компл"},
      {"Огнетушитель порошковый ОП-4", "шт"},
      {"Кондиционер бытовой настенный", "шт"},
      {"Тетрадь общая в клетку, 48 листов", "шт"},
      {"Заправка картриджа с заменой фотобарабана", "усл. ед."},
      {"Труба стальная электросварная 57х3,5", "м"},
  };
  return g;
}

// Codes of the units in the national classifier.
std::string unit_code(const std::string& unit) {
  static const std::vector<std::pair<std::string, std::string>> codes = {
      {"шт", "796"}, {"кг", "166"}, {"усл. ед.", "876"}, {"упак", "778"}, {"м", "006"}, {"л", "112"},
      {"пар", "715"}, {"т", "168"},  {"м²", "055"},       {"компл", "839"}, {"ч", "356"}};
  for (const auto& [u, c] : codes)
    if (u == unit) return c;
  return "796";
}

// A quantity in thousandths and as printed: whole for pieces, with up to
// three decimals for what is weighed or measured.
std::pair<long long, std::string> draw_quantity(Draw& d, const std::string& unit) {
  if (unit == "усл. ед.") {
    const long long n = d.chance(0.7) ? 1 : d.in(2, 12);
    return {n * 1000, std::to_string(n)};
  }
  const bool measured = unit == "кг" || unit == "л" || unit == "м" || unit == "т" || unit == "м²";
  if (!measured || d.chance(0.4)) {
    const long long n = d.chance(0.9) ? d.in(1, 150) : d.in(150, 1200);
    return {n * 1000, grouped(n, NBSP)};
  }
  const int decimals = d.in(1, 3);
  const long long whole = d.in(0, 60);
  long long frac = d.in(1, decimals == 1 ? 9 : decimals == 2 ? 99 : 999);
  char f[8];
  std::snprintf(f, sizeof f, "%0*lld", decimals, frac);
  for (int k = decimals; k < 3; ++k) frac *= 10;
  return {whole * 1000 + frac, grouped(whole, NBSP) + "," + f};
}

long long draw_price(Draw& d) {
  // From 10 roubles to 30 000, evenly on a log scale.
  return std::llround(std::exp(d.real(std::log(1000.0), std::log(3000000.0))));
}

struct Party {
  std::string org, inn, kpp, address;
};

std::string digits(Draw& d, int n) {
  std::string s(1, static_cast<char>('1' + d.in(0, 8)));
  while (static_cast<int>(s.size()) < n) s += static_cast<char>('0' + d.in(0, 9));
  return s;
}

Party draw_party(Draw& d) {
  static const std::vector<std::string> orgs = {
      "ООО «Северный склад»",         "АО «Тверской завод металлоконструкций»", "ООО «Канцмир»",
      "ООО «ТД Волга»",               "ПАО «Ростехснаб»",
      "ООО «СтройИнвест-М»",          "ГБУЗ «Городская поликлиника № 3»",     "МБОУ «Средняя школа № 7»",
      "ООО «Климат-Сервис»",          "АО «Приокские электросети»",           "ООО «Продторг»"};
  static const std::vector<std::string> addresses = {
      "170100, г. Тверь, ул. Заводская, д. 8",
      "125009, г. Москва, ул. Тверская, д. 12, стр. 1",
      "191025, г. Санкт-Петербург, Невский пр., д. 88, оф. 14",
      "603000, г. Нижний Новгород, ул. Большая Покровская, д. 5",
      "620014, г. Екатеринбург, ул. Малышева, д. 36",
      "390000, г. Рязань, ул. Почтовая, д. 61, кв. 2"};
  Party p;
  p.org = d.pick(orgs);
  p.inn = digits(d, 10);
  p.kpp = p.inn.substr(0, 4) + "01001";
  p.address = d.pick(addresses);
  return p;
}

std::string draw_date(Draw& d, bool words) {
  static const char* const months[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                       "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
  const int day = d.in(1, 28), month = d.in(1, 12);
  char b[48];
  if (words) std::snprintf(b, sizeof b, "%d %s 2026 г.", day, months[month - 1]);
  else std::snprintf(b, sizeof b, "%02d.%02d.2026", day, month);
  return b;
}

const std::vector<std::string>& signers() {
  static const std::vector<std::string> s = {"И. И. Смирнов", "П. П. Орлова", "А. В. Петров",
                                             "Е. Н. Сидорова", "О. В. Никитина", "С. А. Волков"};
  return s;
}

// The bank details above the goods: four columns, a bank's name over two
// rows, the account over two rows, the payee across two columns.
HtmlTable bank_table(Draw& d, const Party& payee) {
  static const std::vector<std::string> banks = {"ПАО Сбербанк г. Москва", "АО «Альфа-Банк» г. Москва",
                                                 "Тверское отделение № 8607 ПАО Сбербанк", "Банк ВТБ (ПАО)"};
  HtmlTable t;
  t.head_rows = 0;
  t.widths_pct = {32, 23, 10, 35};
  const std::string bik = "04" + digits(d, 7);
  t.rows = {{{d.pick(banks), "left", false, 2, 2}, {"БИК"}, {bik}},
            {{"Сч. №"}, {"30101810" + digits(d, 9) + bik.substr(6)}},
            {{"ИНН " + payee.inn}, {"КПП " + payee.kpp}, {"Сч. №", "left", false, 2, 1}, {"40702810" + digits(d, 12), "left", false, 2, 1}},
            {{"Получатель: " + payee.org, "left", false, 1, 2}}};
  return t;
}

// A page as drawn: its HTML, its ruled tables as laid out and as printed
// cells, and what was drawn for it.
struct DrawnPage {
  std::string html;
  std::vector<HtmlTable> layouts;
  std::vector<TruthTable> tables;
  nlohmann::json drawn;
};

// One invoice: its head, the goods table and what follows it.
DrawnPage draw_invoice(Draw& d, const PageStyle& style) {
  DrawnPage inv;
  const Party seller = draw_party(d), buyer = draw_party(d);
  const bool services = d.chance(0.25);
  static const std::vector<std::string> titles = {"Счёт на оплату", "Счёт", "Счёт-фактура", "Товарная накладная"};
  const std::string title = services ? std::string("Акт оказанных услуг") : d.pick(titles);
  const std::string number = std::to_string(d.in(3, 980)) + (d.chance(0.2) ? "/26" : "");
  std::string body;
  const bool bank = !services && d.chance(0.35);
  if (bank) {
    const HtmlTable bt = bank_table(d, seller);
    body += table_html(bt, style) + "<p>&nbsp;</p>\n";
    inv.layouts.push_back(bt);
    inv.tables.push_back(truth_of(bt));
  }
  const int title_pt = style.font_pt + d.in(2, 4);
  body += paragraph(title + " № " + number + " от " + draw_date(d, d.chance(0.6)), d.chance(0.5) ? "center" : "left",
                    true, title_pt);
  const std::string who = services ? "Исполнитель" : d.chance(0.5) ? "Поставщик" : "Продавец";
  const std::string whom = services ? "Заказчик" : "Покупатель";
  body += paragraph(who + ": " + seller.org + ", ИНН " + seller.inn + ", КПП " + seller.kpp + ", " + seller.address);
  body += paragraph(whom + ": " + buyer.org + ", ИНН " + buyer.inn + ", " + buyer.address);
  if (d.chance(0.5)) body += paragraph("Основание: договор № " + std::to_string(d.in(1, 99)) + " от " + draw_date(d, false));

  // The columns, left to right.
  const bool vat_free = d.chance(0.2);
  const bool with_code = d.chance(0.3);
  const bool unit_first = d.chance(0.7);  // the unit before the quantity
  const int vat = vat_free ? 0 : d.in(0, 2);  // 0: no VAT columns, 1: the rate, 2: rate and sum under "НДС"
  const bool with_total = vat == 2 && d.chance(0.7);
  const bool col_numbers = d.chance(0.2);
  const std::string num_align = d.chance(0.7) ? "right" : "center";
  enum Col { NO, NAME, CODE, UNIT, QTY, PRICE, SUM, RATE, VAT_SUM, TOTAL };
  std::vector<Col> cols = {NO, NAME};
  auto unit_cols = [&] {
    if (with_code) cols.push_back(CODE);
    cols.push_back(UNIT);
  };
  if (unit_first) unit_cols();
  cols.push_back(QTY);
  if (!unit_first) unit_cols();
  cols.push_back(PRICE);
  cols.push_back(SUM);
  if (vat >= 1) cols.push_back(RATE);
  if (vat == 2) cols.push_back(VAT_SUM);
  if (with_total) cols.push_back(TOTAL);
  const bool two_rows = with_code || vat == 2;
  auto head_of = [&](Col c) -> std::string {
    switch (c) {
      case NO: return "№";
      case NAME: return services ? "Наименование работ, услуг" : d.chance(0.5) ? "Наименование товара" : "Товары (работы, услуги)";
      case CODE: return "код";
      case UNIT: return with_code ? "наим." : d.chance(0.5) ? "Ед." : "Ед. изм.";
      case QTY: return d.chance(0.5) ? "Кол-во" : "Количество";
      case PRICE: return vat_free || vat == 0 ? "Цена" : "Цена без НДС";
      case SUM: return vat == 0 ? "Сумма" : "Сумма без НДС";
      case RATE: return vat == 2 ? "ставка" : "НДС";
      case VAT_SUM: return "сумма";
      case TOTAL: return "Сумма с НДС";
    }
    return {};
  };
  auto width_of = [&](Col c) {
    switch (c) {
      case NO: return d.in(4, 6);
      case NAME: return 0;
      case CODE: return d.in(5, 7);
      case UNIT: return d.in(5, 9);
      case QTY: return d.in(6, 9);
      case PRICE: return d.in(10, 13);
      case SUM: return d.in(11, 14);
      case RATE: return d.in(6, 8);
      case VAT_SUM: return d.in(9, 12);
      case TOTAL: return d.in(11, 14);
    }
    return 0;
  };
  HtmlTable t;
  for (Col c : cols) t.widths_pct.push_back(width_of(c));
  t.widths_pct = fill_widths(t.widths_pct);
  t.head_rows = (two_rows ? 2 : 1) + (col_numbers ? 1 : 0);
  {
    std::vector<HtmlCell> top, under;
    const int span = two_rows ? 2 : 1;
    for (size_t i = 0; i < cols.size(); ++i) {
      const Col c = cols[i];
      if (c == CODE) {
        top.push_back({"Единица измерения", "center", true, 1, 2});
        under.push_back({head_of(CODE), "center", true});
      } else if (c == UNIT && with_code) {
        under.push_back({head_of(UNIT), "center", true});
      } else if (c == RATE && vat == 2) {
        top.push_back({"НДС", "center", true, 1, 2});
        under.push_back({head_of(RATE), "center", true});
      } else if (c == VAT_SUM) {
        under.push_back({head_of(VAT_SUM), "center", true});
      } else {
        top.push_back({head_of(c), "center", true, span, 1});
      }
    }
    t.rows.push_back(top);
    if (two_rows) t.rows.push_back(under);
    if (col_numbers) {
      std::vector<HtmlCell> numbers;
      for (size_t i = 0; i < cols.size(); ++i) numbers.push_back({std::to_string(i + 1), "center"});
      t.rows.push_back(numbers);
    }
  }
  std::vector<Goods> stock = goods_stock();
  if (services) std::erase_if(stock, [](const Goods& g) { return g.unit != "усл. ед." && g.unit != "ч"; });
  const int most = style.font_pt <= 9 ? 14 : style.font_pt == 10 ? 11 : style.font_pt == 11 ? 9 : 8;
  const int n = std::min(d.in(3, most - (bank ? 2 : 0)), static_cast<int>(stock.size()));
  long long sum_all = 0, vat_all = 0;
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(d.in(0, static_cast<int>(stock.size()) - 1));
    const Goods g = stock[k];
    stock.erase(stock.begin() + static_cast<long>(k));
    const auto [qty_milli, qty] = draw_quantity(d, g.unit);
    const long long price = draw_price(d);
    const long long sum = (qty_milli * price + 500) / 1000;
    const int rate = g.food ? 10 : 20;
    // Without VAT columns the prices hold the tax; with them it comes on top.
    const long long vat_sum = vat == 0 ? (sum * rate + 50 + rate / 2) / (100 + rate) : (sum * rate + 50) / 100;
    sum_all += sum;
    vat_all += vat_sum;
    std::vector<HtmlCell> row;
    for (Col c : cols) {
      switch (c) {
        case NO: row.push_back({std::to_string(i + 1), "center"}); break;
        case NAME: row.push_back({g.name, "left"}); break;
        case CODE: row.push_back({unit_code(g.unit), "center"}); break;
        case UNIT: row.push_back({g.unit, "center"}); break;
        case QTY: row.push_back({qty, num_align}); break;
        case PRICE: row.push_back({money(price, NBSP), "right"}); break;
        case SUM: row.push_back({money(sum, NBSP), "right"}); break;
        case RATE: row.push_back({std::to_string(rate) + NBSP + "%", "center"}); break;
        case VAT_SUM: row.push_back({money(vat_sum, NBSP), "right"}); break;
        case TOTAL: row.push_back({money(sum + vat_sum, NBSP), "right"}); break;
      }
    }
    t.rows.push_back(row);
  }
  const long long to_pay = vat == 0 ? sum_all : sum_all + vat_all;
  const bool totals_inside = d.chance(0.6);
  if (totals_inside) {
    // "Итого" across the columns before the sum, the sums below their columns.
    const int sum_at = static_cast<int>(std::find(cols.begin(), cols.end(), SUM) - cols.begin());
    std::vector<HtmlCell> row = {{"Итого:", "right", true, 1, sum_at}};
    for (size_t i = static_cast<size_t>(sum_at); i < cols.size(); ++i) {
      const Col c = cols[i];
      std::string v;
      if (c == SUM) v = money(sum_all, NBSP);
      if (c == VAT_SUM) v = money(vat_all, NBSP);
      if (c == TOTAL) v = money(sum_all + vat_all, NBSP);
      row.push_back({v, "right", true});
    }
    t.rows.push_back(row);
    if (vat == 1 || vat == 0) {
      const std::string label = vat_free ? "Без налога (НДС)" : vat == 0 ? "В том числе НДС:" : "Итого НДС:";
      std::vector<HtmlCell> vat_row = {{label, "right", true, 1, sum_at}};
      for (size_t i = static_cast<size_t>(sum_at); i < cols.size(); ++i)
        vat_row.push_back({cols[i] == SUM ? (vat_free ? "—" : money(vat_all, NBSP)) : "", "right", true});
      t.rows.push_back(vat_row);
    }
  }
  body += table_html(t, style);
  inv.layouts.push_back(t);
  inv.tables.push_back(truth_of(t));
  if (!totals_inside) {
    body += paragraph("Итого: " + money(sum_all, NBSP), "right", true);
    body += paragraph(vat_free   ? std::string("Без налога (НДС)")
                      : vat == 0 ? "В том числе НДС: " + money(vat_all, NBSP)
                                 : "НДС: " + money(vat_all, NBSP),
                      "right", true);
    body += paragraph("Всего к оплате: " + money(to_pay, NBSP), "right", true);
  }
  body += paragraph("Всего наименований " + std::to_string(n) + ", на сумму " + money(to_pay, NBSP) + " руб.");
  body += "<p>&nbsp;</p>\n";
  const std::string boss = d.pick(signers()), accountant = d.pick(signers());
  if (services) {
    body += paragraph("Исполнитель ____________ / " + boss + " /");
    body += paragraph("Заказчик ____________ / " + accountant + " /");
  } else {
    body += paragraph("Руководитель ____________ / " + boss + " /");
    body += paragraph("Главный бухгалтер ____________ / " + accountant + " /");
  }
  inv.html = page_html(style, body);
  inv.drawn = {{"kind", services ? "act" : "invoice"}, {"bank_table", bank},         {"unit_code", with_code},
               {"vat", vat_free ? "free" : vat == 0 ? "none" : vat == 1 ? "rate" : "rate+sum"},
               {"column_numbers", col_numbers}, {"totals", totals_inside ? "inside" : "below"}};
  return inv;
}

// ---------------------------------------------------------------- lessons

DrawnPage draw_lessons(Draw& d, const PageStyle& style) {
  static const std::vector<std::string> subjects = {"математике", "информатике", "физике", "русскому языку",
                                                    "истории", "биологии"};
  static const std::vector<std::string> topics = {
      "Натуральные числа и шкалы",
      "Сложение и вычитание натуральных чисел",
      "Умножение и деление натуральных чисел",
      "Упрощение выражений",
      "Площади и объёмы",
      "Обыкновенные дроби",
      "Десятичные дроби. Сравнение десятичных дробей",
      "Сложение и вычитание десятичных дробей",
      "Контрольная работа по теме «Десятичные дроби»",
      "Анализ контрольной работы. Работа над ошибками",
      "Информация и информационные процессы",
      "Кодирование текстовой и графической информации",
      "Алгоритмы и исполнители",
      "Основные алгоритмические конструкции",
      "Механическое движение. Скорость",
      "Плотность вещества",
      "Сила тяжести. Вес тела",
      "Давление твёрдых тел, жидкостей и газов",
      "Лабораторная работа № 3 «Измерение плотности жидкости»",
      "Правописание приставок",
      "Сложноподчинённое предложение",
      "Повторение изученного в 5–6 классах",
      "Древний Египет",
      "Клеточное строение организмов",
      "Итоговое повторение"};
  static const std::vector<std::string> rooms = {"214", "305", "112", "407", "118", "21"};
  std::string body;
  body += paragraph("УТВЕРЖДАЮ", "right", true);
  body += paragraph("Директор МБОУ «Средняя школа № " + std::to_string(d.in(1, 40)) + "»", "right");
  body += paragraph("____________ / " + d.pick(signers()) + " /", "right");
  body += paragraph("«" + std::to_string(d.in(20, 31)) + "» августа 2026 г.", "right");
  const int grade = d.in(5, 11);
  body += paragraph("Календарно-тематическое планирование по " + d.pick(subjects) + ", " + std::to_string(grade) +
                        " класс",
                    "center", true, style.font_pt + d.in(1, 3));
  body += paragraph("Учитель: " + d.pick(signers()) + ", на " + std::to_string(d.in(34, 68)) + " часов в год");

  const bool two_dates = d.chance(0.5);
  const bool homework = d.chance(0.6);
  const bool room = d.chance(0.5);
  const bool long_year = d.chance(0.5);  // dates with the year
  HtmlTable t;
  t.head_rows = two_dates ? 2 : 1;
  const int span = two_dates ? 2 : 1;
  std::vector<HtmlCell> top = {{"Урок", "center", true, span, 1}, {"Тема урока", "center", true, span, 1},
                               {"Часы", "center", true, span, 1}};
  std::vector<HtmlCell> under;
  t.widths_pct = {d.in(6, 9), 0, d.in(6, 8)};
  if (two_dates) {
    top.push_back({"Дата проведения", "center", true, 1, 2});
    under = {{"план", "center", true}, {"факт", "center", true}};
    t.widths_pct.push_back(long_year ? d.in(11, 13) : d.in(8, 10));
    t.widths_pct.push_back(long_year ? d.in(11, 13) : d.in(8, 10));
  } else {
    top.push_back({"Дата", "center", true, 1, 1});
    t.widths_pct.push_back(long_year ? d.in(11, 13) : d.in(8, 10));
  }
  if (homework) top.push_back({"Домашнее задание", "center", true, span, 1}), t.widths_pct.push_back(d.in(15, 20));
  if (room) top.push_back({"Кабинет", "center", true, span, 1}), t.widths_pct.push_back(d.in(8, 10));
  t.widths_pct = fill_widths(t.widths_pct);
  t.rows.push_back(top);
  if (two_dates) t.rows.push_back(under);
  const int most = style.font_pt <= 9 ? 18 : style.font_pt <= 10 ? 15 : 12;
  const int n = d.in(6, most);
  int section = 1, lesson = 0;
  int day = d.in(1, 7), month = 9;
  std::vector<std::string> pool = topics;
  for (int i = 0; i < n; ++i) {
    if (lesson >= 2 && d.chance(0.3)) ++section, lesson = 0;
    ++lesson;
    const size_t k = static_cast<size_t>(d.in(0, static_cast<int>(pool.size()) - 1));
    const std::string topic = pool[k];
    pool.erase(pool.begin() + static_cast<long>(k));
    char date[32];
    if (long_year) std::snprintf(date, sizeof date, "%02d.%02d.2026", day, month);
    else std::snprintf(date, sizeof date, "%02d.%02d", day, month);
    std::vector<HtmlCell> row = {{std::to_string(section) + "." + std::to_string(lesson), "center"},
                                 {topic, "left"},
                                 {d.chance(0.8) ? "1" : d.chance(0.5) ? "2" : "0,5", "center"},
                                 {date, "center"}};
    if (two_dates) row.push_back({i < n / 2 ? std::string(date) : std::string(), "center"});
    if (homework) {
      const int para = d.in(1, 40);
      row.push_back({d.chance(0.5) ? "§ " + std::to_string(para) + ", № " + std::to_string(d.in(100, 900))
                                   : "п. " + std::to_string(para) + ", с. " + std::to_string(d.in(10, 250)),
                     "left"});
    }
    if (room) row.push_back({d.pick(rooms), "center"});
    t.rows.push_back(row);
    day += d.chance(0.5) ? 7 : 3;
    if (day > 30) day -= 30, ++month;
  }
  body += table_html(t, style);
  body += "<p>&nbsp;</p>\n";
  body += paragraph("Учитель ____________ / " + d.pick(signers()) + " /");
  DrawnPage out;
  out.html = page_html(style, body);
  out.layouts = {t};
  out.tables = {truth_of(t)};
  out.drawn = {{"kind", "lessons"}, {"two_dates", two_dates}, {"homework", homework}, {"room", room}};
  return out;
}

// Whether the tables fit the text width: each column at least as wide as
// its widest word that cannot break (a number's groups hold together) with
// the cell's padding, a letter taken as wide as the widest faces of its
// kind set it. A table wider than that runs off the sheet.
bool tables_fit(const DrawnPage& page, const PageStyle& s) {
  const double text_pt = (21.0 - 2 * s.margin_cm) / 2.54 * 72.0;
  const bool narrow = s.face.find("Narrow") != std::string::npos || s.face.find("Condensed") != std::string::npos;
  const double em = narrow ? 0.5 : 0.62;
  for (const HtmlTable& t : page.layouts) {
    std::vector<double> least(t.widths_pct.size(), 0.0);
    for (const auto& row : t.rows) {
      size_t col = 0;
      for (const HtmlCell& c : row) {
        // Cells are laid out in order here; a merged cell from a row above
        // shifts nothing that matters for its columns' least widths.
        if (c.cols == 1 && col < least.size()) {
          // Lines break at plain blanks only.
          size_t widest = 0, run = 0;
          for (char32_t ch : text::to_u32(c.text)) {
            run = ch == U' ' ? 0 : run + 1;
            widest = std::max(widest, run);
          }
          least[col] = std::max(least[col], double(widest) * s.font_pt * em * (c.bold ? 1.1 : 1.0));
        }
        col += static_cast<size_t>(c.cols);
      }
    }
    double width = 0;
    for (double w : least) width += w + 2 * s.padding_px * 0.75 + 2.0;
    if (width > text_pt) return false;
  }
  return true;
}

// ---------------------------------------------------------------- looks

Spoil draw_scan(Draw& d, unsigned seed) {
  Spoil s{0, 0, seed};
  s.skew_deg = (d.chance(0.5) ? -1 : 1) * d.real(0.2, 1.5);
  s.blur_px = d.real(0.4, 0.9);
  s.jpeg_quality = d.in(50, 90);
  return s;
}

Photo draw_photo(Draw& d, const std::string& name, unsigned seed) {
  Photo p{name, d.real(0.008, 0.03), d.real(0.6, 0.9), d.real(0.8, 1.4), d.in(60, 85), seed};
  p.shadows = d.in(1, 3);
  p.shadow_depth = d.real(0.2, 0.4);
  return p;
}

}  // namespace

std::vector<ExtraDocument> table_documents() {
  std::vector<ExtraDocument> out;
  for (int seed = 1; seed <= SEEDS; ++seed) {
    // Drawn again with a smaller type, then a smaller padding, then narrower
    // margins until its tables fit the sheet.
    PageStyle style;
    DrawnPage page;
    for (int squeeze = 0;; ++squeeze) {
      Draw d(static_cast<unsigned>(seed));
      style = draw_style(d);
      style.font_pt = std::min(style.font_pt, std::max(8, 12 - squeeze));
      style.padding_px = std::min(style.padding_px, std::max(1, 12 - squeeze));
      style.margin_cm = std::min(style.margin_cm, std::max(1.0, 2.5 - 0.3 * std::max(0, squeeze - 11)));
      page = lesson_page(seed) ? draw_lessons(d, style) : draw_invoice(d, style);
      if (tables_fit(page, style)) break;
      if (squeeze > 16) throw std::logic_error("table corpus: seed " + std::to_string(seed) + " draws a table too wide");
    }
    char name[32];
    std::snprintf(name, sizeof name, "%s-%02d", lesson_page(seed) ? "lessons" : "invoice", seed);
    ExtraDocument x;
    x.name = name;
    x.html = page.html;
    x.tables = page.tables;
    x.ruled_table = true;
    x.clean_look = true;
    Draw looks(10000u + static_cast<unsigned>(seed));
    x.spoils = {draw_scan(looks, 1000u + static_cast<unsigned>(seed))};
    x.photos = {draw_photo(looks, x.name + "-photo", 2000u + static_cast<unsigned>(seed))};
    nlohmann::json drawn = page.drawn;
    drawn.update({{"face", style.face},
                  {"font_pt", style.font_pt},
                  {"padding_px", style.padding_px},
                  {"rules", style.rules},
                  {"margin_cm", style.margin_cm}});
    x.page_extra = {{"set", measure_only(seed) ? "measure" : "tune"}, {"seed", seed}, {"drawn", drawn}};
    out.push_back(std::move(x));
  }
  return out;
}

}  // namespace orvanta::corpus
