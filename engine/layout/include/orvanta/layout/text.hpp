// UTF-8 text helpers. Every length, index and limit counts code points;
// character classes and case mapping come from ICU.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvanta::text {

std::u32string to_u32(std::string_view utf8);  // invalid bytes become U+FFFD
std::string to_utf8(std::u32string_view cps);

size_t length(std::string_view utf8);  // in code points
std::string substr(std::string_view utf8, size_t pos, size_t count = std::string::npos);

bool is_space(char32_t c);
bool is_letter(char32_t c);
bool is_digit(char32_t c);  // any Unicode decimal digit
bool is_alnum(char32_t c);
bool is_upper(char32_t c);
bool is_lower(char32_t c);

// The alphabet a letter is written in, by its Unicode script: Latin (accented
// Western letters too), Cyrillic (Russian and its neighbours' letters), or
// another one; `none` for what is no letter (digits, marks, signs).
enum class Script { none, latin, cyrillic, other };
Script script_of(char32_t c);

std::string strip(std::string_view utf8);   // Unicode white space at both ends
std::string lower(std::string_view utf8);
std::string upper(std::string_view utf8);
size_t count_alnum(std::string_view utf8);
size_t count_letters(std::string_view utf8);
// Split on runs of white space; no empty parts.
std::vector<std::string> split_ws(std::string_view utf8);
std::string join(const std::vector<std::string>& parts, std::string_view sep);

// The Russian form of a noun for the number n: one (1, 21, 101), few (2-4,
// 22-24) or many (0, 5-20, 25...).
std::string plural(long n, const std::string& one, const std::string& few, const std::string& many);

}  // namespace orvanta::text
