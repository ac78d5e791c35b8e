// Marks Tesseract reads where the page shows nothing. Across the wide space
// after a clause number ("2.1.      Исполнитель обязан:") it at times reads
// a dash or a bar with middling confidence, its box standing on bare paper.
#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

#include "tesseract/tsv.hpp"

namespace orvanta::pagemind {

// The word rows with every word that holds no letter or digit and whose box
// on `image` (the picture Tesseract read, or the page's ink without its
// specks) shows no ink taken out. Ink is a few pixels darker than the paper
// around the box by a quarter of the grey range; a mark standing on a speck
// or on its own stroke stays. A word of letters or digits loses the small
// marks at its ends (a stop, a comma, a quote) that stand on bare paper a
// fifth of its height beyond its letters' ink: a grain of the scan read as
// one; its box is cut to its ink. Other rows stay as they are.
std::vector<TsvRow> drop_marks_on_blank(std::vector<TsvRow> rows, const cv::Mat& image);

// The word rows with the box of every word of letters or digits that stands
// well taller than its ink (Tesseract at times gives a word of small letters
// a box half as tall again, reaching down to the rule of a blank beside it)
// cut to the rows that show ink, so that its height tells its type. A word
// wide enough to show the slope of its line (a photographed page is never
// quite level) is measured with that slope taken out, where this makes it
// lower. Rows are neither added nor taken out. With `every_word` every such
// word is cut to its ink, however nearly it fills its box (boxes turned from
// a slanted page, taller than their letters by the slant).
std::vector<TsvRow> fit_words_to_ink(std::vector<TsvRow> rows, const cv::Mat& image, bool every_word = false);

}  // namespace orvanta::pagemind
