// preprocess: the grey page image that OCR reads (deskew, median filter,
// local contrast) and the colour rotation that keeps the colour page in step
// with it. Pure functions, safe on any number of threads.
#pragma once

#include <optional>

#include <opencv2/core/mat.hpp>

namespace orvanta::preprocess {

// The deskew window in degrees: an angle a is applied only when
// MIN_DESKEW_DEG < |a| <= MAX_DESKEW_DEG. MAX_DESKEW_DEG also bounds the
// coarse skew search.
inline constexpr double MIN_DESKEW_DEG = 0.3;
inline constexpr double MAX_DESKEW_DEG = 7.0;

// Angles are degrees; a positive angle turns the content counter-clockwise on
// screen about the picture centre (the getRotationMatrix2D convention). The
// angle estimate_skew returns is the angle that is applied.

// The grey OCR image: grey conversion, deskew (by `angle`, or by the estimate
// when absent, either only inside the window), 3x3 median, CLAHE 2.0 / 8x8.
// The median is left out on a clean black-and-white page (pure 0/255 with
// hardly any specks), where it only wears thin strokes down. A page whose
// paper is lit unevenly (a photo's vignette or shadow: the paper's light
// falls below 0.8 of its brightest) is first divided by that light, so that
// its paper comes out evenly white, and is not equalised afterwards.
// With `enable` false the input comes back as it is (same pixel buffer).
// Images are grey, RGB or RGBA, 8 bits per channel.
cv::Mat preprocess(const cv::Mat& image, bool enable = true,
                   std::optional<double> angle = std::nullopt);

// preprocess, given the page as rotate_color turned it by the same `angle`
// (empty when the caller has none): a grey page's grey, turned already in it,
// is taken from it instead of being turned a second time. The result is
// preprocess's own.
cv::Mat preprocess_turned(const cv::Mat& image, bool enable, std::optional<double> angle,
                          const cv::Mat& turned_color);

// The page of a black-and-white scan that preprocess smooths with the median
// (pure 0/255 with specks: thresholded from grey), turned as preprocess turns
// it and nothing more; empty for every other page and with `enable` false.
// The median mends the ragged edges of such scans but wears faint dotted type
// away ("geweekt" read "seweekt"): words read unsure on the smoothed page
// are read on this one too.
cv::Mat unsmoothed_bilevel(const cv::Mat& image, bool enable = true, std::optional<double> angle = std::nullopt);

// The angle preprocess would apply to the image: the estimate when inside the
// window, else exactly 0.0.
double deskew_angle(const cv::Mat& image);

// The image as RGB, turned by `angle` with the same transform the grey page
// gets; angle 0 gives an unrotated RGB copy. Same size as the input.
cv::Mat rotate_color(const cv::Mat& image, double angle);

// The skew search over a full-resolution grey page: -7.5 .. 7.5 degrees, 0.0
// for a page with too little ink or no better angle.
double estimate_skew(const cv::Mat& gray);

// 8-bit luminance (ITU-R 601-2); alpha ignored; grey input copied.
cv::Mat _to_gray(const cv::Mat& image);

// The grey array turned by `angle` into the same size (bicubic, edges
// replicated).
cv::Mat _rotate(const cv::Mat& gray, double angle);

// Sharpness of the row profile of a 0/1 search copy turned by `angle`: the sum
// of squared differences of neighbouring row sums.
double _profile_score(const cv::Mat& bin_small, double angle);

// The entries reached through the library loader.
struct PreprocessApi {
  int abi_version;
  cv::Mat (*preprocess)(const cv::Mat&, bool, std::optional<double>);
  double (*deskew_angle)(const cv::Mat&);
  cv::Mat (*rotate_color)(const cv::Mat&, double);
  double (*estimate_skew)(const cv::Mat&);
};

}  // namespace orvanta::preprocess

extern "C" const orvanta::preprocess::PreprocessApi* orvanta_preprocess_api();
