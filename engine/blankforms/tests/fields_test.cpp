/*
 * Checks the reading of header fields on pages built from hand-placed words. The tests climb from
 * the text after one label, through the fields of whole lines and the box holding number and date,
 * to the public entry that uses the box as a fallback. Most cases compare the full list of
 * entries, so the order in which fields are set counts as well as their values.
 */
#include <gtest/gtest.h>

#include "orvanta/blankforms/blankforms.hpp"
#include "support.hpp"

namespace bf = orvanta::blankforms;
namespace d = orvanta::blankforms::detail;
using bf::testing::W;
using orvanta::PageWord;

namespace {

// One word per blank-separated piece of each line; line i at y = 20 i.
std::vector<PageWord> lines_to_words(const std::vector<std::string>& lines) {
  // Each word is 30 wide and starts 40 after the one before. The index of the line serves as its
  // line number, so every string becomes a row of its own.
  std::vector<PageWord> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    double x = 10;
    size_t start = 0;
    const std::string& l = lines[i];
    // With "<=" an empty line or a trailing blank still gets a last pass, which adds no word;
    // start then ends up past the size and stops the loop.
    while (start <= l.size()) {
      size_t sp = l.find(' ', start);
      if (sp == std::string::npos) sp = l.size();
      if (sp > start) {
        out.push_back(W(l.substr(start, sp - start), x, 20.0 * double(i), x + 30, 20.0 * double(i) + 10, int(i)));
        x += 40;
      }
      start = sp + 1;
    }
  }
  return out;
}

bf::FieldMap fields_of(const std::vector<std::string>& lines, const std::string& form) {
  // Must be a named local: the rows point into it until _header_fields has returned.
  const auto words = lines_to_words(lines);
  const auto rows = d::_rows_by_line(words);
  std::string text;
  // All lines are joined by single blanks, so a pattern run over this text may match across a line
  // end.
  for (const auto& w : words) text += (text.empty() ? "" : " ") + w.text;
  // find_form is dereferenced unchecked; pass only a registered key.
  const auto spec = d::working_spec(form, *d::find_form(form));
  return d::_header_fields(rows, text, spec);
}

using Entries = std::vector<std::pair<std::string, std::string>>;

}  // namespace

TEST(After, CutsAtStopLabelsAndReferences) {
  struct Case {
    const char* text;
    const char* label;
    const char* value;
  };
  // One reference is cut, and only at the end: "(6) (6а)" keeps "(6)", and "(1)" inside a value
  // stays. The last two cases read the same text by different labels: "его адрес" gives the
  // address, while "Грузоотправитель" stops at "адрес:" and keeps just "и его".
  const Case cases[] = {
      {"Продавец: ООО Альфа (2)", "Продавец", "ООО Альфа"},
      {"Продавец — ООО Альфа [2а]", "продавец", "ООО Альфа"},
      {"Продавец ООО Бета (6) (6а)", "Продавец", "ООО Бета (6)"},
      {"Продавец ООО (1) Бета", "Продавец", "ООО (1) Бета"},
      {"Продавец ООО Альфа Покупатель ООО Бета", "Продавец", "ООО Альфа"},
      {"Продавец Адрес: Москва", "Продавец", ""},
      {"Нет метки", "Продавец", ""},
      {"Текст Продавец", "Продавец", ""},
      {"Грузоотправитель и его адрес: ООО Альфа, г. Москва (3)", "его адрес", "ООО Альфа, г. Москва"},
      {"Грузоотправитель и его адрес: ООО Альфа, г. Москва (3)", "Грузоотправитель", "и его"},
  };
  for (const auto& c : cases) EXPECT_EQ(d::_after(c.text, c.label), c.value) << c.text;
  const std::string long_value(200, 'x');
  EXPECT_EQ(d::_after("Продавец " + long_value, "Продавец"), std::string(160, 'x'));
  // Each "ж" takes two bytes, which shows that the limit of 160 counts characters: 170 letters are
  // cut to 160, that is 320 bytes.
  const std::string cyr = [] {
    std::string s;
    for (int i = 0; i < 170; ++i) s += "ж";
    return s;
  }();
  EXPECT_EQ(d::_after("Продавец " + cyr, "Продавец"), cyr.substr(0, 160 * 2));
}

