// The whole colour page in the forms several steps look at it in: its grey,
// its ink and its dark surround. Each is a pass over every pixel, so they are
// made once a page and handed to the steps (bordered and fallback grids, the
// underline strokes, the merged-cell ink, the page's ink mask, the pictures).
#pragma once

#include <opencv2/core.hpp>

namespace orvanta::pagemind {

struct PageRaster {
  cv::Mat grey;      // detail::to_gray8 of the page
  cv::Mat ink;       // detail::ink_of of the grey
  cv::Mat surround;  // bordered_grid::_dark_surround of the grey
};

// All empty for an empty page.
PageRaster page_raster(const cv::Mat& page_color);

}  // namespace orvanta::pagemind
