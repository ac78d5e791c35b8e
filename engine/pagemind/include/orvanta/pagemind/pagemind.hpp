// pagemind engine library: public entries.
#pragma once

namespace orvanta::pagemind {

struct PagemindApi {
  int abi_version;
};

}  // namespace orvanta::pagemind

extern "C" const orvanta::pagemind::PagemindApi* orvanta_pagemind_api();
