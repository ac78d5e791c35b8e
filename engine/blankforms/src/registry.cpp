// The form registry, field tables, stop labels, shared patterns and the off
// switch: built once when the library loads and only read afterwards.
#include <algorithm>
#include <cstdlib>

#include "orvanta/blankforms/blankforms.hpp"
#include "patterns.hpp"
#include "unicode.hpp"

namespace orvanta::blankforms {

namespace {

// Any non-empty value counts, so "0" and "false" give true as well; unset and empty give false.
// DISABLED takes the answer once at load, so a later change of the environment has no effect on
// it.
bool read_disabled() {
  const char* v = std::getenv("ORVANTA_NOFORMTPL");
  return v != nullptr && *v != '\0';
}

// A function-local static, built on the first call, so forms() can take its address whatever the
// order of the globals below. The order of the entries matters: upd_order() is taken from it, and
// a number row must follow that order from left to right.
const ColumnTable& upd_headers() {
  static const ColumnTable t{
      {"А", "№"},
      {"Б", "Код тов/раб/усл"},
      {"1", "Наименование товара"},
      {"1а", "Код вида товара"},
      {"1б", "Код ОКПД2"},
      {"2", "Ед. изм. (код)"},
      {"2а", "Ед. изм."},
      {"3", "Количество"},
      {"4", "Цена"},
      {"5", "Стоимость без налога"},
      {"6", "В т.ч. акциз"},
      {"7", "Налог. ставка"},
      {"8", "Сумма налога"},
      {"9", "Стоимость с налогом"},
      {"10", "Страна (код)"},
      {"10а", "Страна"},
      {"11", "Рег. № декл./партии"},
      {"12", "Просл. ед. (код)"},
      {"12а", "Просл. ед."},
      {"13", "Просл. кол-во"},
  };
  return t;
}

// Keeps the table's order and drops the titles.
std::vector<std::string> keys_of(const ColumnTable& t) {
  std::vector<std::string> out;
  for (const auto& [k, v] : t) out.push_back(k);
  return out;
}

const std::vector<std::string>& upd_order() {
  static const std::vector<std::string> o = keys_of(upd_headers());
  return o;
}

const std::vector<std::string>& torg_order() {
  static const std::vector<std::string> o = [] {
    std::vector<std::string> v;
    for (int i = 1; i <= 15; ++i) v.push_back(std::to_string(i));
    return v;
  }();
  return o;
}

const ColumnTable& torg_headers() {
  static const ColumnTable t = [] {
    static const char* titles[15] = {"№",           "Наименование товара", "Код",           "Ед. изм.",
                                     "Код ОКЕИ",    "Вид упаковки",        "Кол-во в месте", "Мест, штук",
                                     "Масса брутто", "Масса нетто",         "Цена",          "Сумма без НДС",
                                     "Ставка НДС, %", "Сумма НДС",          "Сумма с НДС"};
    ColumnTable v;
    // The label comes from torg_order(), so table and order cannot drift apart: i = 2 gives label
    // "3" with the title "Код".
    for (int i = 0; i < 15; ++i) v.emplace_back(torg_order()[static_cast<size_t>(i)], titles[i]);
    return v;
  }();
  return t;
}

const FieldTable& upd_fields() {
  static const FieldTable t{{"seller", "Продавец"}, {"buyer", "Покупатель"}};
  return t;
}

const FieldTable& torg_fields() {
  static const FieldTable t{{"shipper", "Грузоотправитель"},
                            {"consignee", "Грузополучатель"},
                            {"supplier", "Поставщик"},
                            {"payer", "Плательщик"},
                            {"basis", "Основание"}};
  return t;
}

// The records point at the function-local tables above, which live until the program ends, so
// copies of a record may share them. The field table is left unset here; working_spec fills it in
// on a copy.
const FormRegistry& forms() {
  static const FormRegistry r = [] {
    FormRegistry v;
    FormRecord upd;
    upd.name = "Универсальный передаточный документ";
    upd.headers = &upd_headers();
    upd.order = &upd_order();
    upd.num_col = "А";
    // A line with five recognised labels is passed over by _find_number_row; six are enough.
    upd.min_labels = 6;
    upd.digit_seq = false;
    upd.end = {"всего"};
    v.emplace_back("upd", upd);
    FormRecord torg;
    torg.name = "Товарная накладная (ТОРГ-12)";
    torg.headers = &torg_headers();
    torg.order = &torg_order();
    torg.num_col = "1";
    torg.min_labels = 8;
    torg.digit_seq = true;
    torg.end = {"итого", "всего по накладной"};
    torg.scan_grid = true;
    v.emplace_back("torg12", torg);
    return v;
  }();
  return r;
}

// Lower-case stems rather than whole words: "покупател" is contained in both "покупатель" and
// "покупателя".
const std::vector<std::string>& stop_labels() {
  static const std::vector<std::string> s{
      "покупател",   "продавец",    "адрес:",   "инн/кпп",          "грузоотправ", "грузополуч",
      "поставщик",   "плательщик",  "валюта",   "к платежно",       "идентификатор", "статус",
      "основание",   "форма по",    "по окуд",  "по окпо",          "по окдп",     "по окей",
      "вид деятельности", "транспортн", "номер докум", "вид операц", "структурное подразд"};
  return s;
}

}  // namespace

// Built in this order at load: the switch, the tables, the registry, the stop
// labels, the patterns.
extern const bool DISABLED = read_disabled();
// Bound to the static inside forms(), not to a copy, so pointers into it stay good while the
// program runs.
const FormRegistry& FORMS = forms();

namespace detail {

const ColumnTable& UPD_HEADERS = upd_headers();
const std::vector<std::string>& UPD_ORDER = upd_order();
const ColumnTable& TORG_HEADERS = torg_headers();
const std::vector<std::string>& TORG_ORDER = torg_order();
const FieldTable& UPD_FIELDS = upd_fields();
const FieldTable& TORG_FIELDS = torg_fields();
const std::vector<std::string>& STOP_LABELS = stop_labels();

// The group spans the whole pattern, so a hit gives two equal strings. Blanks around the slash are
// allowed: "7701234567 / 770101001" matches.
const Pattern& RE_INN() {
  static const Pattern p("(\\d{10,12}\\s*/\\s*\\d{9})", 0);
  return p;
}
// Group 1 is the number and group 2 the date, and both are required: "Счёт-фактура № 123 от
// 01.02.2024" gives "123" and "01.02.2024", while a number with no date after it gives nothing.
// The [\s_]* parts step over the underscores of a ruled blank.
const Pattern& RE_NUMBER_DATE() {
  static const Pattern p(
      "(?:сч[её]т[-\\s]*фактур[аы]?|накладн[аяой]+|№\\s*документа)\\s*№?[\\s_]*([0-9A-Za-zА-Яа-я\\-/]+)"
      "[\\s_]*(?:от|дата)[\\s_]*(\\d{1,2}[.\\-/]\\d{1,2}[.\\-/]\\d{2,4})",
      UREGEX_CASE_INSENSITIVE);
  return p;
}
// Checks the shape only, not the calendar; "1/2/24" fits too. The date part of RE_NUMBER_DATE has
// the same shape, so change both together.
const Pattern& RE_DATE() {
  static const Pattern p("\\d{1,2}[.\\-/]\\d{1,2}[.\\-/]\\d{2,4}", 0);
  return p;
}

namespace {
// Calls each getter once so that the patterns are compiled at load; a pattern that ICU rejects
// then throws there and not in the middle of a page.
const bool patterns_ready = (RE_INN(), RE_NUMBER_DATE(), RE_DATE(), true);
}

std::vector<std::string> re_inn_search(std::string_view text) { return RE_INN().search(text); }
std::vector<std::string> re_number_date_search(std::string_view text) {
  return RE_NUMBER_DATE().search(text);
}
std::vector<std::string> re_date_search(std::string_view text) { return RE_DATE().search(text); }

// The comparison is exact, so "UPD" is not found. The result points into FORMS, or is null for an
// unknown key.
const FormRecord* find_form(std::string_view key) {
  for (const auto& [k, rec] : FORMS)
    if (k == key) return &rec;
  return nullptr;
}

// Works on a copy, so the shared record stays as it was. Every key but "upd" gets the TORG-12
// fields; a third form needs its own branch here.
FormRecord working_spec(std::string_view key, const FormRecord& record) {
  FormRecord spec = record;
  spec.fields = key == "upd" ? &UPD_FIELDS : &TORG_FIELDS;
  return spec;
}

}  // namespace detail

// The pointer leads into the stored entry; do not keep it across set or erase.
const std::string* FieldMap::find(std::string_view key) const {
  for (const auto& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

// A known key keeps its place and only its value changes; a new key goes to the end. The order of
// entries is thus the order of first setting.
void FieldMap::set(std::string_view key, std::string value) {
  for (auto& e : entries_)
    if (e.first == key) {
      e.second = std::move(value);
      return;
    }
  entries_.emplace_back(std::string(key), std::move(value));
}

// The remaining entries keep their order; a key erased and set again moves to the end.
bool FieldMap::erase(std::string_view key) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

}  // namespace orvanta::blankforms