TEST(HeaderFields, Worked) {
  EXPECT_TRUE(fields_of({}, "upd").empty());
  EXPECT_EQ(fields_of({"Счёт-фактура № 123 от 01.02.2024"}, "upd").entries(),
            (Entries{{"number", "123"}, {"date", "01.02.2024"}}));
  // There is no date, so the number is not reported either.
  EXPECT_TRUE(fields_of({"СЧЕТ-ФАКТУРА N 5"}, "upd").empty());
  // A status of 3 is passed over and the next line is tried; in the case below, the first line
  // already has an accepted value and wins.
  EXPECT_EQ(fields_of({"Статус: 3", "Статус: 2"}, "upd").entries(), (Entries{{"status", "2"}}));
  EXPECT_EQ(fields_of({"Статус: 1", "Статус: 2"}, "upd").entries(), (Entries{{"status", "1"}}));
  // With two seller lines the later pair is expected, the opposite of the status rule above.
  EXPECT_EQ(fields_of({"ИНН/КПП продавца 7701234567 / 770101001", "ИНН/КПП продавца 7702222222/770202002"}, "upd")
                .entries(),
            (Entries{{"seller_inn", "7702222222/770202002"}}));
  // Two labels in one line: only the seller's pair is expected, none for the buyer.
  EXPECT_EQ(fields_of({"ИНН/КПП продавца 7701234567/770101001 ИНН/КПП покупателя 7802345678/780201001"}, "upd")
                .entries(),
            (Entries{{"seller_inn", "7701234567/770101001"}}));
  EXPECT_EQ(fields_of({"Продавец: ООО Альфа (2)"}, "upd").entries(), (Entries{{"seller", "ООО Альфа"}}));
  // The first line with the label settles the field, even when nothing follows it; the fuller
  // second line does not replace the empty value.
  EXPECT_EQ(fields_of({"Продавец", "Продавец ООО Альфа"}, "upd").entries(), (Entries{{"seller", ""}}));
  EXPECT_EQ(fields_of({"Грузоотправитель ООО Альфа Грузополучатель ООО Бета"}, "torg12").entries(),
            (Entries{{"shipper", "ООО Альфа"}, {"consignee", "ООО Бета"}}));
  EXPECT_EQ(fields_of({"Грузоотправитель и его адрес: ООО Альфа, г. Москва (3)"}, "torg12").entries(),
            (Entries{{"shipper", "ООО Альфа, г. Москва"}}));
  // The value starts after the printed hint "наименование, код" and loses the reference "(7)".
  // Without the hint, as in the next case, the field is present but empty.
  EXPECT_EQ(fields_of({"Валюта: наименование, код Российский рубль, 643 (7)"}, "upd").entries(),
            (Entries{{"currency", "Российский рубль, 643"}}));
  EXPECT_EQ(fields_of({"Валюта: рубль"}, "upd").entries(), (Entries{{"currency", ""}}));
  // Labels read with Latin look-alikes ("Пpодавец" with a Latin "p", "KПП",
  // "Bалюта") are found; the values keep the letters they were read with.
  EXPECT_EQ(fields_of({"Пpодавец: OOO Альфа", "ИНН/KПП покупателя: 7802345678/780201001",
                       "Bалюта: наименование, код Российский рубль, 643"},
                      "upd")
                .entries(),
            (Entries{{"seller", "OOO Альфа"}, {"buyer_inn", "7802345678/780201001"},
                     {"currency", "Российский рубль, 643"}}));
  // The field table follows the form key.
  EXPECT_TRUE(fields_of({"Грузоотправитель ООО Альфа"}, "upd").empty());
  // Without a field table only the fixed fields are read.
  bf::FormRecord bare = *d::find_form("upd");
  // The record comes straight from the registry, where no field table is set, so the seller line
  // gives nothing and the status is still read.
  const auto words = lines_to_words({"Продавец ООО Альфа", "Статус: 1"});
  EXPECT_EQ(d::_header_fields(d::_rows_by_line(words), "", bare).entries(), (Entries{{"status", "1"}}));
}

