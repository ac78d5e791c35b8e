// The two accounting forms as documents a Russian office prints: HTML that
// LibreOffice lays out (a header block, the goods table with its row of
// column numbers and five goods rows, the totals, a signature line), with
// the goods, totals and header fields as typed. The forms' own tests read
// them back; the scan-like page corpus prints them as scans and photos.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orvanta::blankforms::testing {

using Row = std::vector<std::string>;
using Entries = std::vector<std::pair<std::string, std::string>>;

// One printed form together with the answers expected from reading it back. The labels, titles and
// goods reach the page through goods_table, but the totals and header fields are typed a second
// time inside the HTML. Changing a printed sum, name or number therefore means changing the
// matching entry here as well, or the tests compare against a value the page does not show.
struct FormData {
  // Either "upd" or "torg12". The tests compare it with the form name that classification and
  // extraction return, and goods_table uses it to choose the wide column, so it has to be set
  // before the table is built. The office variants keep the key of the plain form.
  std::string key;
  std::vector<std::string> labels;  // printed in the column-number row
  // Runs parallel to labels: index i means the same column in labels, titles, totals and each
  // goods row. Both forms have 15 columns.
  std::vector<std::string> titles;
  std::vector<Row> goods;           // a cell may hold "<br>" for a forced line break
  // One entry per column, with an empty string wherever the printed row has a spanned, blank or
  // "Х" cell.
  Row totals;                       // as the extraction gives it back
  // The tests look these up by name, so their order carries no meaning.
  Entries fields;                   // what header_fields_from_words must give
  std::string html;
};

// Turns a goods cell as typed into the text expected back from the page: each forced line break
// becomes one space, so "Бумага", a break and "офисная" give "Бумага офисная". Other markup or
// entities would pass through unchanged and then fail to match the printed text.
inline std::string cell_text(const std::string& c) {
  std::string out;
  for (size_t i = 0; i < c.size();) {
    // Near the end of the string compare looks at fewer than four characters, so a cut-off tag is
    // no match and is copied as it stands. The search goes byte by byte, which cannot split a
    // Cyrillic letter because the bytes of a multi-byte UTF-8 character never equal an ASCII "<".
    if (c.compare(i, 4, "<br>") == 0) {
      out += ' ';
      i += 4;
    } else {
      out += c[i++];
    }
  }
  return out;
}

// The page (A4 landscape unless told otherwise) and the type of the forms.
inline std::string style(bool landscape = true) {
  // The explicit std::string is needed because the conditional yields a plain character pointer,
  // and two of those cannot be added. The rules for class g apply to the tables that carry that
  // class, so the party and signature tables stay without borders unless their cells set their
  // own.
  return std::string("<style>\n@page { size: ") + (landscape ? "29.7cm 21cm" : "21cm 29.7cm") +
         R"(; margin: 1cm; }
body { font-family: 'Liberation Sans'; font-size: 8pt; }
p { margin: 0; }
table.g { border-collapse: collapse; }
table.g td { border: 1px solid black; vertical-align: top; padding: 1px 2px; font-size: 7pt; }
</style>)";
}

// Builds the table from top to bottom: titles, column numbers, goods, then the caller's totals
// rows. Text goes in unescaped, which is what lets a goods cell carry a line-break tag; a literal
// "&" or "<" in a cell would be read as markup. The form's key, labels, titles and goods must
// already be filled in.
inline std::string goods_table(const FormData& f, const std::string& totals_html) {
  std::string h = "<table class=\"g\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\"><tr>";
  // The name column (the one labelled "1" on the UPD, "2" on the TORG-12) is
  // wide enough for every goods name on one line.
  const std::string name_label = f.key == "upd" ? "1" : "2";
  // Reads labels[i] for each title, so labels must be at least as long as titles. On the UPD the
  // label "1" stands at index 2, after "А" and "Б", and on the TORG-12 the label "2" stands at
  // index 1; that one title cell gets the 20% width and the layout divides the rest.
  for (size_t i = 0; i < f.titles.size(); ++i)
    h += std::string("<td valign=\"top\"") + (f.labels[i] == name_label ? " width=\"20%\"" : "") + ">" +
         f.titles[i] + "</td>";
  h += "</tr><tr>";
  // The extraction locates the columns by this row of numbers, so each label needs a cell of its
  // own, in the same order as the titles.
  for (const auto& l : f.labels) h += "<td align=\"center\" valign=\"top\">" + l + "</td>";
  h += "</tr>";
  // A row is printed with as many cells as it holds; one with fewer or more than the labels would
  // shift its values out of their columns.
  for (const auto& r : f.goods) {
    h += "<tr>";
    for (const auto& c : r) h += "<td align=\"center\" valign=\"top\">" + c + "</td>";
    h += "</tr>";
  }
  // The totals come as finished rows because their merged cells differ between the forms: one row
  // for the UPD, two for the TORG-12.
  return h + totals_html + "</table>";
}

