// neuroread engine library: public entries.
#pragma once

namespace orvanta::neuroread {

struct NeuroreadApi {
  int abi_version;
};

}  // namespace orvanta::neuroread

extern "C" const orvanta::neuroread::NeuroreadApi* orvanta_neuroread_api();
