#include "orvanta/inkpatch/inkpatch.hpp"

extern "C" const orvanta::inkpatch::InkpatchApi* orvanta_inkpatch_api() {
  static const orvanta::inkpatch::InkpatchApi api{1};
  return &api;
}
