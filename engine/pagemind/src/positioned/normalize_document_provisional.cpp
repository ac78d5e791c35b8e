/*
 * Defines the document pass as a no-op: sizes and page flags stay as they came.
 */
#include "positioned/normalize_document.hpp"

namespace orvanta::pagemind {

void _normalize_document(std::vector<LayoutPage>&) {}

}  // namespace orvanta::pagemind
