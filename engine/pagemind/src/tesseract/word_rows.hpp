// Tesseract words regrouped into visual rows across the whole page width.
#pragma once

#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// Rows top to bottom; Tesseract's own block and line numbers are ignored.
std::vector<WordRow> _tess_words_to_rows(const std::vector<TessWord>& tess_words);

}  // namespace orvanta::pagemind
