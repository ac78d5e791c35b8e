// Which accounting form a page text is: anchor words of the title, the form
// code and typical captions, looked for as plain substrings of the text in
// lower case, Latin look-alikes made Cyrillic, white space runs single blanks (the title of these
// forms is often set in a narrow cell, so its words stand apart).
#include <initializer_list>

#include "orvanta/blankforms/blankforms.hpp"
#include "unicode.hpp"

namespace orvanta::blankforms {

namespace {

std::string normalise(std::string_view text) {
  const icu::UnicodeString u = detail::match_key_u(detail::ustr(text));
  icu::UnicodeString out;
  bool in_ws = false;
  for (int32_t i = 0; i < u.length();) {
    const UChar32 c = u.char32At(i);
    i += U16_LENGTH(c);
    if (detail::is_ws(c)) {
      if (!in_ws) out.append(static_cast<UChar>(' '));
      in_ws = true;
    } else {
      out.append(c);
      in_ws = false;
    }
  }
  return detail::utf8(out);
}

bool has_any(const std::string& low, std::initializer_list<const char*> needles) {
  for (const char* n : needles)
    if (low.find(n) != std::string::npos) return true;
  return false;
}

}  // namespace

Classification classify(std::string_view text) {
  if (DISABLED) return {std::nullopt, 0};
  const std::string low = normalise(text);
  const bool has_sf = has_any(low, {"счет-фактур", "счёт-фактур"});
  const bool upd = has_any(low, {"универсальный"}) && has_any(low, {"передаточн"});
  const bool status = has_any(low, {"статус"});
  const bool rate = has_any(low, {"налоговая ставка"});
  const int upd_score = int(has_sf) + int(upd) + int(status) + int(rate);
  if ((upd && (has_sf || status)) || (has_sf && status && rate)) return {std::string("upd"), upd_score};

  const bool torg = has_any(low, {"товарная накладная"});
  const int torg_extra = int(has_any(low, {"торг-12", "торг- 12", "торг 12"})) + int(has_any(low, {"0330212"})) +
                         int(has_any(low, {"грузоотправитель"})) + int(has_any(low, {"грузополучатель"})) +
                         int(has_any(low, {"отпуск груза"})) + int(has_any(low, {"всего по накладной"}));
  if (torg && torg_extra >= 2) return {std::string("torg12"), 2 + torg_extra};
  return {std::nullopt, 0};
}

}  // namespace orvanta::blankforms
