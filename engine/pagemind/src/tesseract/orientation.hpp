// Turning page pictures upright: a cheap ink-profile gate in front of
// Tesseract's orientation detection, whose low-confidence answers are tried out
// and kept only when the turned page reads clearly better.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "tesseract/osd.hpp"
#include "tesseract/tsv.hpp"

namespace orvanta::pagemind {

// The result of the gate: the picture (the input itself when nothing was
// turned), the clockwise turn applied, and whether the 0/180 choice was left
// to the page pipeline (then angle is 0 and the picture is the input).
struct GatedOrientation {
  cv::Mat image;
  int angle = 0;
  bool pending = false;
};

// Sharpness of an ink profile: sum of squared neighbour differences divided
// by max(total, 1).
double sharp(const std::vector<double>& prof);

// How many times sharper the row ink profile is than the column one; absent
// when the page gives no usable measure (blank, one pixel wide, any failure).
std::optional<double> _orientation_ratio(const cv::Mat& image);

// Upright by the gate, else by Tesseract's orientation detection.
GatedOrientation _auto_orient_gated(const cv::Mat& image);

// Upright by Tesseract's orientation detection with verification of unsure
// answers: (picture, clockwise angle 0/90/180/270).
std::pair<cv::Mat, int> _auto_orient_ex(const cv::Mat& image);
cv::Mat _auto_orient(const cv::Mat& image);

// Words read with confidence >= 60 that have two or more characters, one of
// them a letter or digit; 0 when reading fails.
int _confident_words(const cv::Mat& image);
// The same count on a word table already read.
int count_confident_words(const std::vector<TsvRow>& rows);

// The picture turned clockwise by 0, 90, 180 or 270 degrees (exact
// transposition; width and height swap for 90 and 270).
cv::Mat rotate_clockwise(const cv::Mat& image, int degrees);

// The same picture as 8-bit RGB (grey and RGBA converted; RGB returned as is).
cv::Mat as_rgb(const cv::Mat& image);

// What the orientation steps ask of Tesseract, replaceable so that their
// decisions can be exercised on answers chosen by a test.
struct OrientationProbe {
  std::function<OsdReport(const cv::Mat&)> osd;          // throws when there is no answer
  std::function<int(const cv::Mat&)> confident_words;    // never throws
};
// The real probe: the `tesseract` program.
OrientationProbe tesseract_probe();
OsdReport tesseract_osd(const cv::Mat& image);

struct OrientationSettings {
  bool gate = true;       // OSD_GATE
  double min_conf = 2.0;  // OSD_MIN_CONF
};
OrientationSettings orientation_settings();  // from the engine settings

std::pair<cv::Mat, int> auto_orient_ex_with(const cv::Mat& image, double min_conf,
                                            const OrientationProbe& probe);
GatedOrientation auto_orient_gated_with(const cv::Mat& image, const OrientationSettings& settings,
                                        const OrientationProbe& probe);

}  // namespace orvanta::pagemind
