// Accounting forms as an office prints them: the universal transfer document
// (UPD) and the TORG-12 waybill with five goods rows, a framed header block,
// ruled codes and the signature block in two halves, both landscape; each as
// a desk scan and as two phone photos (perspective, light falling off across
// the sheet, a dark vignette, blur, JPEG 60-75). Beside them two ruled tables
// printed side by side, scanned and photographed. Every page carries what a
// reader must read back: the column counts of its tables, and for the forms
// the header fields and goods cells that the forms library takes from them.
#include "../../blankforms/tests/form_documents.hpp"
#include "corpus_kit.hpp"

namespace orvanta::corpus {

namespace {

namespace forms = orvanta::blankforms::testing;

// Two ruled tables side by side under one title: stock left, receipts right.
std::string two_tables_html() {
  auto table = [](const std::vector<std::string>& head, const std::vector<std::vector<std::string>>& rows) {
    std::string h =
        "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\" style=\"border-collapse: collapse\"><tr>";
    for (const auto& c : head) h += "<td valign=\"top\"><b>" + c + "</b></td>";
    h += "</tr>";
    for (const auto& r : rows) {
      h += "<tr>";
      for (const auto& c : r) h += "<td valign=\"top\">" + c + "</td>";
      h += "</tr>";
    }
    return forms::ruled_cells(h + "</table>");
  };
  const std::string left = table({"№", "Наименование", "Ед.", "Кол-во", "Цена"},
                                 {{"1", "Бумага А4", "пачка", "40", "310,00"},
                                  {"2", "Ручка синяя", "шт", "150", "25,00"},
                                  {"3", "Папка-скоросшиватель", "шт", "60", "18,50"},
                                  {"4", "Степлер", "шт", "8", "420,00"},
                                  {"5", "Скрепки 28 мм", "упак", "35", "35,00"},
                                  {"6", "Маркер черный", "шт", "24", "56,00"}});
  const std::string right = table({"Дата", "Накладная", "Поставщик", "Кол-во", "Сумма", "Принял"},
                                  {{"04.03", "№ 112", "ООО «Альфа»", "20", "6200,00", "Орлова"},
                                   {"05.03", "№ 118", "АО «Бета»", "100", "2500,00", "Волков"},
                                   {"06.03", "№ 121", "ООО «Гамма»", "30", "555,00", "Орлова"},
                                   {"07.03", "№ 127", "ООО «Альфа»", "4", "1680,00", "Волков"},
                                   {"11.03", "№ 130", "ИП Смирнов", "15", "525,00", "Орлова"},
                                   {"12.03", "№ 134", "АО «Бета»", "12", "672,00", "Волков"}});
  return std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\">") + forms::style(false) +
         "</head><body><p align=\"center\"><b>Склад № 2: остатки и поступления на 12.03.2024</b></p><p>&nbsp;</p>"
         "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td width=\"44%\" valign=\"top\">"
         "<p><b>Остатки товаров</b></p>" +
         left + "</td><td width=\"4%\">&nbsp;</td><td width=\"52%\" valign=\"top\"><p><b>Поступления за неделю</b></p>" +
         right +
         "</td></tr></table><p>&nbsp;</p><p>Остатки сверены с карточками учета. Заведующий складом "
         "____________ П. П. Орлова</p></body></html>";
}

// What the forms library must read from a form: its key, the labels of its
// goods columns, the goods cells and the header fields as typed.
nlohmann::json form_truth(const forms::FormData& f) {
  nlohmann::json goods = nlohmann::json::array();
  for (const auto& r : f.goods) {
    nlohmann::json row = nlohmann::json::array();
    for (const auto& c : r) row.push_back(forms::cell_text(c));
    goods.push_back(row);
  }
  nlohmann::json fields = nlohmann::json::object();
  for (const auto& [k, v] : f.fields) fields[k] = v;
  return {{"key", f.key}, {"labels", f.labels}, {"goods", goods}, {"fields", fields}};
}

ExtraDocument form_page(const std::string& name, const forms::FormData& f, const Spoil& scan,
                        std::vector<Photo> photos) {
  ExtraDocument d;
  d.name = name;
  d.html = f.html;
  d.spoils = {scan};
  d.photos = std::move(photos);
  d.mark = [](const std::string&) { return LineMark{"form", 8}; };
  d.cut_lines = true;
  d.page_extra = {{"form", form_truth(f)}, {"table_cols", {f.labels.size()}}};
  return d;
}

}  // namespace

std::vector<ExtraDocument> form_documents() {
  std::vector<ExtraDocument> out;
  out.push_back(form_page("upd", forms::office_upd_form(), {0.6, 0.7, 51},
                          {{"upd-photo-1", 0.015, 0.6, 1.0, 72, 52, 0.35, 1.0},
                           {"upd-photo-2", 0.035, 0.45, 1.3, 62, 53, 0.5, 0.95}}));
  out.push_back(form_page("torg12", forms::office_torg_form(), {-0.8, 0.6, 54},
                          {{"torg12-photo-1", 0.02, 0.55, 1.1, 70, 55, 0.4, 1.0},
                           {"torg12-photo-2", 0.035, 0.5, 1.3, 62, 56, 0.5, 0.95}}));
  ExtraDocument tables;
  tables.name = "two-tables";
  tables.html = two_tables_html();
  tables.spoils = {{0.7, 0.6, 57}};
  tables.photos = {{"two-tables-photo", 0.03, 0.5, 1.2, 65, 58, 0.45, 1.0}};
  tables.mark = [](const std::string&) { return LineMark{"form", 8}; };
  tables.cut_lines = true;
  tables.page_extra = {{"table_cols", {5, 6}}};
  out.push_back(std::move(tables));
  return out;
}

}  // namespace orvanta::corpus
