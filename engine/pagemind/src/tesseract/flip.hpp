// Whether a page's words look as if it was read upside down.
#pragma once

#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// True when the main pass gave fewer than FLIP_MIN_WORDS usable tokens, when
// they are fewer than half of its words, or when too few of them look like
// real words or printed numbers.
bool _flip_suspect(const std::vector<TessWord>& words);

}  // namespace orvanta::pagemind
