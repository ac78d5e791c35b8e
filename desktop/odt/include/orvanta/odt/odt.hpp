// OpenDocument Text writer for recognised pages.
#pragma once

#include <string>
#include <vector>

#include "orvanta/layout/records.hpp"
#include "orvanta/pagemind/pagemind.hpp"

namespace orvanta::odt {

// Writes the pages as an OpenDocument Text file at `output_path` (created or
// replaced). The records given are not changed: the writer works on a copy.
// Loads pagemind from the program's folder when it is not loaded yet.
void layout_to_odt(const std::vector<LayoutPage>& pages, const std::string& output_path);

// The same with a given entry table of pagemind.
void layout_to_odt(const std::vector<LayoutPage>& pages, const std::string& output_path,
                   const pagemind::PagemindApi& api);

}  // namespace orvanta::odt
