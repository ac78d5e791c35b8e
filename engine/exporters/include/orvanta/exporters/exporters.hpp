// exporters engine library: public entries.
#pragma once

namespace orvanta::exporters {

struct ExportersApi {
  int abi_version;
};

}  // namespace orvanta::exporters

extern "C" const orvanta::exporters::ExportersApi* orvanta_exporters_api();
