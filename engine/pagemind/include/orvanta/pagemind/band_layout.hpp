// Format-neutral records of the band layout, as the entry table hands them
// to writers that do not link pagemind (the OpenDocument writer).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// What one export carries from its start through every pass that reads it
// (the body size for styles, the pages whose sizes are already prepared).
// Opaque outside pagemind: made by the entry new_export_context.
struct ExportContext;

// One element of a visual row with its box (left, top, right, bottom) in page pixels.
struct BandItem {
  BoxI box{};
  Element element;
};
// A visual row, left to right.
using BandItemRow = std::vector<BandItem>;

// A horizontal band of a page: mode "table", "picture", "grid" or "flow" and
// its rows top to bottom.
struct Band {
  std::string mode;
  std::vector<BandItemRow> rows;
};

// The running header and footer paragraphs of a document, each ordered by top.
struct RunningBlocks {
  std::vector<ParagraphPtr> header;
  std::vector<ParagraphPtr> footer;
};

}  // namespace orvanta::pagemind
