// The cheap test for a blank page, made before any Tesseract pass.
#pragma once

#include <opencv2/core/mat.hpp>

namespace orvanta::pagemind {

// True when the page holds no mark at all: no pixel of its darkest colour
// channel (so pale coloured ink counts) lies more than BLANK_INK_CONTRAST
// below the paper, except for a few specks of dust. A page with any line of
// text, a page number or a faint pencil mark is not blank; neither is a dark
// or photographic page. Grey, RGB or RGBA pictures.
bool _is_blank_page(const cv::Mat& image);

inline constexpr int BLANK_INK_CONTRAST = 40;
// Marks of fewer pixels than this per million (a printed full stop at 300 dpi
// is about 16 pixels) are taken for dust.
inline constexpr double BLANK_DUST_PER_MPX = 5.0;

}  // namespace orvanta::pagemind