// The totals row of the UPD's goods table.
inline std::string upd_totals() {
  // The spans must add up to the 15 columns: 7 + 1 + 2 + 1 + 1 + 3. That puts 8430,00 at index 7,
  // 1686,00 at index 10 and 10116,00 at index 11, the places they have in the totals of upd_form.
  return "<tr><td colspan=\"7\">Всего к оплате</td><td align=\"center\">8430,00</td><td colspan=\"2\" align=\"center\">Х</td>"
         "<td align=\"center\">1686,00</td><td align=\"center\">10116,00</td><td colspan=\"3\"></td></tr>";
}

// The TORG-12's parties and their codes, each row written by `party`
// (caption, value, caption of the code, code).
template <class Party>
std::string torg_parties(const Party& party) {
  // Both TORG-12 layouts call this with their own row writer, so the wording of the parties stays
  // the same while the cells differ. The writer has to return a std::string for the rows to be
  // joined. The names, addresses and basis must equal the shipper, consignee, supplier, payer and
  // basis entries in torg_form. The first row has a code but no party, and the last a party line
  // but no code.
  return party("", "", "Форма по ОКУД", "0330212") +
         party("Грузоотправитель", "ООО «Альфа», 123456, г. Москва, ул. Ленина, д. 1", "по ОКПО", "12345678") +
         party("Грузополучатель", "АО «Бета», 190000, г. Санкт-Петербург, Невский пр., д. 2", "по ОКПО", "87654321") +
         party("Поставщик", "ООО «Альфа», 123456, г. Москва, ул. Ленина, д. 1", "по ОКПО", "12345678") +
         party("Плательщик", "АО «Бета», 190000, г. Санкт-Петербург, Невский пр., д. 2", "по ОКПО", "87654321") +
         party("Основание", "Договор поставки № 17", "", "");
}

// A sum row of the TORG-12's goods table.
inline std::string torg_sum_row(const std::string& caption) {
  // Seven spanned columns and eight single cells make up the 15. The function is called for
  // "Итого" and again for "Всего по накладной" with the same numbers, so the caption alone shows
  // which of the two rows the extraction returned.
  return "<tr><td colspan=\"7\" align=\"right\">" + caption +
         "</td><td align=\"center\">9</td><td align=\"center\">38,2</td><td align=\"center\">96</td>"
         "<td align=\"center\">Х</td><td align=\"center\">8430,00</td><td align=\"center\">Х</td>"
         "<td align=\"center\">1686,00</td><td align=\"center\">10116,00</td></tr>";
}

// Fills the table data first, since goods_table reads it while the HTML is being put together.
// office_upd_form starts from this result, so a change to the goods or fields here reaches both
// layouts, while header text has to be edited in each.
inline FormData upd_form() {
  FormData f;
  f.key = "upd";
  // Not a plain count: two lettered columns come first, and "2а" and "10а" sit between numbers, so
  // a label is not its index plus one. The letters are Cyrillic, and the tests compare them
  // exactly.
  f.labels = {"А", "Б", "1", "2", "2а", "3", "4", "5", "6", "7", "8", "9", "10", "10а", "11"};
  f.titles = {"№ п/п", "Код товара/ работ, услуг", "Наименование товара (описание выполненных работ, оказанных услуг)",
              "Единица измерения код", "условное обозначение", "Количество (объем)", "Цена (тариф) за единицу",
              "Стоимость без налога", "В том числе сумма акциза", "Налоговая ставка",
              "Сумма налога, предъявляемая покупателю", "Стоимость с налогом", "Страна происхождения код",
              "краткое наименование", "Регистрационный номер декларации"};
  // The sums agree with the totals row: 3000 + 1250 + 1800 + 1680 + 700 = 8430 before tax, 1686 of
  // tax and 10116 together. The first name has a forced break, which tests that a cell of two
  // lines comes back as one.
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
  // The caption spans seven columns and is expected in the first of them, with the other six
  // empty. The "Х" printed across indexes 8 and 9 is expected back as empty cells.
  f.totals = {"Всего к оплате", "", "", "", "", "", "", "8430,00", "", "", "1686,00", "10116,00", "", "", ""};
  // Each value must match its header line to the character, without the caption. The currency is
  // what follows "наименование, код", and the tax number entries keep both numbers and the slash
  // between them.
  f.fields = {{"number", "45"},
              {"date", "12.03.2024"},
              {"status", "1"},
              {"seller", "ООО «Альфа»"},
              {"seller_inn", "7701234567/770101001"},
              {"buyer", "АО «Бета»"},
              {"buyer_inn", "7802345678/780201001"},
              {"currency", "Российский рубль, 643"}};
  const std::string totals = upd_totals();
  // Each header line is a paragraph of its own here. The addresses, the correction line and the
  // shipper line are printed without an entry in fields, so the reader has to pick the wanted
  // values from among them.
  f.html = std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\">") + style() + "</head><body>" +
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

