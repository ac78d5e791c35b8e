// Header fields read after their printed labels, row by row, and the
// document number and date from the page text.
#include <algorithm>
#include <cmath>

#include "orvanta/blankforms/blankforms.hpp"
#include "patterns.hpp"
#include "unicode.hpp"

namespace orvanta::blankforms::detail {

namespace {

// Searched in text already passed through match_key, hence the lower-case label. A status other
// than 1 or 2 gives no match.
const Pattern& status_pattern() {
  static const Pattern p("статус:\\s*([12])", 0);
  return p;
}

// One trailing form-line reference such as "(2)" or "[6а]".
const Pattern& reference_pattern() {
  static const Pattern p("\\s*[\\(\\[]\\d+[аб]?[\\)\\]]\\s*$", 0);
  return p;
}

bool is_dash_colon_blank(UChar32 c) { return c == u' ' || c == u':' || c == 0x2014 || c == u'-'; }

std::string row_text(const std::vector<const PageWord*>& ws) {
  std::string t;
  for (size_t i = 0; i < ws.size(); ++i) {
    if (i) t += ' ';
    t += ws[i]->text;
  }
  return t;
}

bool contains(const std::string& hay, std::string_view needle) { return hay.find(needle) != std::string::npos; }

// Working on bytes is enough here, as the byte of a blank does not occur inside a multibyte UTF-8
// character.
std::string without_blanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out.push_back(c);
  return out;
}

}  // namespace

// Takes the text behind the first occurrence of the label, trims it, cuts it at the nearest stop
// label and drops a closing reference. With "Грузополучатель" as label, "Грузополучатель: Склад 5
// (2)" gives "Склад 5". An empty answer means no label or nothing behind it, and callers use it to
// try another label.
std::string _after(std::string_view text, std::string_view label) {
  const icu::UnicodeString u = ustr(text);
  const icu::UnicodeString low = match_key_u(u);
  const icu::UnicodeString lab = match_key_u(ustr(label));
  const int32_t pos = low.indexOf(lab);
  if (pos < 0) return {};
  // The position was found in the match_key form but is applied to the original, so that mapping
  // must keep the length in UTF-16 units; otherwise the value would start at the wrong character.
  icu::UnicodeString rest(u, pos + lab.length());
  int32_t b = 0, e = rest.length();
  while (b < e && is_dash_colon_blank(rest.char32At(b))) b = rest.moveIndex32(b, 1);
  while (e > b) {
    const int32_t p = rest.moveIndex32(e, -1);
    if (!is_dash_colon_blank(rest.char32At(p))) break;
    e = p;
  }
  rest = icu::UnicodeString(rest, b, e - b);
  const icu::UnicodeString rest_low = match_key_u(rest);
  int32_t cut = rest.length();
  // The earliest stop in the text wins, whatever its place in the list. A stop right at the start
  // leaves an empty value.
  for (const auto& stop : STOP_LABELS) {
    const int32_t at = rest_low.indexOf(match_key_u(ustr(stop)));
    if (at >= 0 && at < cut) cut = at;
  }
  icu::UnicodeString value = strip_ws_u(icu::UnicodeString(rest, 0, cut));
  value = strip_ws_u(ustr(reference_pattern().replace_all(utf8(value), "")));
  // The limit counts code points, so the cut cannot split a surrogate pair.
  if (value.countChar32() > 160) value.truncate(value.moveIndex32(0, 160));
  return utf8(value);
}

