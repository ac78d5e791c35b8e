// Bringing a picture file into a working size before recognition: shrink above
// the megapixel cap, enlarge small pictures. The dpi follows the pixels so the
// physical page size stays the same.
#pragma once

#include <utility>

#include <opencv2/core/mat.hpp>

#include "settings/engine_settings.hpp"

namespace orvanta::pagemind {

// (picture, dpi). The picture is the input itself when nothing changes.
using ScaledImage = std::pair<cv::Mat, int>;

// Shrinks a picture above max_mpx megapixels to that area; 0 or less: no cap.
ScaledImage _cap_image_mpx(const cv::Mat& image, int dpi,
                           double max_mpx = engine_settings().MAX_RENDER_MPX);

// Enlarges a picture whose long side is below min_long by factor.
ScaledImage _upscale_small_image(const cv::Mat& image, int dpi, int min_long = 1500,
                                 double factor = 1.5);

// Lanczos resampling to the given size, keeping the channel count. Strong
// reductions first average down to twice the target so that fine strokes do
// not alias.
cv::Mat resize_lanczos(const cv::Mat& image, int width, int height);

}  // namespace orvanta::pagemind
