// Numbers read from and written to text in the C form, whatever locale the
// process runs under: the editor loads this library into a program that sets
// a Russian locale, where the C library would read "2.45" as 2.
#include <charconv>
#include <cmath>
#include <limits>

#include "detail.hpp"

namespace orvanta::inkpatch {

namespace {

std::string_view trim_blanks(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\n\r\f\v");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\n\r\f\v") - b + 1);
}

// Blanks around the number and one leading plus sign are accepted.
std::string_view number_body(std::string_view s) {
  s = trim_blanks(s);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  return s;
}

}  // namespace

std::optional<double> parse_real(std::string_view text) {
  const std::string_view t = number_body(text);
  if (t.empty() || t[0] == '+') return std::nullopt;
  double v = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<long long> parse_int(std::string_view text) {
  const std::string_view t = number_body(text);
  if (t.empty() || t[0] == '+') return std::nullopt;
  long long v = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // A whole number too long for the type is held at its end of the range.
  if (ec == std::errc::result_out_of_range && p == t.data() + t.size())
    return t[0] == '-' ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

double round_to(double v, int digits) {
  if (!std::isfinite(v)) return v;
  // The exact binary value printed to `digits` decimals (ties to even), read back.
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
  if (ec != std::errc()) return v;
  double out = v;
  std::from_chars(buf, end, out);
  return out;
}

}  // namespace orvanta::inkpatch