// Follows the same order as upd_form: table data before the HTML. The goods are the same five with
// the same money amounts, but the columns differ, with the unit name ahead of its code and packing
// and weight columns added.
inline FormData torg_form() {
  FormData f;
  f.key = "torg12";
  // Here the labels run from "1" to "15" without letters, so the label of column i is i + 1.
  for (int i = 1; i <= 15; ++i) f.labels.push_back(std::to_string(i));
  f.titles = {"Номер по порядку", "Товар наименование, характеристика", "Товар код", "Единица измерения наименование",
              "Единица измерения код по ОКЕИ", "Вид упаковки", "Количество в одном месте", "Количество мест, штук",
              "Масса брутто", "Количество (масса нетто)", "Цена, руб. коп.", "Сумма без учета НДС, руб. коп.",
              "НДС ставка, %", "НДС сумма, руб. коп.", "Сумма с учетом НДС, руб. коп."};
  // Pieces per package times packages gives the net quantity, as in 5 x 2 = 10 for the first row.
  // The columns add up to the sum rows: 9 packages, 26,0 + 1,5 + 7,4 + 1,2 + 2,1 = 38,2 gross and
  // 96 net. A changed row needs the same change in torg_sum_row and in the totals below.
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
  // Expects the "Всего по накладной" row, not the "Итого" row printed above it. The "Х" under the
  // price and the tax rate is expected as empty, at indexes 10 and 12.
  f.totals = {"Всего по накладной", "", "", "", "", "", "", "9", "38,2", "96", "", "8430,00", "", "1686,00",
              "10116,00"};
  // Unlike on the UPD, a party's value includes its address, since both stand on one line of the
  // form. The number is text, so its leading zero has to survive the reading.
  f.fields = {{"shipper", "ООО «Альфа», 123456, г. Москва, ул. Ленина, д. 1"},
              {"seller_inn", "7701234567/770101001"},
              {"consignee", "АО «Бета», 190000, г. Санкт-Петербург, Невский пр., д. 2"},
              {"buyer_inn", "7802345678/780201001"},
              {"supplier", "ООО «Альфа», 123456, г. Москва, ул. Ленина, д. 1"},
              {"payer", "АО «Бета», 190000, г. Санкт-Петербург, Невский пр., д. 2"},
              {"basis", "Договор поставки № 17"},
              {"number", "0457"},
              {"date", "12.03.2024"}};
  // The plain row writer for torg_parties: caption and value share one wide cell, and the code
  // stands at the right with no border around it.
  auto party = [](const std::string& caption, const std::string& value, const std::string& code_caption,
                  const std::string& code) {
    return "<tr><td width=\"80%\">" + caption + " " + value + "</td><td align=\"right\">" + code_caption +
           "</td><td>" + code + "</td></tr>";
  };
  // The tax numbers are not part of torg_parties, so they come from the two paragraphs below it.
  // The document number and date stand in a small table nested beside the heading, each under its
  // caption, instead of in one sentence as on the UPD.
  f.html = std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\">") + style() + "</head><body>" +
           "<p align=\"right\">Унифицированная форма № ТОРГ-12</p>"
           "<p align=\"right\">Утверждена постановлением Госкомстата России от 25.12.98 № 132</p>"
           "<table width=\"100%\" cellspacing=\"0\">" +
           torg_parties(party) + "</table>" +
           "<p>ИНН/КПП грузоотправителя 7701234567/770101001</p>"
           "<p>ИНН/КПП грузополучателя 7802345678/780201001</p>"
           "<p>&nbsp;</p>"
           "<table cellspacing=\"0\"><tr><td><b>ТОВАРНАЯ НАКЛАДНАЯ</b></td><td>"
           "<table class=\"g\" border=\"1\" cellspacing=\"0\"><tr><td>Номер документа</td><td>Дата составления</td></tr>"
           "<tr><td align=\"center\">0457</td><td align=\"center\">12.03.2024</td></tr></table></td></tr></table>"
           "<p>&nbsp;</p>" +
           goods_table(f, torg_sum_row("Итого") + torg_sum_row("Всего по накладной")) +
           "<p>&nbsp;</p><p>Отпуск груза разрешил ____________ Груз принял ____________</p>"
           "</body></html>";
  return f;
}