TEST(BoxNumberDate, Worked) {
  using Pair = std::pair<std::optional<std::string>, std::optional<std::string>>;
  // The two words form one label, 100 to 200 across and 50 to 60 down, with a gap of 5 between
  // them. The cases below measure their distances from these edges.
  const PageWord num_label = W("Номер", 100, 50, 140, 60, 0), doc_label = W("документа", 145, 50, 200, 60, 0);
  EXPECT_EQ(d::_box_number_date({num_label, doc_label, W("0457", 105, 65, 130, 75, 1),
                                 W("12.03.2024", 215, 65, 270, 75, 1)}),
            (Pair{"0457", "12.03.2024"}));
  EXPECT_EQ(d::_box_number_date({}), (Pair{}));
  EXPECT_EQ(d::_box_number_date({W("Дата", 0, 0, 10, 10, 0)}), (Pair{}));
  // Partner at gap 0, at 220, or on the left: no label.
  for (double x0 : {140.0, 360.0, 40.0})
    EXPECT_EQ(d::_box_number_date({num_label, W("документа", x0, 50, x0 + 55, 60, 0), W("15", 105, 65, 130, 75, 1)}),
              (Pair{}));
  // The label read as one joined word is not recognised.
  EXPECT_EQ(d::_box_number_date({W("номердокумента", 100, 50, 200, 60, 0), W("15", 105, 65, 130, 75, 1)}), (Pair{}));
  // Band limits: top exactly ly1 - 2 is out, left edge exactly lx0 - 30 is in.
  EXPECT_EQ(d::_box_number_date({num_label, doc_label, W("15", 105, 58, 130, 68, 1)}), (Pair{}));
  EXPECT_EQ(d::_box_number_date({num_label, doc_label, W("15", 70, 65, 90, 75, 1)}), (Pair{"15", std::nullopt}));
  // A top of 120 lies 60 below the label's lower edge, too far down to be its value.
  EXPECT_EQ(d::_box_number_date({num_label, doc_label, W("15", 105, 120, 130, 130, 1)}), (Pair{}));
  // Value row: a second line further down is not read.
  EXPECT_EQ(d::_box_number_date({num_label, doc_label, W("А1", 105, 65, 130, 75, 1), W("15", 150, 80, 160, 90, 2)}),
            (Pair{"А1", std::nullopt}));
  // One word placed under the number label and what it should be read as; null means that the
  // field stays unset.
  struct Tok {
    const char* text;
    const char* num;
    const char* date;
  };
  // The text decides between number and date, not the position: dates are recognised here though
  // they stand under "Номер". Hyphen and slash may stand inside a number, as in "АБ-123/4", but
  // "-12" fails, and so does "ТОРГ", which has no digit. Blanks around "7" are dropped.
  const Tok toks[] = {{"12.03.2024г.", nullptr, "12.03.2024"}, {"1/2/24", nullptr, "1/2/24"},
                      {"АБ-123/4", "АБ-123/4", nullptr},    {"№15", nullptr, nullptr},
                      {"15,0", nullptr, nullptr},           {"Ёлка1", nullptr, nullptr},
                      {"-12", nullptr, nullptr},            {"ТОРГ", nullptr, nullptr},
                      {" 7 ", "7", nullptr},                {"   ", nullptr, nullptr}};
  for (const auto& t : toks) {
    const Pair got = d::_box_number_date({num_label, doc_label, W(t.text, 105, 65, 130, 75, 1)});
    EXPECT_EQ(got.first, t.num ? std::optional<std::string>(t.num) : std::nullopt) << t.text;
    EXPECT_EQ(got.second, t.date ? std::optional<std::string>(t.date) : std::nullopt) << t.text;
  }
  // The first date wins over the later one, and the number may stand to the right of the date.
  EXPECT_EQ(d::_box_number_date({num_label, doc_label, W("12.03.2024", 105, 65, 130, 75, 1),
                                 W("15", 140, 65, 150, 75, 1), W("01.01.2020", 160, 65, 170, 75, 1)}),
            (Pair{"15", "12.03.2024"}));
}

