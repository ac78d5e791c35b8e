// Amounts whose group space Tesseract read as none. A price set "2 500,00"
// with a narrow space after its thousands comes back at times as one word,
// "2500,00", though its ink shows the space: the gap after the "2" is three
// times the gap between its other digits.
#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

#include "tesseract/tsv.hpp"

namespace orvanta::pagemind {

// The word rows with every amount of four or more whole digits (a decimal
// comma or point and its digits after them, if any) that its ink shows
// parted into groups of three cut there into one word per group, each with
// the box of its own ink and the word's line and confidence. A gap parts a
// group where it stands between the digits where a group space belongs and
// is at least twice as wide as the gaps between the other digits; every
// other word, and an amount whose glyphs cannot all be told apart (digits
// touching in a blurred photo), stays as it is.
std::vector<TsvRow> split_digit_groups(std::vector<TsvRow> rows, const cv::Mat& image);

}  // namespace orvanta::pagemind
