// The undo history's text form and the edits carried over to a new markup.
// An UndoSnapshot is the canonical JSON of every page's edit map: pages named
// by their index and sorted as text, boxes by their index sorted as numbers.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "model/records.hpp"

namespace orvanta::retoucher {

using UndoSnapshot = std::string;

// The snapshot of every page that has an edit; "{}" without edits.
UndoSnapshot snapshot_text(const std::map<int, PageState>& pages);
// The edit maps of a snapshot by page. Throws on any text that a snapshot
// cannot be (nothing is half read).
std::map<int, EditMap> parse_snapshot(const UndoSnapshot& snap);

// The box that fills a gap of indices when edits come back beyond the end of
// the list.
LineBox placeholder_box(int i);

// Removes synthetic boxes from the end of the list while no edit of `edits`
// uses them (all of them when `edits` is null).
void drop_unused_synthetic_tail(std::vector<LineBox>& boxes, const EditMap* edits);
// Rebuilds the list's synthetic part for restored edits: the unused tail goes,
// then every edit beyond the end gets placeholders up to its index and a copy
// of its `_box` (marked `orph` unless it is a new block).
void restore_boxes(std::vector<LineBox>& boxes, const EditMap& edits);

// Carries edits over to a new markup: each edit takes the nearest free line
// within 0.03 of its `_box` (summed distance of x, y, w, h), lower old
// indices first; the others, and new blocks, get a copy of their `_box`
// appended to `boxes`. Edits without `_box` are left out.
EditMap _remap_edits(EditMap old, std::vector<LineBox>& boxes);

}  // namespace orvanta::retoucher
