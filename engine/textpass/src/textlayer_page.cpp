#include <cmath>
#include <numbers>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "orvanta/textpass/textpass.hpp"
#include "picture.hpp"

namespace orvanta::textpass {

std::pair<double, double> _rot_pt(double x, double y, double cx, double cy, double deg) {
  const double a = deg * std::numbers::pi / 180.0;
  const double ca = std::cos(a), sa = std::sin(a);
  const double dx = x - cx, dy = y - cy;
  return {(cx + dx * ca) + dy * sa, (cy - dx * sa) + dy * ca};
}

std::vector<PlacedTextLine> place_text_lines(const LayoutPage& lp, int raster_w, int raster_h) {
  const int lw = std::max(1, lp.width_px != 0 ? lp.width_px : raster_w);
  const int lh = std::max(1, lp.height_px != 0 ? lp.height_px : raster_h);
  const double kx = double(raster_w) / lw, ky = double(raster_h) / lh;
  const double skew = lp.skew_deg;
  const double cx = lw / 2.0, cy = lh / 2.0;
  std::vector<PlacedTextLine> placed;
  for (auto& l : _layout_text_lines(lp)) {
    if (skew == 0.0) {
      placed.push_back({l.x1 * kx, l.y1 * ky, l.x2 * kx, l.y2 * ky, std::move(l.text), 0.0});
    } else {
      // Recognition read a copy turned by the skew; carry the baseline's start
      // back onto the unturned raster and let the text lean by the skew.
      const auto [bx, by] = _rot_pt(l.x1, l.y2, cx, cy, -skew);
      placed.push_back({bx * kx, by * ky - (l.y2 - l.y1) * ky, bx * kx + (l.x2 - l.x1) * kx, by * ky,
                        std::move(l.text), skew});
    }
  }
  return placed;
}

Bytes _textlayer_page_bytes(const cv::Mat& image, const LayoutPage& lp, double w_pt, double h_pt, int jpeg_quality,
                            const std::optional<Bytes>& jpeg_bytes) {
  if (image.empty()) throw std::invalid_argument("страница PDF: пустое изображение");
  const int w = image.cols, h = image.rows;
  const auto lines = place_text_lines(lp, w, h);
  const bool gray = picture_mode(image) == "L";
  Bytes jpeg;
  if (jpeg_bytes) {
    jpeg = *jpeg_bytes;
  } else {
    jpeg = encode_jpeg(gray ? image : to_rgb(image), jpeg_quality);
  }
  return _build_textlayer_page_pdf(jpeg, w, h, w_pt, h_pt, lines, gray);
}

}  // namespace orvanta::textpass
