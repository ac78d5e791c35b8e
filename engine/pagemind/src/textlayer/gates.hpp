// Page trust tests of a PDF's text layer that look at the page itself: a body
// drawn as glyph outlines, and a short stamp typed over a full-page scan.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "orvanta/docbase/pdf.hpp"
#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

namespace detail {
inline constexpr int OUTLINE_MIN_CURVES = 800;
inline constexpr int OUTLINE_DPI = 100;
inline constexpr int OUTLINE_MIN_INK = 2000;
inline constexpr double OUTLINE_COVER_MIN = 0.45;
inline constexpr int STAMP_LAYER_MAX_CHARS = 200;

// The share of the ink pixels (grey below 128) of an 8-bit grey page image
// that lie in the word boxes (points x `k`, grown by 1 pixel to the left and
// top and 2 to the right and bottom); nothing with fewer than 2000 ink pixels.
std::optional<double> outline_cover_share(const cv::Mat& grey, const std::vector<PageWord>& words, double k);

// The stamp test on plain values: a layer of 1..199 characters and one image
// placement covering at least 0.7 of the page.
bool stamp_only(const std::string& text_layer, const docbase::detail::Rect& page_rect,
                const std::vector<docbase::detail::Rect>& image_rects);
}  // namespace detail

// True when the page draws at least 800 curves and less than 0.45 of its ink
// at 100 dpi lies under the words of its text layer. False when
// ORVANTA_NOOUTLINE is set (read at every call) and on any failure (noted).
bool _textlayer_outlined(docbase::Page& page);

// True when the text layer is under 200 characters and one raster placement
// covers at least 70 % of the page; false on any failure (noted).
bool _textlayer_is_stamp_only(docbase::Page& page, const std::string& text_layer);

// The page's has_text, unchanged.
bool _page_has_text(docbase::Page& page);

}  // namespace orvanta::pagemind
