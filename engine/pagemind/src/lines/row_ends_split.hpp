// A line read as one line with one space where the page shows two parts
// of one row: a place at the left margin and a date ending at the right
// edge ("г. Москва                    «01» апреля 2026 г."), or two labelled
// fields far apart ("Руководитель ________ Петров А. В.      Главный
// бухгалтер ________ Сидорова Е. Н.").
#pragma once

#include <vector>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// The text lines of a page with every line made of two short runs of words,
// the first starting at the text's left edge and the second ending at its
// right one, and a white between them of a quarter of the text's width or
// more, cut in two at that white. The text's edges are the outermost ones of
// `lines` (three at least; fewer come back unchanged), or, where a
// photographed sheet's margins drift, the edges of the nearest lines above
// and below the row that stand at the margin. The first part
// keeps the line's `seq`, the second takes `next_seq`, which goes up by one
// for each cut; `words` are the page's Tesseract words.
// A line of two labelled fields is cut too: each part a label and a typed
// blank (a word of underscores, or one of the page's fill-in strokes
// `blanks`, boxes {x0, y, x1, y} at the stroke's row, standing on the line's
// row clear of its words), the white between them the line's widest, wider
// than one and a half of its word heights and than three times the median
// of its other spaces (a justified line's stretched spaces are all alike).
std::vector<TessLine> _split_row_ends(const std::vector<TessLine>& lines, const std::vector<TessWord>& words,
                                      int& next_seq, const std::vector<BoxI>& blanks = {});

}  // namespace orvanta::pagemind
