// Distribution of text lines over the layout leaves of a page.
#pragma once

#include <utility>
#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

struct LeafBuckets {
  std::vector<std::vector<TextLine>> buckets;  // one per leaf, input order inside
  std::vector<TextLine> orphans;               // lines centred in no leaf
};

// A line goes to the first leaf (in the leaves' order) that holds its box
// centre, every bound inclusive; otherwise it is an orphan.
LeafBuckets _assign_lines_to_leaves(const std::vector<TextLine>& all_lines,
                                    const std::vector<BoxF>& leaves);

}  // namespace orvanta::pagemind