// Number and date come from the text of the whole page, the other fields from single rows in line
// order. The first row with a label settles its field, except for the two INN values, where a
// later match replaces an earlier one.
FieldMap _header_fields(const RowMap& rows, std::string_view text, const FormRecord& spec) {
  FieldMap out;
  const auto nd = RE_NUMBER_DATE().search(text);
  if (!nd.empty()) {
    out.set("number", nd[1]);
    out.set("date", nd[2]);
  }
  std::vector<const std::pair<int, std::vector<const PageWord*>>*> by_key;
  for (const auto& r : rows) by_key.push_back(&r);
  std::stable_sort(by_key.begin(), by_key.end(), [](auto* a, auto* b) { return a->first < b->first; });
  static const FieldTable no_fields;
  const FieldTable& table = spec.fields ? *spec.fields : no_fields;
  for (const auto* row : by_key) {
    const std::string t = row_text(row->second);
    const std::string lt = match_key(t);
    if (contains(lt, "статус:") && !out.contains("status")) {
      const auto m = status_pattern().search(lt);
      if (!m.empty()) out.set("status", m[1]);
    }
    if (contains(lt, "инн/кпп продавца") || contains(lt, "инн/кпп грузоотправителя")) {
      const auto m = RE_INN().search(t);
      if (!m.empty()) out.set("seller_inn", without_blanks(m[1]));
    } else if (contains(lt, "инн/кпп покупателя") || contains(lt, "инн/кпп грузополучателя")) {
      const auto m = RE_INN().search(t);
      if (!m.empty()) out.set("buyer_inn", without_blanks(m[1]));
    }
    for (const auto& [key, label] : table) {
      if (!contains(lt, match_key(label)) || out.contains(key)) continue;
      std::string value;
      // These captions may run on as "Грузоотправитель и его адрес", so reading starts behind the
      // longer phrase. The plain label is the fallback when that yields nothing.
      if (key == "shipper" || key == "consignee") value = _after(t, "его адрес");
      if (value.empty()) value = _after(t, label);
      // An empty value is stored too, and then keeps the field from being read in a later row.
      out.set(key, value);
    }
    // The value follows the word "код" of the caption: "Валюта: наименование, код Российский
    // рубль, 643" gives "Российский рубль, 643".
    if (contains(lt, "валюта") && !out.contains("currency")) out.set("currency", _after(t, "код"));
  }
  return out;
}

// Finds a "номер" word with a "документ" word to its right on the same line, then reads the first
// line of words beneath it. Either part of the answer may be missing.
std::pair<std::optional<std::string>, std::optional<std::string>> _box_number_date(
    const std::vector<PageWord>& words) {
  const PageWord* label = nullptr;
  double h = 1;
  for (const auto& w : words) {
    if (!match_key(w.text).starts_with("номер")) continue;
    // The height is the yardstick for the tolerances below, so it is kept at 1 or more even for a
    // flat box.
    const double hw = w.y1 - w.y0 > 1 ? w.y1 - w.y0 : 1;
    const bool partner = std::any_of(words.begin(), words.end(), [&](const PageWord& u) {
      // Demanding a positive gap also rules out the word itself, whose own gap is not positive.
      const double gap = u.x0 - w.x1;
      return std::abs(u.y0 - w.y0) < hw && 0 < gap && gap < 220 && match_key(u.text).starts_with("документ");
    });
    if (partner) {
      label = &w;
      h = hw;
      break;
    }
  }
  if (!label) return {std::nullopt, std::nullopt};
  const double lx0 = label->x0, ly1 = label->y1;
  std::vector<const PageWord*> below;
  // For a label from y 100 to 110, h is 10 and words starting between 108 and 170 qualify. The
  // topmost sets the line, and words starting less than 15 units from it belong to that line.
  for (const auto& u : words)
    if (ly1 - 2 < u.y0 && u.y0 < ly1 + 6 * h && u.x0 >= lx0 - 30) below.push_back(&u);
  if (below.empty()) return {std::nullopt, std::nullopt};
  std::stable_sort(below.begin(), below.end(), [](const PageWord* a, const PageWord* b) { return a->y0 < b->y0; });
  const double y0 = below.front()->y0;
  std::vector<const PageWord*> line;
  for (const PageWord* u : below)
    if (std::abs(u->y0 - y0) < 1.5 * h) line.push_back(u);
  std::stable_sort(line.begin(), line.end(), [](const PageWord* a, const PageWord* b) { return a->x0 < b->x0; });

  static const Pattern number_shape("^[0-9A-Za-zА-Яа-я][0-9A-Za-zА-Яа-я\\-/]*$", 0);
  std::optional<std::string> num, date;
  for (const PageWord* u : line) {
    const std::string t = strip_ws(u->text);
    // Dates are sorted out first, so that no word holding one is tried as the number, not even a
    // second date.
    const auto d = RE_DATE().search(t);
    if (!d.empty()) {
      if (!date) date = d[0];
      continue;
    }
    // The shape alone would accept a plain word such as "от", hence the demand for a digit.
    // "УТ-15/2" passes both tests, while "№15" fails on its sign.
    if (!num && std::any_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        number_shape.full_match(t))
      num = t;
  }
  return {num, date};
}

}  // namespace orvanta::blankforms::detail
