#include "orvanta/retoucher/retoucher.hpp"

extern "C" const orvanta::retoucher::RetoucherApi* orvanta_retoucher_api() {
  static const orvanta::retoucher::RetoucherApi api{1};
  return &api;
}
