// retoucher: the page editor window.
#pragma once

namespace orvanta::retoucher {

struct RetoucherApi {
  int abi_version;
};

}  // namespace orvanta::retoucher

extern "C" const orvanta::retoucher::RetoucherApi* orvanta_retoucher_api();
