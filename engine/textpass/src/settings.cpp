#include <charconv>
#include <stdexcept>

#include "orvanta/layout/env.hpp"
#include "orvanta/textpass/textpass.hpp"

namespace orvanta::textpass {

double parse_max_render_mpx(const std::optional<std::string>& value) {
  if (!value) return 16.0;
  const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t a = 0, b = value->size();
  while (a < b && is_blank((*value)[a])) ++a;
  while (b > a && is_blank((*value)[b - 1])) --b;
  if (a == b) return 0.0;
  const char* first = value->data() + a;
  const char* last = value->data() + b;
  bool negative = false;
  if (*first == '+' || *first == '-') {
    negative = *first == '-';
    ++first;
  }
  double out = 0;
  // from_chars reads the C form of a number whatever the process locale.
  const auto [end, ec] = std::from_chars(first, last, out, std::chars_format::general);
  if (first == last || *first == '+' || *first == '-' || ec != std::errc() || end != last)
    throw std::invalid_argument("ORVANTA_MAX_MPX: не число: «" + *value + "»");
  return negative ? -out : out;
}

const TextpassSettings& settings() {
  static const TextpassSettings s{parse_max_render_mpx(env_value("ORVANTA_MAX_MPX"))};
  return s;
}

}  // namespace orvanta::textpass
