/*
 * Hands library callers one shared, read-only table of preprocessing functions.
 */
#include "orvanta/preprocess/preprocess.hpp"

extern "C" const orvanta::preprocess::PreprocessApi* orvanta_preprocess_api() {
  using namespace orvanta::preprocess;
  // Values are positional and must follow PreprocessApi's field order.
  static const PreprocessApi api{1, &preprocess, &deskew_angle, &rotate_color, &estimate_skew};
  return &api;
}
