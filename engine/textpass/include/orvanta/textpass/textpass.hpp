// textpass engine library: public entries.
#pragma once

namespace orvanta::textpass {

struct TextpassApi {
  int abi_version;
};

}  // namespace orvanta::textpass

extern "C" const orvanta::textpass::TextpassApi* orvanta_textpass_api();
