// Reading ORVANTA_ switches and sizing values from the environment.
#pragma once

#include <optional>
#include <string>

namespace orvanta {

// The raw value of an environment variable, or nothing when it is unset.
std::optional<std::string> env_value(const char* name);

// A switch counts as set when its value is present and non-empty ("0" too).
bool switch_set(const char* name);

// A decimal number: `fallback` when unset, `empty_value` when set but empty,
// and `fallback` when the text is not a number.
double env_number(const char* name, double fallback, double empty_value);

// A whole number, read the same way.
long env_int(const char* name, long fallback, long empty_value);

}  // namespace orvanta
