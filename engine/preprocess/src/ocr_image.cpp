// The grey OCR image and the colour rotation that matches it.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "orvanta/layout/tesseract_input.hpp"
#include "orvanta/preprocess/preprocess.hpp"

namespace orvanta::preprocess {

namespace {

void require_8bit(const cv::Mat& image) {
  if (image.depth() != CV_8U) {
    throw std::invalid_argument("preprocess: ожидается изображение с 8 битами на канал");
  }
}

void require_pixels(const cv::Mat& image) {
  if (image.empty()) throw std::invalid_argument("preprocess: пустое изображение");
}

bool in_window(double angle) {
  const double a = std::fabs(angle);
  return a > MIN_DESKEW_DEG && a <= MAX_DESKEW_DEG;
}

// One transform for the grey and the colour page, so that a pixel position in
// the two denotes the same point of paper.
cv::Mat turn(const cv::Mat& src, double angle) {
  const cv::Point2f centre(static_cast<float>(src.cols) / 2.0f, static_cast<float>(src.rows) / 2.0f);
  const cv::Mat m = cv::getRotationMatrix2D(centre, angle, 1.0);
  cv::Mat out;
  cv::warpAffine(src, out, m, src.size(), cv::INTER_CUBIC, cv::BORDER_REPLICATE);
  return out;
}

// A speck is a blob of ink of at most this many pixels (8-connected): the
// salt and pepper a 3x3 median takes away.
constexpr int SPECK_MAX_PX = 2;
// A two-level page with no more specks than this per million pixels is a
// clean one-bit scan: a typical 300-dpi page of that kind has well under one
// speck in ten lines, a thresholded page with scanner noise 30 or more.
// Such a page still wants the median: the ragged edges of a thresholded scan
// read better smoothed (a Russian contract thresholded from a grey scan read
// at 5.7 % CER unfiltered against 1.2 % with the median), even where faint
// dotted type loses a word or two to it.
constexpr double CLEAN_MAX_SPECKS_PER_MPX = 10.0;

// A page of pure black and white with hardly any specks: the median has
// nothing to remove there and only wears down thin strokes and serifs (an
// "E" read as "F", a "1" as "I"). A speckled or dithered two-level page keeps
// it: it reads far worse without.
bool clean_bilevel(const cv::Mat& gray) {
  const cv::Mat mid = (gray > 0) & (gray < 255);
  if (cv::countNonZero(mid) > 0) return false;
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(gray == 0, labels, stats, centroids, 8, CV_32S);
  int specks = 0;
  for (int i = 1; i < n; ++i)
    if (stats.at<int>(i, cv::CC_STAT_AREA) <= SPECK_MAX_PX) ++specks;
  const double mpx = static_cast<double>(gray.total()) / 1e6;
  return specks <= CLEAN_MAX_SPECKS_PER_MPX * mpx;
}

// Coloured ink that luminance leaves too pale to read: pure cyan comes out
// light grey, pure yellow nearly paper. Such strokes are given their darkest
// channel instead, the channel in which they stand out from white paper.
// Chroma (max - min channel) at which a pixel starts to count as coloured ink,
// and the span over which it comes to count fully. Tinted or yellowed paper
// and the colour fringes a scanner leaves on black text stay below the start;
// pure printing colours lie at the top of the scale.
constexpr float INK_CHROMA_FROM = 128.0f;
constexpr float INK_CHROMA_SPAN = 64.0f;
// Luminance above which ink starts to be too pale, and the span over which
// it becomes fully so: darker coloured ink (blue pen, red print, chart lines)
// already reads well and is left as it is.
constexpr float PALE_LUMA_FROM = 140.0f;
constexpr float PALE_LUMA_SPAN = 60.0f;
// A broad coloured area (a highlighter band, a tinted box, a colour photo) is
// background, not ink: darkening it would bury the text on it. A pixel lies in
// one when most of the window around it is strongly coloured; the area is
// grown by the window so that its rim counts too. The window is several
// stroke widths of 300-dpi text, well below a band's extent.
constexpr int AREA_WINDOW_PX = 41;
constexpr float STRONG_CHROMA = 96.0f;
constexpr float AREA_MIN_SHARE = 0.6f;

cv::Mat ocr_gray(const cv::Mat& image, const cv::Mat& luma) {
  if (image.channels() == 1) return luma;
  cv::Mat rgb;
  if (image.channels() == 4) cv::cvtColor(image, rgb, cv::COLOR_RGBA2RGB);
  else rgb = image;
  std::vector<cv::Mat> ch;
  cv::split(rgb, ch);
  cv::Mat lo, hi;
  cv::min(ch[0], ch[1], lo);
  cv::min(lo, ch[2], lo);
  cv::max(ch[0], ch[1], hi);
  cv::max(hi, ch[2], hi);
  cv::Mat chroma8 = hi - lo;
  // Most pages have no pale coloured ink at all: their grey stays luminance.
  const cv::Mat pale_ink = (chroma8 > INK_CHROMA_FROM) & (luma > PALE_LUMA_FROM);
  if (cv::countNonZero(pale_ink) == 0) return luma;
  cv::Mat chroma, l, darkest;
  chroma8.convertTo(chroma, CV_32F);
  luma.convertTo(l, CV_32F);
  lo.convertTo(darkest, CV_32F);

  cv::Mat strong;
  cv::threshold(chroma, strong, STRONG_CHROMA - 0.5f, 1.0, cv::THRESH_BINARY);
  cv::Mat share;
  cv::boxFilter(strong, share, CV_32F, cv::Size(AREA_WINDOW_PX, AREA_WINDOW_PX));
  cv::Mat area = share >= AREA_MIN_SHARE;
  cv::dilate(area, area, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(AREA_WINDOW_PX, AREA_WINDOW_PX)));

