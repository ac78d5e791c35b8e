/*
 * Publishes the module's functions as one static, versioned table of pointers behind C linkage.
 */
#include "orvanta/neuroread/neuroread.hpp"

extern "C" const orvanta::neuroread::NeuroreadApi* orvanta_neuroread_api() {
  using namespace orvanta::neuroread;
  static const NeuroreadApi api{NEUROREAD_ABI_VERSION, &is_available, &warmup, &detect, &recognize, &ocr_lines};
  return &api;
}
