// The document-wide font normalisation run after recognition.
#pragma once

#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// Gives every paragraph of the document its size in place (`font_pt`), raises
// `flow` where the page reads as flowing text and marks each page
// `doc_normalized`.
void _normalize_document(std::vector<LayoutPage>& pages);

}  // namespace orvanta::pagemind
