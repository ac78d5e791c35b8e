// The dashes of a list that Tesseract left unread. On a photo a thin dash
// before an item's first word is at times no word to it, while the same
// list's other dashes are read: the item comes back without its mark and
// is written as a first-line indented paragraph.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// Whether a line's text opens with a mark of a list: a glyph that is no
// letter or digit, nor an opening quote or bracket.
bool _opens_with_list_mark(const std::string& text);

// Every line of `lines` that opens with no list mark and has, in the white
// just left of its first word, one dash of ink on `ink` (255 = ink, the
// picture the lines were read from): a stroke wider than high, no higher
// than a fifth of the line, at the middle of its letters, and no other ink
// there, standing where a read dash of another line of the page stands
// (its left edge within half a line's height). Such a line opens with that
// line's dash and its box reaches left over it. Other lines stay as they are.
void _restore_list_dashes(std::vector<TessLine>& lines, const cv::Mat& ink);

}  // namespace orvanta::pagemind