// The forms as an office prints them: the same goods, totals and header
// fields, laid out as on the printed blanks, every rule a black line of half a
// point. The UPD keeps its header lines in a frame with the status box at its
// left, and ends with the signature block in two halves side by side, a rule
// between them; the TORG-12 has the parties' codes in a ruled box at the
// right and the same two halves under the goods. Both are landscape.
inline const char* RULE = "0.5pt solid #000000";

// Every cell of a table's HTML ruled on all four sides.
inline std::string ruled_cells(std::string html) {
  // Begins with the same three characters it replaces and leaves the tag open, so attributes that
  // follow, such as align or colspan, stay valid. The cells passed in must not have a style of
  // their own, because HTML keeps the first of two equal attributes and would drop the later one.
  const std::string with = std::string("<td style=\"border: ") + RULE + "\"";
  // Stepping over the whole replacement is essential: a search resumed at the same place would
  // find the tag just written and never end. Closing tags do not match, because a slash follows
  // their "<".
  for (size_t at = 0; (at = html.find("<td", at)) != std::string::npos; at += with.size()) html.replace(at, 3, with);
  return html;
}

// Lays out two lists of lines as equal columns of one table, so their text shares the same heights
// on the page and a reader working line by line meets both halves together. The lists may differ
// in length; the shorter half leaves blank space below.
inline std::string signature_halves(const std::vector<std::string>& left, const std::vector<std::string>& right) {
  auto half = [](const std::vector<std::string>& lines) {
    std::string h;
    // The break goes before each line but the first, so the paragraph neither starts nor ends with
    // an empty line.
    for (const auto& l : lines) h += (h.empty() ? "" : "<br>") + l;
    return "<p>" + h + "</p>";
  };
  // The left border of the right cell is the single rule between the halves. Passing this table
  // through ruled_cells would box both halves instead.
  return "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"4\"><tr><td width=\"50%\" valign=\"top\">" + half(left) +
         "</td><td width=\"50%\" valign=\"top\" style=\"border-left: " + RULE + "\">" + half(right) +
         "</td></tr></table>";
}

// Replaces nothing but the HTML of upd_form, so the labels, goods, totals and fields of the plain
// form serve as the expected answers for this layout too.
inline FormData office_upd_form() {
  FormData f = upd_form();
  const std::string totals = upd_totals();
  // Left without its closing bracket so that each use can add attributes: the status box adds a
  // width, the header cell closes the tag at once.
  const std::string frame = std::string("<td style=\"border: ") + RULE + "\" valign=\"top\"";
  // The header lines share one cell and are parted by line breaks, with the status box beside
  // them. The box also prints a legend that starts with "1" and "2", yet the status must still
  // read as "1". Just the goods table goes through ruled_cells, as the frame cells already carry
  // their border.
  f.html = std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\">") + style() + "</head><body>" +
           "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"4\" style=\"border-collapse: collapse\"><tr>" + frame +
           " width=\"16%\"><p><b>Универсальный передаточный документ</b><br><br>"
           "Статус: 1<br><br>1 – счет-фактура и передаточный документ (акт)<br>"
           "2 – передаточный документ (акт)</p></td>" +
           frame + "><p>"
           "<b>Счет-фактура № 45 от 12.03.2024</b><br>"
           "Исправление № -- от --<br>"
           "Продавец: ООО «Альфа»<br>"
           "Адрес: 123456, г. Москва, ул. Ленина, д. 1<br>"
           "ИНН/КПП продавца: 7701234567/770101001<br>"
           "Грузоотправитель и его адрес: он же<br>"
           "Грузополучатель и его адрес: АО «Бета», г. Санкт-Петербург, Невский пр., д. 2<br>"
           "К платежно-расчетному документу № ______ от ______<br>"
           "Покупатель: АО «Бета»<br>"
           "Адрес: 190000, г. Санкт-Петербург, Невский пр., д. 2<br>"
           "ИНН/КПП покупателя: 7802345678/780201001<br>"
           "Валюта: наименование, код Российский рубль, 643</p></td></tr></table>"
           "<p>&nbsp;</p>" +
           ruled_cells(goods_table(f, totals)) + "<p>&nbsp;</p>" +
           "<p>Руководитель организации ____________ Петров А. В. &nbsp;&nbsp;&nbsp; Главный бухгалтер ____________ "
           "Сидорова Е. Н.</p><p>&nbsp;</p>" +
           signature_halves({"Товар (груз) передал / услуги, результаты работ сдал",
                             "Генеральный директор ____________ Петров А. В.",
                             "Дата отгрузки, передачи (сдачи) «12» марта 2024 г.",
                             "Иные сведения об отгрузке, передаче: без замечаний",
                             "Ответственный за оформление: бухгалтер ____________ Сидорова Е. Н.",
                             "Составитель документа: ООО «Альфа»"},
                            {"Товар (груз) получил / услуги, результаты работ принял",
                             "Директор ____________ Смирнов И. П.",
                             "Дата получения (приемки) «12» марта 2024 г.",
                             "Иные сведения о получении, приемке: претензий нет",
                             "Ответственный за оформление: кладовщик ____________ Орлова М. С.",
                             "Получатель документа: АО «Бета»"}) +
           "</body></html>";
  return f;
}

