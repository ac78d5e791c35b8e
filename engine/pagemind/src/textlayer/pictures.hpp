// Pictures cut out of a digital PDF page: its embedded raster placements, and
// dense clusters of small vector shapes (QR codes, barcodes, charts). Each is
// a rendering of its page region on a transparent background.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "orvanta/docbase/pdf.hpp"
#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

namespace detail {
inline constexpr int PIC_VECTOR_MIN_PATHS = 30;
inline constexpr double PIC_VECTOR_GAP_PT = 6.0;
inline constexpr int PIC_VECTOR_MAX_PATHS = 6000;
}  // namespace detail

using PdfRect = docbase::detail::Rect;

// Clusters of rectangles whose empty space between them is at most `gap`
// along both axes (chains join): (bounding box, member count), in the order
// of each cluster's first member.
std::vector<std::pair<BoxF, int>> _cluster_rects(const std::vector<PdfRect>& rects, double gap);

// One picture per raster placement that is neither page-sized, tiny, centred
// in a table, the background of the form grid box, nor blank. Placements
// wholly outside the page are skipped; one reaching past the page's edge is
// cut to the page, and its picture placed where the cut part lies.
std::vector<PicturePtr> _images_from_textlayer(docbase::Page& page, const std::vector<BoxF>& table_boxes_px,
                                               double scale,
                                               const std::optional<BoxF>& grid_bbox_px = std::nullopt);

// One picture per cluster of at least 30 drawn shapes in a compact area that
// lies neither in a table nor on a raster placement (same page-edge rule).
std::vector<PicturePtr> _vector_graphics_from_textlayer(docbase::Page& page, const std::vector<BoxF>& table_boxes_px,
                                                        const std::vector<PdfRect>& raster_rects, double scale);

namespace detail {
// Renders a region of the page (points) at a resolution, RGBA.
using RegionRender = std::function<cv::Mat(const PdfRect& clip, double dpi)>;

std::vector<PicturePtr> images_from_rects(const std::vector<PdfRect>& placements, const PdfRect& page_rect,
                                          const std::vector<BoxF>& table_boxes_px, double scale,
                                          const std::optional<BoxF>& grid_bbox_px, const RegionRender& render);

std::vector<PicturePtr> vector_pictures(const std::vector<PdfRect>& drawing_rects, const PdfRect& page_rect,
                                        const std::vector<BoxF>& table_boxes_px,
                                        const std::vector<PdfRect>& raster_rects, double scale,
                                        const RegionRender& render);
}  // namespace detail

}  // namespace orvanta::pagemind
