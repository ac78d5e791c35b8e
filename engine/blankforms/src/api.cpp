#include "orvanta/blankforms/blankforms.hpp"

extern "C" const orvanta::blankforms::BlankformsApi* orvanta_blankforms_api() {
  static const orvanta::blankforms::BlankformsApi api{1};
  return &api;
}
