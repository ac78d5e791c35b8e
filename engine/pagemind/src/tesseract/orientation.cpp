/*
 * Finds the quarter turn that brings a page upright and applies it. The gated path first compares
 * the ink profiles of rows and columns: a page with clearly sharper rows goes back unturned and
 * pending, any other goes on to orientation detection. A confident answer needs enough readable
 * words on the turned page; an unsure one must also beat the unturned page by a factor. When
 * detection fails, the page is returned as it came.
 */
#include "tesseract/orientation.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "orvanta/layout/constants.hpp"
#include "orvanta/layout/env.hpp"
#include "orvanta/layout/text.hpp"
#include "settings/engine_settings.hpp"
#include "tesseract/runner.hpp"
#include "tesseract/scaling.hpp"

namespace orvanta::pagemind {

int count_confident_words(const std::vector<TsvRow>& rows) {
  int n = 0;
  for (const auto& r : rows) {
    if (!r.conf) continue;
    const std::string t = text::strip(r.text);
    if (*r.conf < ROT_VERIFY_CONF) continue;
    const auto cps = text::to_u32(t);
    // Length is counted in code points, not bytes, so a lone Cyrillic letter, two bytes in UTF-8,
    // is still one character and is left out.
    if (cps.size() < 2) continue;
    if (std::any_of(cps.begin(), cps.end(), [](char32_t c) { return text::is_alnum(c); })) ++n;
  }
  return n;
}

cv::Mat as_rgb(const cv::Mat& image) {
  if (image.empty()) throw std::invalid_argument("empty picture");
  cv::Mat src = image;
  if (src.depth() != CV_8U) {
    // 16-bit scans: keep the top byte, as a display conversion would.
    const double scale = src.depth() == CV_16U ? 1.0 / 257.0 : 1.0;
    // 65535 / 257 = 255, so the 16-bit range fits 8 bits exactly. The type changes, so a new
    // buffer is made and the caller's pixels stay as they were.
    src.convertTo(src, CV_8U, scale);
  }
  switch (src.channels()) {
    // An 8-bit input comes back sharing its pixels with the caller's picture; writing to the
    // result would change both.
    case 3: return src;
    case 1: {
      cv::Mat out;
      cv::cvtColor(src, out, cv::COLOR_GRAY2RGB);
      return out;
    }
    case 4: {
      cv::Mat out;
      cv::cvtColor(src, out, cv::COLOR_RGBA2RGB);
      return out;
    }
    default: throw std::invalid_argument("unsupported channel count");
  }
}

cv::Mat rotate_clockwise(const cv::Mat& image, int degrees) {
  cv::Mat out;
  switch (degrees) {
    case 0: return image.clone();
    case 90: cv::rotate(image, out, cv::ROTATE_90_CLOCKWISE); return out;
    case 180: cv::rotate(image, out, cv::ROTATE_180); return out;
    case 270: cv::rotate(image, out, cv::ROTATE_90_COUNTERCLOCKWISE); return out;
    default: throw std::invalid_argument("a page turns by a quarter: " + std::to_string(degrees));
  }
}

// Profile 0, 4, 0, 4 gives 48 / 8 = 6, while a flat 2, 2, 2, 2 gives 0. The floor of 1 keeps a
// profile without ink from dividing by zero.
double sharp(const std::vector<double>& prof) {
  if (prof.size() < 2) return 0.0;
  double sum = 0, total = 0;
  for (size_t i = 0; i + 1 < prof.size(); ++i) {
    const double d = prof[i + 1] - prof[i];
    sum += d * d;
  }
  for (double v : prof) total += v;
  return sum / std::max(total, 1.0);
}

std::optional<double> _orientation_ratio(const cv::Mat& image) {
  try {
    cv::Mat g;
    if (image.type() == CV_8UC1) g = image;
    else cv::cvtColor(as_rgb(image), g, cv::COLOR_RGB2GRAY);
    const int H = g.rows, W = g.cols;
    const double k = double(GATE_SIDE) / std::max(H, W);
    // Pages are only ever shrunk here; the floor of 1 keeps a very narrow page from getting a side
    // of 0 pixels.
    if (k < 1.0) {
      cv::Mat small;
      cv::resize(g, small,
                 cv::Size(std::max(1, static_cast<int>(W * k)), std::max(1, static_cast<int>(H * k))),
                 0, 0, cv::INTER_AREA);
      g = small;
    }
    cv::Mat bin;
    // Inverted with a maximum of 1, dark pixels become 1 and paper 0, so the mean below is the
    // share of ink and the sums count ink pixels.
    cv::threshold(g, bin, 0, 1, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    cv::Mat ink;
    bin.convertTo(ink, CV_32F);
    if (cv::mean(ink)[0] < GATE_MIN_INK) return std::nullopt;
    cv::Mat rows_sum, cols_sum;
    cv::reduce(ink, rows_sum, 1, cv::REDUCE_SUM, CV_64F);  // one value per pixel row
    cv::reduce(ink, cols_sum, 0, cv::REDUCE_SUM, CV_64F);  // one value per pixel column
    const std::vector<double> row_prof(rows_sum.begin<double>(), rows_sum.end<double>());
    const std::vector<double> col_prof(cols_sum.begin<double>(), cols_sum.end<double>());
    const double s_c = sharp(col_prof);
    // An even column profile, or a single column, has sharpness 0 and cannot be divided by.
    if (s_c <= 0) return std::nullopt;
    return sharp(row_prof) / s_c;
  } catch (const std::exception&) {
    // No measure: the page takes the Tesseract orientation path.
    return std::nullopt;
  }
}

OsdReport tesseract_osd(const cv::Mat& image) {
  const std::string out = run_tesseract(image, {"--psm", "0", "-l", "osd"}, STEP_OSD);
  try {
    return parse_osd(out);
  } catch (const TesseractError& e) {
    throw TesseractError(std::string(STEP_OSD) + ": непонятный вывод программы: " + e.what());
  }
}

int _confident_words(const cv::Mat& image) {
  try {
    cv::Mat im = as_rgb(image);
    const int side = std::max(im.cols, im.rows);
    // A quarter turn keeps the longer side, so a page and its turned copy shrink by the same
    // factor and their word counts can be compared.
    if (side > ROT_VERIFY_SIDE) {
      const double k = double(ROT_VERIFY_SIDE) / side;
      im = resize_lanczos(im, std::max(1, static_cast<int>(im.cols * k)),
                          std::max(1, static_cast<int>(im.rows * k)));
    }
    return count_confident_words(tesseract_tsv(im, "rus+eng", {}, STEP_CONFIDENT_WORDS));
  } catch (const std::exception&) {
    // A failed reading counts as no words, so a failure on the turned page speaks against turning
    // it.
    return 0;
  }
}

OrientationProbe tesseract_probe() { return {tesseract_osd, _confident_words}; }

OrientationSettings orientation_settings() {
  const auto& s = engine_settings();
  return {s.OSD_GATE, s.OSD_MIN_CONF};
}

std::pair<cv::Mat, int> auto_orient_ex_with(const cv::Mat& image, double min_conf,
                                            const OrientationProbe& probe) {
  // A floor of zero or less switches detection off before the probe is asked anything.
  if (min_conf <= 0) return {image, 0};
  int rot = 0;
  double conf = 0;
  try {
    // Only the probe sees the RGB copy; the turn is applied to `image` itself, so the result keeps
    // its depth and channels.
    const OsdReport rep = probe.osd(as_rgb(image));
    rot = rep.rotate;
    conf = rep.orientation_conf;
  } catch (const std::exception&) {
    // Tesseract missing or failing, too little text to decide, an unreadable
    // report: the page stays as it came.
    return {image, 0};
  }
  const bool quarter = rot == 90 || rot == 180 || rot == 270;
  if (!quarter) return {image, 0};
  if (conf >= min_conf) {
    // A confident answer on a page with next to no text (a photo, a drawing)
    // is a guess: such a page stays as it came.
    cv::Mat turned = rotate_clockwise(image, rot);
    if (probe.confident_words(turned) < ROT_VERIFY_MIN) return {image, 0};
    return {std::move(turned), rot};
  }
  // A confidence of exactly 0 is not tried out; a positive one below the floor costs two more
  // readings, which the switch can save.
  if (conf > 0 && !switch_set("ORVANTA_NOROTVERIFY")) {
    cv::Mat turned = rotate_clockwise(image, rot);
    const int before = probe.confident_words(image);
    const int after = probe.confident_words(turned);
    // `before` counts as at least 1, so a page that reads nothing unturned still has to be beaten
    // by the full gain, not by 0.
    if (after >= ROT_VERIFY_MIN && after >= ROT_VERIFY_GAIN * std::max(before, 1))
      return {std::move(turned), rot};
  }
  return {image, 0};
}

GatedOrientation auto_orient_gated_with(const cv::Mat& image, const OrientationSettings& settings,
                                        const OrientationProbe& probe) {
  if (settings.gate && settings.min_conf > 0) {
    // Turning a page by 180 degrees only reverses its row profile and leaves the ratio as it was.
    // A high ratio therefore shows that lines run across the page, not which way is up, and the
    // result is marked pending.
    const auto r = _orientation_ratio(image);
    if (r && *r >= GATE_RATIO_H) return {image, 0, true};
  }
  auto [im, angle] = auto_orient_ex_with(image, settings.min_conf, probe);
  return {std::move(im), angle, false};
}

// The gate setting has no effect on this path: detection is asked even when the row profile is
// clearly the sharper.
std::pair<cv::Mat, int> _auto_orient_ex(const cv::Mat& image) {
  return auto_orient_ex_with(image, orientation_settings().min_conf, tesseract_probe());
}

cv::Mat _auto_orient(const cv::Mat& image) { return _auto_orient_ex(image).first; }

GatedOrientation _auto_orient_gated(const cv::Mat& image) {
  return auto_orient_gated_with(image, orientation_settings(), tesseract_probe());
}

}  // namespace orvanta::pagemind