  // Weight of the darkest channel: how coloured times how pale, 0..1 each.
  cv::Mat w_chroma = (chroma - INK_CHROMA_FROM) / INK_CHROMA_SPAN;
  cv::Mat w_pale = (l - PALE_LUMA_FROM) / PALE_LUMA_SPAN;
  cv::threshold(w_chroma, w_chroma, 1.0, 1.0, cv::THRESH_TRUNC);
  cv::threshold(w_chroma, w_chroma, 0.0, 0.0, cv::THRESH_TOZERO);
  cv::threshold(w_pale, w_pale, 1.0, 1.0, cv::THRESH_TRUNC);
  cv::threshold(w_pale, w_pale, 0.0, 0.0, cv::THRESH_TOZERO);
  cv::Mat w = w_chroma.mul(w_pale);
  w.setTo(0.0f, area);
  const cv::Mat out32 = l - w.mul(l - darkest);
  cv::Mat out;
  out32.convertTo(out, CV_8U);
  return out;
}

// Paper lit unevenly: a phone photo's vignette, a shadow, light falling off
// across the sheet. Tesseract thresholds a page with one value, and with paper
// from 120 grey in one corner to 200 in another that value turns the darker
// paper into blots, which its layout analysis then throws away together with
// the text on them; local contrast equalisation in tiles does not level a
// gradient that spans the page. Such a page is divided by its paper's light.
//
// The light is sought on a copy a quarter the size: closing it with a square
// of a fortieth of the page's short side (60 px of a 300-dpi A4 page) takes
// away every stroke of text and keeps areas wider than that (the desk around
// a sheet, a dark corner) as they are, so that they level to paper too.
constexpr int LIGHT_SCALE = 4;
constexpr int LIGHT_KERNEL_DIV = 40;
constexpr double LIGHT_SMOOTH_SIGMA = 2.0;
// The paper's brightest light within a quarter of the page around each point:
// on a page whose darkest such light is below this share of its brightest the
// light is uneven. A scan's paper stays within a few per cent everywhere (0.88
// and up on real scans, with pictures and dark borders); photos under a lamp
// fall to 0.7 and below.
constexpr int ENVELOPE_DIV = 4;
constexpr double EVEN_LIGHT_MIN_RATIO = 0.8;
// Where the light falls below this share of the brightest (the black corners
// of a strong vignette) no print stands out of the sensor's noise, and the
// division would only magnify that noise into specks read as letters: such
// areas are left white.
constexpr double DARK_LIGHT_SHARE = 0.15;

cv::Mat quarter_copy(const cv::Mat& gray) {
  cv::Mat small;
  cv::resize(gray, small, cv::Size(std::max(1, gray.cols / LIGHT_SCALE), std::max(1, gray.rows / LIGHT_SCALE)), 0, 0,
             cv::INTER_AREA);
  return small;
}

cv::Mat square(int side) { return cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side)); }

bool unevenly_lit(const cv::Mat& small) {
  const int side = std::min(small.cols, small.rows);
  cv::Mat envelope;
  cv::dilate(small, envelope, square(std::max(3, side / ENVELOPE_DIV)));
  double lo = 0, hi = 0;
  cv::minMaxLoc(envelope, &lo, &hi);
  return hi > 0 && lo < EVEN_LIGHT_MIN_RATIO * hi;
}

// The grey divided by the paper's light, the paper coming out white.
cv::Mat level_light(const cv::Mat& gray, const cv::Mat& small) {
  cv::Mat light;
  cv::morphologyEx(small, light, cv::MORPH_CLOSE,
                   square(std::max(3, std::min(small.cols, small.rows) / LIGHT_KERNEL_DIV)));
  cv::GaussianBlur(light, light, cv::Size(0, 0), LIGHT_SMOOTH_SIGMA);
  cv::resize(light, light, gray.size(), 0, 0, cv::INTER_LINEAR);
  cv::Mat g, l, out;
  gray.convertTo(g, CV_32F);
  light.convertTo(l, CV_32F);
  cv::max(l, 1.0, l);
  cv::divide(g, l, g, 255.0);
  g.convertTo(out, CV_8U);  // saturating: paper brighter than its surround is white
  double lo = 0, hi = 0;
  cv::minMaxLoc(light, &lo, &hi);
  out.setTo(255, light < DARK_LIGHT_SHARE * hi);
  return out;
}

}  // namespace

