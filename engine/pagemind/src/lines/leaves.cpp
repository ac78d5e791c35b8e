/*
 * Sorts text lines into page leaves by box centre, copying each line exactly once, to one leaf's
 * bucket or the orphans.
 */
#include "lines/leaves.hpp"

namespace orvanta::pagemind {

LeafBuckets _assign_lines_to_leaves(const std::vector<TextLine>& all_lines,
                                    const std::vector<BoxF>& leaves) {
  LeafBuckets out;
  out.buckets.resize(leaves.size());
  for (const auto& line : all_lines) {
    const double cx = (line.box[0] + line.box[2]) / 2.0, cy = (line.box[1] + line.box[3]) / 2.0;
    bool taken = false;
    for (size_t i = 0; i < leaves.size(); ++i) {
      const auto& l = leaves[i];
      if (l[0] <= cx && cx <= l[2] && l[1] <= cy && cy <= l[3]) {
        out.buckets[i].push_back(line);
        taken = true;
        // Without this stop, a line centred on an edge two leaves share would land in both
        // buckets.
        break;
      }
    }
    if (!taken) out.orphans.push_back(line);
  }
  return out;
}

}  // namespace orvanta::pagemind
