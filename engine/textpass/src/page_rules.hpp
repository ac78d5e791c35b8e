// Steps the two searchable-PDF writers share.
#pragma once

#include <opencv2/core/mat.hpp>

#include "orvanta/textpass/textpass.hpp"

namespace orvanta::textpass {

// The picture turned clockwise by a quarter-turn rotation (90, 180, 270);
// other values leave it as it is.
cv::Mat quarter_turn(const cv::Mat& image, int rotation);

// The picture shrunk (Lanczos) so that it holds at most `max_mpx` megapixels;
// unchanged when max_mpx <= 0 or it already fits. `resized` tells which.
cv::Mat cap_megapixels(const cv::Mat& image, double max_mpx, bool* resized = nullptr);

// A white page of the record's size carrying the record's text: the page of a
// placeholder record, or of a page that could not be drawn.
Bytes blank_page_bytes(const LayoutPage& lp, int jpeg_quality);

}  // namespace orvanta::textpass
