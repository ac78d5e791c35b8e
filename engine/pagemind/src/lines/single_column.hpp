// Whether a page's text runs in one column: three pairs of boxes side by side
// in one row with a wide gap make it multi-column.
#pragma once

#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// Over the text paragraphs among the elements.
bool _elements_single_column(const std::vector<Element>& paras, int page_w);
// Over raw Tesseract lines with non-blank text.
bool _looks_single_column(const std::vector<TessLine>& tess_lines, int page_w);

}  // namespace orvanta::pagemind
