#include "orvanta/retoucher/retoucher.hpp"

#include "inkpatch_binding.hpp"

namespace {

const orvanta::inkpatch::InkpatchApi* inkpatch_entry() { return &orvanta::retoucher::_inkpatch(); }

}  // namespace

extern "C" const orvanta::retoucher::RetoucherApi* orvanta_retoucher_api() {
  namespace rt = orvanta::retoucher;
  static const rt::RetoucherApi api{rt::RETOUCHER_ABI_VERSION, &inkpatch_entry, &rt::set_tesseract_path};
  return &api;
}
