// The compiled shared patterns (made at load, read-only afterwards).
#pragma once

#include "unicode.hpp"

namespace orvanta::blankforms::detail {

const Pattern& RE_INN();
const Pattern& RE_NUMBER_DATE();
const Pattern& RE_DATE();

}  // namespace orvanta::blankforms::detail
