// retoucher: the page editor window.
#pragma once

#include <string>

namespace orvanta::inkpatch {
struct InkpatchApi;
}

namespace orvanta::retoucher {

inline constexpr int RETOUCHER_ABI_VERSION = 2;

struct RetoucherApi {
  int abi_version;
  // inkpatch's table, loaded on first use; throws orvanta::LibraryLoadError
  // when it cannot be loaded.
  const inkpatch::InkpatchApi* (*inkpatch)();
  // The host program's Tesseract executable, which inkpatch then uses too.
  void (*set_tesseract_cmd)(const std::string& path);
};

}  // namespace orvanta::retoucher

extern "C" const orvanta::retoucher::RetoucherApi* orvanta_retoucher_api();
