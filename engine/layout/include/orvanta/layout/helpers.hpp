// Small geometry, size and encoding helpers used across the engine.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/records.hpp"

namespace orvanta {

// Round half to even, in the default floating-point rounding mode.
inline double round_half_even(double v) { return std::nearbyint(v); }

// Pixel height to points: height * 72 / max(dpi, 1) * calib, rounded half to
// even, clamped to MIN_FONT_PT..MAX_FONT_PT.
double _font_pt_from_px(double height_px, int dpi, double calib = FONT_CALIBRATION);

// "left", "center" or "right" from the margins of a box on the page.
std::string _detect_align(double left, double right, double page_width);

// True when some box holds the point, every bound inclusive.
template <class BoxList>
bool _point_in_boxes(double x, double y, const BoxList& boxes) {
  for (const auto& b : boxes) {
    if (b[0] <= x && x <= b[2] && b[1] <= y && y <= b[3]) return true;
  }
  return false;
}

// Share of the area of box a covered by box b (0..1); 0 without overlap.
template <class A, class B>
double _boxes_overlap_frac(const A& a, const B& b) {
  const double ix = std::min<double>(a[2], b[2]) - std::max<double>(a[0], b[0]);
  const double iy = std::min<double>(a[3], b[3]) - std::max<double>(a[1], b[1]);
  if (ix <= 0 || iy <= 0) return 0.0;
  const double area = (double(a[2]) - a[0]) * (double(a[3]) - a[1]);
  if (area <= 0) return 0.0;
  return std::min(1.0, ix * iy / area);
}

// The resolution at which a PDF page of this size (points) is rendered so that
// it stays within max_mpx megapixels (never below 1 dpi).
int _fit_render_dpi(double width_pt, double height_pt, int base_dpi = PDF_RENDER_DPI,
                    double max_mpx = 16.0);

// The lowest resolution a page is worth drawing at. A billboard-sized sheet
// still fits the cap at a dozen dpi, where its lettering is large; below this
// nothing on the page comes out more than a few pixels high.
inline constexpr int MIN_READ_DPI = 5;
// The most pixels a page raster may have at all (about 800 MB as RGB).
inline constexpr double MAX_RASTER_PIXELS = double(1 << 28);

// Whether a page of this size cannot be drawn to be read: the cap leaves it
// less than MIN_READ_DPI, or, without a cap, base_dpi would give a raster
// beyond MAX_RASTER_PIXELS. Such a page is reported, never drawn blind.
bool page_too_large(double width_pt, double height_pt, int base_dpi = PDF_RENDER_DPI, double max_mpx = 16.0);

// "1,2 × 0,8 м" or "21,0 × 29,7 см": a page's size for a message.
std::string page_size_text(double width_pt, double height_pt);

// The extra Tesseract options of every page pass, as one text.
std::string _tess_config(int dpi);
// The same options as separate arguments for the child process.
std::vector<std::string> tess_config_args(int dpi);

// PNG encoding of a page picture (RGB, RGBA or grey) in memory.
std::vector<std::uint8_t> _pil_to_png_bytes(const cv::Mat& image);

// A page that stands in for one without a recognition result.
LayoutPage placeholder_page(int page_number, const std::string& note = "", int width_px = 2480,
                            int height_px = 3508, int dpi = PDF_RENDER_DPI);

// The whole document as plain text, for the ".txt" export.
std::string layout_to_preview_text(const std::vector<LayoutPage>& pages);


}  // namespace orvanta