// Keeps the expected data of torg_form and replaces its HTML. The header wording is typed again
// here, apart from the parties, so the number, date and tax numbers must stay equal to the entries
// in fields.
inline FormData office_torg_form() {
  FormData f = torg_form();
  // The ruled row writer for torg_parties. The code cell gets its border even when the code is
  // empty, as in the basis row, so the box at the right runs unbroken down all six rows.
  auto party = [](const std::string& caption, const std::string& value, const std::string& code_caption,
                  const std::string& code) {
    return "<tr><td width=\"76%\">" + caption + " " + value + "</td><td align=\"right\">" + code_caption +
           "</td><td width=\"10%\" align=\"center\" style=\"border: " + RULE + "\">" + code + "</td></tr>";
  };
  // ruled_cells is applied to the number and date table before it is nested, so the outer cells
  // around it and the heading get no border. The goods table is ruled together with both of its
  // sum rows.
  f.html = std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\">") + style() + "</head><body>" +
           "<p align=\"right\">Унифицированная форма № ТОРГ-12</p>"
           "<p align=\"right\">Утверждена постановлением Госкомстата России от 25.12.98 № 132</p>"
           "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" style=\"border-collapse: collapse\">" +
           torg_parties(party) + "</table>" +
           "<p>ИНН/КПП грузоотправителя 7701234567/770101001</p>"
           "<p>ИНН/КПП грузополучателя 7802345678/780201001</p>"
           "<p>&nbsp;</p>"
           "<table cellspacing=\"0\"><tr><td><b>ТОВАРНАЯ НАКЛАДНАЯ</b></td><td>" +
           ruled_cells("<table cellspacing=\"0\" style=\"border-collapse: collapse\"><tr><td>Номер документа</td>"
                       "<td>Дата составления</td></tr><tr><td align=\"center\">0457</td><td align=\"center\">12.03.2024"
                       "</td></tr></table>") +
           "</td></tr></table><p>&nbsp;</p>" +
           ruled_cells(goods_table(f, torg_sum_row("Итого") + torg_sum_row("Всего по накладной"))) +
           "<p>&nbsp;</p><p>Товарная накладная имеет приложение на 1 листе и содержит пять порядковых номеров "
           "записей</p><p>&nbsp;</p>" +
           signature_halves({"Отпуск груза разрешил: директор ____________ Петров А. В.",
                             "Главный (старший) бухгалтер ____________ Сидорова Е. Н.",
                             "Отпуск груза произвел: кладовщик ____________ Волков Д. С.",
                             "М. П. «12» марта 2024 года"},
                            {"По доверенности № 31 от 11.03.2024",
                             "Груз принял: кладовщик ____________ Орлова М. С.",
                             "Груз получил грузополучатель: директор ____________ Смирнов И. П.",
                             "М. П. «12» марта 2024 года"}) +
           "</body></html>";
  return f;
}

}  // namespace orvanta::blankforms::testing