TEST(HeaderFieldsFromWords, BoxFallback) {
  const auto box = [](const char* num, const char* date) {
    std::vector<PageWord> w{W("Номер", 100, 500, 140, 510, 50), W("документа", 145, 500, 200, 510, 50)};
    if (num) w.push_back(W(num, 105, 515, 130, 525, 51));
    if (date) w.push_back(W(date, 215, 515, 270, 525, 51));
    return w;
  };
  // No form key is passed, so the inserted first line has to get the page classified as TORG-12.
  // It ends in "Грузополучатель" with nothing after it, hence the empty consignee in every result.
  auto page = [&](std::vector<std::string> lines, const char* num, const char* date) {
    lines.insert(lines.begin(), "ТОВАРНАЯ НАКЛАДНАЯ ТОРГ-12 0330212 Грузополучатель");
    auto words = lines_to_words(lines);
    const auto b = box(num, date);
    words.insert(words.end(), b.begin(), b.end());
    return bf::header_fields_from_words(words);
  };
  EXPECT_TRUE(bf::header_fields_from_words({}).empty());
  EXPECT_TRUE(bf::header_fields_from_words({}, std::string("torg12")).empty());
  EXPECT_TRUE(bf::header_fields_from_words(lines_to_words({"просто текст"})).empty());
  EXPECT_TRUE(bf::header_fields_from_words(lines_to_words({"Продавец ООО Альфа"}), std::string("UPD")).empty());
  EXPECT_EQ(bf::header_fields_from_words(lines_to_words({"Продавец ООО Альфа"}), std::string("upd")).entries(),
            (Entries{{"seller", "ООО Альфа"}}));

  // Nothing in the lines gives a number or date, so both come from the box and follow the
  // consignee, being set last.
  EXPECT_EQ(page({}, "0457", "12.03.2024").entries(),
            (Entries{{"consignee", ""}, {"number", "0457"}, {"date", "12.03.2024"}}));
  // "АБ" has no digit and gives way to the number from the box, in the same place in the list; the
  // date found in the text is kept over the one in the box.
  EXPECT_EQ(page({"накладная № АБ от 01.01.2024"}, "0457", "12.03.2024").entries(),
            (Entries{{"number", "0457"}, {"date", "01.01.2024"}, {"consignee", ""}}));
  // Both values from the text hold, so the box changes nothing.
  EXPECT_EQ(page({"накладная № 9 от 01.01.2024"}, "0457", "12.03.2024").entries(),
            (Entries{{"number", "9"}, {"date", "01.01.2024"}, {"consignee", ""}}));
  // A box with a date but no number adds nothing, not even the date.
  EXPECT_EQ(page({}, nullptr, "12.03.2024").entries(), (Entries{{"consignee", ""}}));
  // The number without a digit is dropped even though the box has none to put in its place; the
  // date stays.
  EXPECT_EQ(page({"накладная № АБ от 01.01.2024"}, nullptr, nullptr).entries(),
            (Entries{{"date", "01.01.2024"}, {"consignee", ""}}));
  // Superscript digits count as digits; vulgar fractions and Roman numerals do not.
  EXPECT_TRUE(d::has_digit("№\u00b9"));
  // U+0661 is the Arabic-Indic digit one, a decimal digit outside ASCII.
  EXPECT_TRUE(d::has_digit("\u0661"));
  EXPECT_FALSE(d::has_digit("\u00bd\u2162"));
}
