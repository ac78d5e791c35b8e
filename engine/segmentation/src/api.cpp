/*
 * Gives callers one static table of the segmentation functions, through an entry point with an
 * unmangled C name.
 */
#include "orvanta/segmentation/segmentation.hpp"

extern "C" const orvanta::segmentation::SegmentationApi* orvanta_segmentation_api() {
  using namespace orvanta::segmentation;
  static const SegmentationApi api{1,          &to_ink_mask, &estimate_char_height, &fill_boxes,
                                   &xy_cut,    &_trim_to_ink, &ink_fraction};
  return &api;
}
