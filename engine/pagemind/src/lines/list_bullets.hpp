// The bullets of a list that Tesseract read as another glyph or not at all.
// On a photo the round dot of a "•" comes back as "*", "," or "¢", or is no
// word at all, while the same list's dashes are read; no item may have been
// read with its bullet to say what the list's mark is. The dot's ink says it:
// a filled round blot at the middle of the letters, at the line's start, a
// tab's white before the first word.
#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// Every line of `lines` that opens with no mark, or with a one-glyph word
// without a letter or digit, and whose first ink on `ink` (255 = ink, the
// picture the lines were read from), from three line heights left of its box
// to where the box begins, is a bullet: about round, filled, a fifth to a
// half of the line's height, its middle at the middle of the letters, at
// least half a line's height of white after it. Such a line opens with "•"
// and its box reaches left over the dot, when the dot stands where another
// bullet of the page stands (left edges within half a line's height), found
// by its ink or read as "•": a lone round blot is a speck as often as a
// mark. Other lines stay as they are.
void _restore_list_bullets(std::vector<TessLine>& lines, const cv::Mat& ink);

}  // namespace orvanta::pagemind
