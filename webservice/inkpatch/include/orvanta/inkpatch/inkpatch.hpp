// inkpatch: page patch tool (analysis and repainting of edited text).
#pragma once

namespace orvanta::inkpatch {

struct InkpatchApi {
  int abi_version;
};

}  // namespace orvanta::inkpatch

extern "C" const orvanta::inkpatch::InkpatchApi* orvanta_inkpatch_api();
