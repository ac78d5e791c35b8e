// Page images (cv::Mat, RGB order) to pixmaps for the canvas and the rail.
#pragma once

#include <QPixmap>

#include <opencv2/core.hpp>

namespace orvanta::retoucher {

// An 8-bit grey, RGB or RGBA image as an RGB pixmap (alpha dropped). The rows
// are read by the Mat's step, so a region of a larger image or padded rows work.
// GUI thread only. Throws std::invalid_argument for an empty image or any other
// depth or channel count.
QPixmap _pil_to_pixmap(const cv::Mat& image);

}  // namespace orvanta::retoucher
