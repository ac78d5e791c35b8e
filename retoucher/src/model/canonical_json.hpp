// One canonical JSON text for the editor's records: items separated by ", ",
// names by ": ", no line breaks, text outside ASCII written as itself,
// floating-point numbers as the shortest text that reads back to the same
// value and always with a point or an exponent ("1.0", never "1").
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace orvanta::retoucher {

using Json = nlohmann::ordered_json;

// With sort_keys the members of every object are written in the byte order of
// their names; otherwise in the order the object holds them. Throws
// std::invalid_argument for a number that is not finite.
std::string canonical_text(const Json& j, bool sort_keys = true);

// Appends `s` as a JSON string literal.
void append_json_string(std::string& out, const std::string& s);

}  // namespace orvanta::retoucher
