// The label "ИНН/КПП" of a form's tax codes read with its slash as a letter.
// In small type under the blur of a photo the slash joins the right stem of
// the "Н" before it and the stem of the "К" after it, and the three make the
// shape of an "И": Tesseract reads "ИННИКПП", and crops of the word read
// alone in any mode give no better. What tells the two apart is the ink: the
// letter read in the slash's place has upright stems of its own, the slash
// has none.
#pragma once

#include <string_view>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

// The upright stems of a word's ink (255 on ink): runs of columns whose
// longest run of ink is at least three quarters of the ink's height, as the
// stems of "И", "Н", "К" and "П".
int _upright_stems(const cv::Mat& ink);

// Gives each word read as "ИНН", one letter with stems of its own (as "И",
// "Н", "П", "I") and "КПП" back as "ИНН/КПП" where its ink in the OCR image
// holds the stems of "ИНН/КПП" and not those of the reading; the lines
// holding such words take their new text. Other words stay as read.
void _mend_slashed_tax_label(std::vector<TessLine>& lines, std::vector<TessWord>& words, const cv::Mat& image);

}  // namespace orvanta::pagemind
