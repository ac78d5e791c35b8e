// blankforms engine library: public entries.
#pragma once

namespace orvanta::blankforms {

struct BlankformsApi {
  int abi_version;
};

}  // namespace orvanta::blankforms

extern "C" const orvanta::blankforms::BlankformsApi* orvanta_blankforms_api();
