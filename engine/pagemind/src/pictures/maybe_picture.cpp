// Layout blocks that OCR could not read, kept as pictures when their ink looks
// like graphics (a logo, a signature, a drawing) rather than text.
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "grids/page_image.hpp"
#include "orvanta/segmentation/segmentation.hpp"
#include "pictures/pictures.hpp"

namespace orvanta::pagemind {

cv::Mat _whiten_to_alpha(const cv::Mat& crop, int thresh) {
  const cv::Mat m = detail::to_depth8(crop);
  cv::Mat rgba;
  if (m.empty()) return rgba;
  switch (m.channels()) {
    // Cloned because the loop below writes alpha in place, and `m` may share its pixels with the
    // caller's crop.
    case 4: rgba = m.clone(); break;
    case 3: cv::cvtColor(m, rgba, cv::COLOR_RGB2RGBA); break;
    default: cv::cvtColor(detail::to_gray8(m), rgba, cv::COLOR_GRAY2RGBA); break;
  }
  for (int r = 0; r < rgba.rows; ++r) {
    cv::Vec4b* p = rgba.ptr<cv::Vec4b>(r);
    // All three channels must reach the threshold: at 245, a pixel of (250, 250, 240) stays as it
    // was. Only alpha changes, so the colour remains under the transparent pixels.
    for (int c = 0; c < rgba.cols; ++c)
      if (p[c][0] >= thresh && p[c][1] >= thresh && p[c][2] >= thresh) p[c][3] = 0;
  }
  return rgba;
}

PicturePtr _maybe_picture(const cv::Mat& image, const cv::Mat& pic_mask, const BoxF& box, int dpi, double char_h,
                          const std::vector<TessWord>* words) {
  if (image.empty() || pic_mask.empty()) return nullptr;
  const std::optional<BoxI> trimmed = segmentation::_trim_to_ink(pic_mask, box);
  if (!trimmed) return nullptr;
  const auto [x1, y1, x2, y2] = *trimmed;
  const int w = x2 - x1, h = y2 - y1;
  const double min_side = std::max(24.0, std::nearbyint(char_h));
  if (w < min_side || h < min_side) return nullptr;
  // The size is judged in square inches, so the limit means the same at any resolution: 150 by 300
  // pixels at 300 dpi is 0.5.
  if ((double(w) / dpi) * (double(h) / dpi) < PIC_MIN_AREA_IN2) return nullptr;
  if (std::max(w, h) > PIC_MAX_ASPECT * std::min(w, h)) return nullptr;
  const BoxF tight{double(x1), double(y1), double(x2), double(y2)};
  const double frac = segmentation::ink_fraction(pic_mask, tight);
  // Nearly empty boxes and nearly solid ones are both turned down before the costlier look at the
  // pixels.
  if (frac < 0.02 || frac > 0.9) return nullptr;
  // The mask and the image share one geometry; a smaller image is cut at its edge.
  const cv::Rect r = cv::Rect(x1, y1, w, h) & cv::Rect(0, 0, image.cols, image.rows);
  if (r.empty()) return nullptr;
  // The clone gives the picture pixels of its own, rather than a view that keeps the whole page
  // image alive.
  cv::Mat crop = detail::to_rgb8(image(r)).clone();
  if (!_looks_like_graphics(crop)) return nullptr;
  if (words && !words->empty()) {
    const double a = std::max(1.0, double(w) * h);
    double cov = 0.0;
    for (const TessWord& wd : *words) {
      const double cx = (double(wd.box[0]) + wd.box[2]) / 2.0, cy = (double(wd.box[1]) + wd.box[3]) / 2.0;
      // A word counts with its full area once its centre lies in the trimmed box. Two words of 50
      // by 20 in a box of 200 by 100 cover 0.1 of it.
      if (x1 <= cx && cx <= x2 && y1 <= cy && cy <= y2)
        cov += (double(wd.box[2]) - wd.box[0]) * (double(wd.box[3]) - wd.box[1]);
    }
    if (cov / a >= detail::PHOTO_TEXT_COVER) return nullptr;
  }
  // This comes after the graphics test, which is given the plain RGB crop; a sparse drawing then
  // leaves with four channels, a denser one with three.
  if (frac < PIC_SPARSE_INK) crop = _whiten_to_alpha(crop);
  auto pic = std::make_shared<Picture>();
  pic->image = crop;
  // The position is that of the clipped rectangle, so it matches the crop's first pixel in the
  // page image.
  pic->top = r.y;
  pic->left = r.x;
  pic->dpi = dpi;
  return pic;
}

}  // namespace orvanta::pagemind