cv::Mat _to_gray(const cv::Mat& image) {
  if (image.empty()) return cv::Mat(0, 0, CV_8UC1);
  require_8bit(image);
  cv::Mat gray;
  switch (image.channels()) {
    case 1: gray = image.clone(); break;
    case 3: cv::cvtColor(image, gray, cv::COLOR_RGB2GRAY); break;
    case 4: cv::cvtColor(image, gray, cv::COLOR_RGBA2GRAY); break;
    default:
      throw std::invalid_argument("preprocess: неподдерживаемое число каналов: " +
                                  std::to_string(image.channels()));
  }
  return gray;
}

cv::Mat _rotate(const cv::Mat& gray, double angle) {
  require_pixels(gray);
  return turn(gray, angle);
}

namespace {

// The grey of the colour page rotate_color turned, where it turned the
// page's one grey (a grey page, or a grey one held in colour): what turning
// the page's luminance gives, pixel for pixel. Empty otherwise.
cv::Mat turned_grey(const cv::Mat& image, const cv::Mat& turned_color) {
  if (turned_color.empty() || turned_color.size() != image.size() || turned_color.type() != CV_8UC3) return {};
  if (image.channels() != 1) {
    cv::Mat rgb = image;
    if (image.channels() == 4) cv::cvtColor(image, rgb, cv::COLOR_RGBA2RGB);
    if (!is_neutral(rgb)) return {};
  }
  cv::Mat grey;
  cv::extractChannel(turned_color, grey, 0);
  return grey;
}

}  // namespace

cv::Mat preprocess(const cv::Mat& image, bool enable, std::optional<double> angle) {
  return preprocess_turned(image, enable, angle, cv::Mat());
}

cv::Mat preprocess_turned(const cv::Mat& image, bool enable, std::optional<double> angle,
                          const cv::Mat& turned_color) {
  if (!enable) return image;
  require_pixels(image);
  const cv::Mat luma = _to_gray(image);
  const bool clean = clean_bilevel(luma);
  const double a = angle ? *angle : estimate_skew(luma);
  cv::Mat gray = ocr_gray(image, luma);
  bool levelled = false;
  if (!clean) {
    const cv::Mat small = quarter_copy(gray);
    if (unevenly_lit(small)) {
      gray = level_light(gray, small);
      levelled = true;
    }
  }
  if (in_window(a)) {
    // The luminance of a grey page is the grey rotate_color turned.
    cv::Mat turned;
    if (!levelled && gray.data == luma.data) turned = turned_grey(image, turned_color);
    gray = turned.empty() ? _rotate(gray, a) : turned;
  }
  cv::Mat filtered;
  if (clean) filtered = gray;
  else cv::medianBlur(gray, filtered, 3);
  // A levelled page already has the contrast of its ink against white paper
  // everywhere; equalising it in tiles would only lift the noise that the
  // division brought up in its darkest corners.
  if (levelled) return filtered;
  cv::Mat out;
  cv::createCLAHE(2.0, cv::Size(8, 8))->apply(filtered, out);
  return out;
}

cv::Mat unsmoothed_bilevel(const cv::Mat& image, bool enable, std::optional<double> angle) {
  if (!enable || image.empty()) return {};
  const cv::Mat luma = _to_gray(image);
  if (cv::countNonZero((luma > 0) & (luma < 255)) > 0 || clean_bilevel(luma)) return {};
  cv::Mat gray = ocr_gray(image, luma);
  // A page preprocess would level first is left to it.
  if (unevenly_lit(quarter_copy(gray))) return {};
  const double a = angle ? *angle : estimate_skew(luma);
  return in_window(a) ? _rotate(gray, a) : gray;
}

double deskew_angle(const cv::Mat& image) {
  const double a = estimate_skew(_to_gray(image));
  return in_window(a) ? a : 0.0;
}

cv::Mat rotate_color(const cv::Mat& image, double angle) {
  require_pixels(image);
  require_8bit(image);
  cv::Mat rgb;
  switch (image.channels()) {
    case 1: cv::cvtColor(image, rgb, cv::COLOR_GRAY2RGB); break;
    // Turned, the page is a new picture anyway: only the unturned one is
    // copied.
    case 3: rgb = angle == 0.0 ? image.clone() : image; break;
    case 4: cv::cvtColor(image, rgb, cv::COLOR_RGBA2RGB); break;
    default:
      throw std::invalid_argument("preprocess: неподдерживаемое число каналов: " +
                                  std::to_string(image.channels()));
  }
  if (angle == 0.0) return rgb;
  // A grey page held in colour: its three channels turn alike, so one is
  // turned and copied into the other two, for a third of the work.
  const cv::Mat grey = image.channels() == 1 ? image : neutral_as_grey(rgb);
  if (!grey.empty()) {
    cv::Mat out;
    cv::cvtColor(turn(grey, angle), out, cv::COLOR_GRAY2RGB);
    return out;
  }
  return turn(rgb, angle);
}

}  // namespace orvanta::preprocess
