// preprocess engine library: public entries.
#pragma once

namespace orvanta::preprocess {

struct PreprocessApi {
  int abi_version;
};

}  // namespace orvanta::preprocess

extern "C" const orvanta::preprocess::PreprocessApi* orvanta_preprocess_api();
